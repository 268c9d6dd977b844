// The DSP56001 instruction forms: the manual's bit pattern of each with its length, time,
// operand rules and handler, checked at compile time; and the table-driven decoder.
#pragma once

#include "dsp56k/Core.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace dsp56k {

// Every instruction form the decoder knows; parallel-move classes first.
enum class Form : std::uint8_t {
    // parallel move classes (bits 7-0 are the data ALU opcode)
    MoveXY,
    MoveLea,
    MoveLaa,
    MoveXea,
    MoveXaa,
    MoveYea,
    MoveYaa,
    MoveNone,
    MoveU,
    MoveR,
    MoveI,
    MoveXR1,
    MoveRY1,
    MoveXR2,
    MoveRY2,
    // non-parallel instructions (the disassembler relies on the four operand kinds of each bit
    // instruction family following each other: ea, aa, pp, register)
    Andi,
    Ori,
    BchgEa,
    BchgAa,
    BchgPp,
    BchgReg,
    BclrEa,
    BclrAa,
    BclrPp,
    BclrReg,
    BsetEa,
    BsetAa,
    BsetPp,
    BsetReg,
    BtstEa,
    BtstAa,
    BtstPp,
    BtstReg,
    Div,
    DoEa,
    DoAa,
    DoImm,
    DoReg,
    Enddo,
    Illegal,
    JccAbs,
    JccEa,
    JclrEa,
    JclrAa,
    JclrPp,
    JclrReg,
    JmpAbs,
    JmpEa,
    JsccAbs,
    JsccEa,
    JsclrEa,
    JsclrAa,
    JsclrPp,
    JsclrReg,
    JsetEa,
    JsetAa,
    JsetPp,
    JsetReg,
    JsrAbs,
    JsrEa,
    JssetEa,
    JssetAa,
    JssetPp,
    JssetReg,
    Lua,
    MovecEa,
    MovecAa,
    MovecReg,
    MovecImm,
    MovemEa,
    MovemAa,
    MovepMem,
    MovepP,
    MovepReg,
    Nop,
    Norm,
    RepEa,
    RepAa,
    RepImm,
    RepReg,
    Reset,
    Rti,
    Rts,
    Stop,
    Swi,
    Tcc,
    TccR,
    Wait,
    Unknown // matches nothing: illegal instruction
};

struct Decoded;
using ExecFn = void (*)(Core::Impl &, const Decoded &);
// The forms of a handler. Alone: the instruction's effect only (REP runs it so). Chained: as the
// run loop runs it: the effect, the clock, then on to the next cached instruction itself (see
// Core::Impl::runChained). ChainedEndingLoop: the same with the check of the DO loop's end after
// the effect, for the last instruction of a loop (see Core::Impl::markLoopEnd).
enum class Variant : std::uint8_t { Alone, Chained, ChainedEndingLoop };

// Picks the handler for one instruction word at decode time (operand fields known then).
using SpecialiseFn = ExecFn (*)(Word opcode, Variant variant);

// What a row runs: one handler for every word of the form, or a choice made per word.
struct Handler {
    ExecFn fixed = nullptr;
    SpecialiseFn specialise = nullptr;
    bool specialised = false; // (GCC's sanitizers do not let a function's address be compared
                              // with null in a constant expression)
    constexpr Handler(ExecFn f) : fixed(f) {}
    constexpr Handler(SpecialiseFn s) : specialise(s), specialised(true) {}
};

// The two MMMRRR fields that take the extension word: an absolute address (110000) and the
// long immediate (110100).
constexpr unsigned kAbsoluteEa = 0x30, kImmediateEa = 0x34;

// How a form may use its MMMRRR effective-address field (bits 13-8).
enum class EaRule : std::uint8_t {
    None,        // no such field
    Any,         // every mode, the long immediate included: a source
    Memory,      // every mode but the immediate: a destination, or read and written
    ByDirection, // W (bit 15) = 1, into the register: Any; W = 0: Memory
    NoExtension, // register-indirect modes only (DO, REP, the bit-test jumps: their extension
                 // word, if any, holds a loop or jump address)
};

// Register and mode fields whose unassigned values make the word illegal.
enum class FieldCheck : std::uint8_t {
    None,
    MoveReg,      // dd:ddd of X:/Y: moves (bits 21-20, 18-16): a 5-bit register code
    MoveRegPair,  // eeeee (bits 17-13) and ddddd (bits 12-8) of register moves
    MoveImmReg,   // ddddd (bits 20-16) of the short immediate move
    EE,           // ANDI/ORI target (bits 1-0): MR, CCR or OMR
    Reg6,         // 6-bit register code in bits 13-8
    Reg6NotSsh,   // the same, SSH excluded (the loop count of DO cannot come from the stack)
    Reg6Low,      // 6-bit register code in bits 5-0
    Control,      // 5-bit control register code in bits 4-0
    ControlReg6,  // a control register in bits 4-0 and a 6-bit register code in bits 13-8
    TransferPair, // JJJD of Tcc (bits 6-3): an assigned source and destination
};

// "0000101111DDDDDD0110bbbb" -> mask/value of the fixed bits (bit 23 first).
struct BitPattern {
    std::uint32_t mask = 0;
    std::uint32_t value = 0;
};
constexpr BitPattern toBitPattern(std::string_view bits) {
    BitPattern p;
    for (char c : bits) {
        p.mask <<= 1;
        p.value <<= 1;
        if (c == '0' || c == '1') {
            p.mask |= 1;
            p.value |= (c == '1') ? 1 : 0;
        }
    }
    return p;
}

// One instruction form: its bit string as the manual writes it (bit 23 first, field letters as
// in the manual), the words and oscillator clocks it takes before its effective address adds any
// (an absolute address or long immediate adds a word, and it and the (Rn+Nn) and -(Rn) modes add
// 2 clocks), its operand rules and its handler. A row that breaks a rule does not compile.
struct InstructionForm {
    std::string_view bits;
    Form form;
    std::uint8_t words;
    std::uint8_t clocks;
    EaRule ea;
    FieldCheck check;
    Handler exec;
    std::uint32_t mask = 0, value = 0;
    bool parallel = false; // bits 7-0 are a data ALU opcode

    constexpr InstructionForm(std::string_view b, Form f, unsigned w, unsigned c, EaRule e,
                              FieldCheck k, Handler h)
        : bits(b), form(f), words(static_cast<std::uint8_t>(w)),
          clocks(static_cast<std::uint8_t>(c)), ea(e), check(k), exec(h) {
        if (bits.size() != 24)
            throw "an opcode bit string has 24 characters";
        for (char ch : bits)
            if (!(ch == '0' || ch == '1' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
                throw "an opcode bit string holds 0, 1 and field letters only";
        const BitPattern p = toBitPattern(bits);
        mask = p.mask;
        value = p.value;
        parallel = bits.ends_with("kkkkkkkk");
        if (words < 1 || words > 2 || clocks < 2 || clocks % 2 != 0)
            throw "an instruction takes 1 or 2 words and whole instruction cycles";
        if (ea != EaRule::None && at(13, 8) != "MMMRRR")
            throw "an effective-address rule needs MMMRRR in bits 13-8";
        if (ea == EaRule::ByDirection && at(15, 15) != "W")
            throw "a direction-dependent effective address needs W in bit 15";
        if (!checkedFieldsVary())
            throw "a field check looks at bits the pattern fixes";
    }

    // Characters of bits hi..lo (hi >= lo, bit numbers as in the manual).
    constexpr std::string_view at(unsigned hi, unsigned lo) const {
        return bits.substr(23 - hi, hi - lo + 1);
    }
    constexpr bool varies(unsigned hi, unsigned lo) const {
        for (char c : at(hi, lo))
            if (c == '0' || c == '1')
                return false;
        return true;
    }
    constexpr bool checkedFieldsVary() const {
        switch (check) {
        case FieldCheck::MoveReg:
            return varies(21, 20) && varies(18, 16);
        case FieldCheck::MoveRegPair:
            return varies(17, 8);
        case FieldCheck::MoveImmReg:
            return varies(20, 16);
        case FieldCheck::EE:
            return varies(1, 0);
        case FieldCheck::Reg6:
        case FieldCheck::Reg6NotSsh:
            return varies(13, 8);
        case FieldCheck::Reg6Low:
            return varies(5, 0);
        case FieldCheck::Control:
            return varies(4, 0);
        case FieldCheck::ControlReg6:
            return varies(4, 0) && varies(13, 8);
        case FieldCheck::TransferPair:
            return varies(6, 3);
        default:
            return true;
        }
    }
    bool matches(Word opcode) const { return (opcode & mask) == value; }
};

// No row can be hidden by an earlier one: the first matching row decides, so a row whose words
// all match an earlier row would never run.
constexpr bool noRowShadowed(std::span<const InstructionForm> rows) {
    for (std::size_t later = 0; later < rows.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const auto &e = rows[earlier], &l = rows[later];
            if ((e.mask & l.mask) == e.mask && (l.value & e.mask) == e.value)
                return false;
        }
    return true;
}
// Parallel rows come first, in the order of the Form enumeration.
constexpr bool parallelRowsFirst(std::span<const InstructionForm> rows) {
    bool seenNonParallel = false;
    for (const auto &r : rows) {
        if (r.parallel && seenNonParallel)
            return false;
        seenNonParallel = seenNonParallel || !r.parallel;
        if (r.parallel != (r.form <= Form::MoveRY2))
            return false;
    }
    return true;
}

// The table, first matching row wins (OpcodeTable.cpp).
std::span<const InstructionForm> instructionForms();
// The row of an instruction word (nullptr: no form has these fixed bits), through a table
// indexed by bits 23-8 built once.
const InstructionForm *findForm(Word opcode);
// The handler of an instruction word of the row, in the variant asked for: the row's, or the one
// the row picks for the word.
ExecFn handlerFor(const InstructionForm &row, Word opcode, Variant variant);
Form decodeForm(Word opcode);

} // namespace dsp56k
