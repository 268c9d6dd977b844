// Disassembler: a56 syntax for every decoded form (used by the tests and the trace option).
#include "CoreImpl.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace dsp56k {
namespace {

// Renders an instruction word and its extension word as one line of assembler text. disassemble()
// runs the decoder first, so field combinations it rejects come out as a "dc" constant and the
// text builders need no error path of their own. A parallel instruction is then built from two
// independent halves, the operation from the low byte and the move from the upper bits, while
// every other form goes through nonParallel(). The helpers only index constant tables and join
// strings, so no state is kept between calls.
constexpr const char *kReg6[64] = {
    "?",  "?",  "?",  "?",  "x0", "x1", "y0",  "y1", "a0",  "b0",  "a2", "b2", "a1",
    "b1", "a",  "b",  "r0", "r1", "r2", "r3",  "r4", "r5",  "r6",  "r7", "n0", "n1",
    "n2", "n3", "n4", "n5", "n6", "n7", "m0",  "m1", "m2",  "m3",  "m4", "m5", "m6",
    "m7", "?",  "?",  "?",  "?",  "?",  "?",   "?",  "?",   "?",   "?",  "?",  "?",
    "?",  "?",  "?",  "?",  "?",  "sr", "omr", "sp", "ssh", "ssl", "la", "lc"};
// Indexed by the 4-bit condition code. The second eight are the opposites of the first eight in
// the same order, as in Impl::condition(), where bit 3 inverts the result: 2 is "ne" and 10 is
// "eq".
constexpr const char *kCond[16] = {"cc", "ge", "ne", "pl", "nn", "ec", "lc", "gt",
                                   "cs", "lt", "eq", "mi", "nr", "es", "ls", "le"};
constexpr const char *kLReg[8] = {"a10", "b10", "x", "y", "a", "b", "ab", "ba"};
constexpr const char *kXyX[4] = {"x0", "x1", "a", "b"};
constexpr const char *kXyY[4] = {"y0", "y1", "a", "b"};
// Must stay in the order of kMulPairs in the data ALU, since both are indexed by the same QQQ
// field.
constexpr const char *kMulPair[8] = {"x0,x0", "y0,y0", "x1,x0", "y1,y0",
                                     "x0,y1", "y0,x0", "x1,y0", "y1,x1"};

// The parts joined into one string. (Built by appending: GCC 12 at -O3 takes the
// "literal" + std::string&& of operator+ for an overlapping copy and warns.)
template <typename... Parts> std::string cat(const Parts &...parts) {
    // Each part must convert to a string_view, so numbers have to go through hex() or
    // std::to_string() first.
    std::string s;
    (s.append(std::string_view(parts)), ...);
    return s;
}

std::string hex(unsigned v) {
    // Large enough for any 32-bit value: the dollar sign, eight digits and the terminator take ten
    // bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%x", v);
    return buf;
}

std::string rn(const char *kind, unsigned n) {
    return cat(kind, std::to_string(n));
}

// "a,b" or "b,a": the operands in the order of the data's way (W = 1: from the memory side).
std::string ordered(bool fromFirst, const std::string &first, const std::string &second) {
    return fromFirst ? cat(first, ",", second) : cat(second, ",", first);
}

// MMMRRR effective address; the extension word for the absolute and immediate modes.
std::string ea(unsigned mmmrrr, Word ext, bool longImmediateMarker = false) {
    const unsigned n = mmmrrr & 7;
    const std::string r = rn("r", n), nn = rn("n", n);
    switch (mmmrrr >> 3) {
    case 0:
        return cat("(", r, ")-", nn);
    case 1:
        return cat("(", r, ")+", nn);
    case 2:
        return cat("(", r, ")-");
    case 3:
        return cat("(", r, ")+");
    case 4:
        return cat("(", r, ")");
    case 5:
        return cat("(", r, "+", nn, ")");
    case 7:
        return cat("-(", r, ")");
    default:
        // Only MMM = 6 gets here. Its register field picks the mode instead of a register: 4 is an
        // immediate, and the other value the decoder lets through, absolute, prints as a bare
        // address.
        if (n == 4)
            return cat(longImmediateMarker ? "#>" : "#", hex(ext));
        return hex(ext);
    }
}

const char *space(bool y) {
    return y ? "y:" : "x:";
}
// Memory operand "x:ea" or the immediate "#>value" on its own.
std::string memOperand(bool y, unsigned mmmrrr, Word ext, bool marker = true) {
    // $34 is 110 100, the immediate mode. The value sits in the extension word and not in X or Y
    // memory, so it must not get a space prefix.
    if (mmmrrr == 0x34)
        return ea(mmmrrr, ext, marker);
    return cat(space(y), ea(mmmrrr, ext));
}
std::string shortAddress(bool y, unsigned aa) {
    return cat(space(y), "<", hex(aa));
}
// The 2-bit update fields: in XY moves 00 (Rn), 01 (Rn)+Nn, 10 (Rn)-, 11 (Rn)+; in address-update
// moves and LUA the MMM values 000-011 themselves: (Rn)-Nn, (Rn)+Nn, (Rn)-, (Rn)+.
std::string xyUpdate(unsigned mm, unsigned n) {
    // Translates the short code to the MMM value that ea() expects. Code 0 becomes MMM 4, no
    // update, so with n = 2 it gives $22 and "(r2)"; code 3 stays 3 and gives "(r2)+". The mask
    // lets callers pass the opcode shifted but not trimmed.
    static constexpr unsigned kMmToMmm[4] = {4, 1, 2, 3};
    return ea(kMmToMmm[mm & 3] << 3 | n, 0);
}
std::string addressUpdate(unsigned mm, unsigned n) {
    return ea((mm & 3) << 3 | n, 0);
}

std::string aluText(unsigned byte) {
    const bool b = byte & 0x08;
    const char *d = b ? "b" : "a", *other = b ? "a" : "b";
    // Bit 7 marks the multiplies, laid out as 1QQQdkoo. $B6 is 1 011 0 1 10: pair 3, accumulator
    // A, negated product, operation 2, hence "mac -y1,y0,a".
    if (byte & 0x80) {
        static constexpr const char *kOps[4] = {"mpy", "mpyr", "mac", "macr"};
        return cat(kOps[byte & 3], " ", (byte & 4) ? "-" : "", kMulPair[(byte >> 4) & 7], ",", d);
    }
    const unsigned jjj = (byte >> 4) & 7, kkk = byte & 7;
    if (jjj >= 4) {
        static constexpr const char *kOps[8] = {"add", "tfr", "or",  "eor",
                                                "sub", "cmp", "and", "cmpm"};
        static constexpr const char *kSrc[4] = {"x0", "y0", "x1", "y1"};
        return cat(kOps[kkk], " ", kSrc[jjj - 4], ",", d);
    }
    if (jjj >= 2) {
        const bool y = jjj == 3;
        const char *s = y ? "y," : "x,";
        static constexpr const char *kX[8] = {"add", "adc", "asr", "lsr",
                                              "sub", "sbc", "abs", "ror"};
        static constexpr const char *kY[8] = {"add", "adc", "asl", "lsl",
                                              "sub", "sbc", "neg", "rol"};
        // In these rows JJJ names X or Y only for add, adc, sub and sbc. For the other operations
        // its low bit selects the operation itself, so $22 is "asr a" and $32 is "asl a", with no
        // source to print.
        const bool twoOperands = kkk == 0 || kkk == 1 || kkk == 4 || kkk == 5;
        return cat(y ? kY[kkk] : kX[kkk], " ", twoOperands ? s : "", d);
    }
    if (jjj == 0) {
        static constexpr const char *kOps[8] = {"",  "tfr", "addr", "tst",
                                                "?", "cmp", "subr", "cmpm"};
        // An empty string means that there is no ALU operation, which disassemble() relies on to
        // print the move alone. The "?" entries stand for bytes that aluHandler() refuses.
        if (kkk == 0)
            return "";
        if (kkk == 3)
            return cat("tst ", d);
        return cat(kOps[kkk], " ", other, ",", d);
    }
    static constexpr const char *kOps[8] = {"add", "rnd", "addl", "clr", "sub", "?", "subl", "not"};
    if (kkk == 1 || kkk == 3 || kkk == 7)
        return cat(kOps[kkk], " ", d);
    return cat(kOps[kkk], " ", other, ",", d);
}

std::string moveText(Form form, Word op, Word ext) {
    const unsigned field = (op >> 8) & 0x3F;
    const bool w = op & 0x8000;
    switch (form) {
    case Form::MoveXY: {
        // The Y register has only two bits of its own. Its top bit is the inverse of the X
        // register's, so the two always come from opposite halves of R0-R7: with xn = 1 the Y side
        // uses R4-R7, with xn = 5 it uses R0-R3.
        const unsigned xn = (op >> 8) & 7, yn = ((op >> 13) & 3) | ((xn & 4) ? 0 : 4);
        const std::string xm = cat("x:", xyUpdate(op >> 11, xn)),
                          ym = cat("y:", xyUpdate(op >> 20, yn));
        // The two transfers have separate direction bits, bit 15 for X and bit 22 for Y, so one
        // can read while the other writes.
        return cat(ordered(w, xm, kXyX[(op >> 18) & 3]), " ",
                   ordered(op & 0x400000, ym, kXyY[(op >> 16) & 3]));
    }
    case Form::MoveXea:
    case Form::MoveYea:
    case Form::MoveXaa:
    case Form::MoveYaa: {
        const bool y = op & 0x80000;
        const std::string m = (form == Form::MoveXaa || form == Form::MoveYaa)
                                  ? shortAddress(y, field)
                                  : memOperand(y, field, ext);
        // The 5-bit register code is split around bit 19, which holds the memory space: bits 21-20
        // give its upper part and bits 18-16 its lower part. This is the same assembly as in
        // fieldsValid().
        return ordered(w, m, kReg6[((op >> 17) & 0x18) | ((op >> 16) & 7)]);
    }
    case Form::MoveLea:
    case Form::MoveLaa: {
        const std::string m =
            cat("l:", form == Form::MoveLaa ? cat("<", hex(field)) : ea(field, ext));
        // The 3-bit index is split too: bit 19 is its top bit and bits 17-16 are the rest.
        return ordered(w, m, kLReg[((op >> 17) & 4) | ((op >> 16) & 3)]);
    }
    case Form::MoveNone:
        return "";
    case Form::MoveU:
        return addressUpdate(op >> 11, (op >> 8) & 7);
    case Form::MoveR:
        return cat(kReg6[(op >> 13) & 0x1F], ",", kReg6[(op >> 8) & 0x1F]);
    case Form::MoveI:
        return cat("#", hex((op >> 8) & 0xFF), ",", kReg6[(op >> 16) & 0x1F]);
    case Form::MoveXR1:
        // the long immediate of class I is written without '>' (a56 refuses it there)
        return cat(ordered(w, memOperand(false, field, ext, false), kXyX[(op >> 18) & 3]), " ",
                   (op & 0x20000) ? "b," : "a,", (op & 0x10000) ? "y1" : "y0");
    case Form::MoveRY1:
        return cat((op & 0x80000) ? "b," : "a,", (op & 0x40000) ? "x1" : "x0", " ",
                   ordered(w, memOperand(true, field, ext, false), kXyY[(op >> 16) & 3]));
    // Two moves share one accumulator here: it goes out to memory while X0 is loaded into it, so
    // the same name is printed on both sides.
    case Form::MoveXR2: {
        const char *d = (op & 0x10000) ? "b" : "a";
        return cat(d, ",x:", ea(field, ext), " x0,", d);
    }
    default: { // MoveRY2
        const char *d = (op & 0x10000) ? "b" : "a";
        return cat("y0,", d, " ", d, ",y:", ea(field, ext));
    }
    }
}

// Operand of the bit instructions by kind: 0 ea, 1 aa, 2 pp, 3 register.
std::string bitOperandText(Word op, Word ext, unsigned kind) {
    const unsigned field = (op >> 8) & 0x3F;
    const bool y = op & 0x40;
    switch (kind) {
    case 0:
        return cat(space(y), ea(field, ext));
    case 1:
        return shortAddress(y, field);
    case 2:
        // The 6-bit field addresses the top 64 words of the space, so $20 prints as "<<$ffe0".
        return cat(space(y), "<<", hex(0xFFC0 | field));
    default:
        return kReg6[field];
    }
}

std::string loopCount(Form form, Word op) {
    const unsigned field = (op >> 8) & 0x3F;
    switch (form) {
    case Form::DoEa:
    case Form::RepEa:
        // No extension word is passed, because in DO that word holds the loop's end and not the
        // address of the count.
        return cat(space(op & 0x40), ea(field, 0));
    case Form::DoAa:
    case Form::RepAa:
        return shortAddress(op & 0x40, field);
    case Form::DoImm:
    case Form::RepImm:
        // The count has 12 bits, with its upper four in the opcode's lowest bits. A low nibble of
        // 1 and a middle byte of $2C give $12C, or 300 passes.
        return cat("#", hex(((op & 0xF) << 8) | ((op >> 8) & 0xFF)));
    default:
        return kReg6[field];
    }
}

std::string nonParallel(Form form, Word op, Word ext) {
    using enum Form;
    const unsigned field = (op >> 8) & 0x3F;
    // The family search below does arithmetic on the enum values, so each family's four forms must
    // stay consecutive in Form and in the order ea, aa, pp, register. The distance from the first
    // one is the kind passed to bitOperandText().
    const auto formIndex = static_cast<unsigned>(form);
    // bit instructions: four operand kinds in a row (ea, aa, pp, register)
    struct Family {
        Form first;
        const char *name;
        bool jump;
    };
    static constexpr Family kFamilies[] = {
        {BchgEa, "bchg", false}, {BclrEa, "bclr", false},  {BsetEa, "bset", false},
        {BtstEa, "btst", false}, {JclrEa, "jclr", true},   {JsclrEa, "jsclr", true},
        {JsetEa, "jset", true},  {JssetEa, "jsset", true},
    };
    for (const Family &f : kFamilies) {
        const unsigned first = static_cast<unsigned>(f.first);
        if (formIndex >= first && formIndex < first + 4) {
            std::string s = cat(f.name, " #", std::to_string(op & 0x1F), ",",
                                bitOperandText(op, ext, formIndex - first));
            if (f.jump)
                s += cat(",", hex(ext));
            return s;
        }
    }
    static constexpr const char *kEE[4] = {"mr", "ccr", "omr", "?"};
    // Control registers lie in the upper half of the 6-bit table, so setting bit 5 turns the 5-bit
    // code into an index: $19 becomes $39, "sr". It is computed for all forms but used only by the
    // MOVEC cases, and the index stays in range whatever the opcode.
    const char *ctrl = kReg6[0x20 | (op & 0x1F)];
    const bool w = op & 0x8000;
    switch (form) {
    case Andi:
    case Ori:
        return cat(form == Andi ? "andi #" : "ori #", hex((op >> 8) & 0xFF), ",", kEE[op & 3]);
    case Div: {
        static constexpr const char *kJJ[4] = {"x0", "y0", "x1", "y1"};
        return cat("div ", kJJ[(op >> 4) & 3], ",", (op & 8) ? "b" : "a");
    }
    case DoEa:
    case DoAa:
    case DoImm:
    case DoReg:
        // The extension word holds the address of the loop's last word, while the assembler's
        // operand is the address just after it, so $41 is printed as $42.
        return cat("do ", loopCount(form, op), ",", hex(ext + 1));
    case RepEa:
    case RepAa:
    case RepImm:
    case RepReg:
        return cat("rep ", loopCount(form, op));
    case Enddo:
        return "enddo";
    case Illegal:
        return "illegal";
    case JccAbs:
        // The short jump keeps its condition in bits 15-12, above the 12-bit address. The form
        // with an effective address has it in bits 3-0 instead.
        return cat("j", kCond[(op >> 12) & 0xF], " <", hex(op & 0xFFF));
    case JccEa:
        return cat("j", kCond[op & 0xF], " ", ea(field, ext));
    case JmpAbs:
        return cat("jmp <", hex(op & 0xFFF));
    case JmpEa:
        return cat("jmp ", ea(field, ext));
    case JsccAbs:
        return cat("js", kCond[(op >> 12) & 0xF], " <", hex(op & 0xFFF));
    case JsccEa:
        return cat("js", kCond[op & 0xF], " ", ea(field, ext));
    case JsrAbs:
        return cat("jsr <", hex(op & 0xFFF));
    case JsrEa:
        return cat("jsr ", ea(field, ext));
    case Lua:
        return cat("lua ", addressUpdate(op >> 11, (op >> 8) & 7), ",",
                   rn((op & 8) ? "n" : "r", op & 7));
    case MovecEa:
        return cat("movec ", ordered(w, memOperand(op & 0x40, field, ext, false), ctrl));
    case MovecAa:
        return cat("movec ", ordered(w, shortAddress(op & 0x40, field), ctrl));
    case MovecReg:
        return cat("movec ", ordered(w, kReg6[field], ctrl));
    case MovecImm:
        return cat("movec #", hex((op >> 8) & 0xFF), ",", ctrl);
    case MovemEa:
    case MovemAa: {
        const std::string m = cat("p:", form == MovemAa ? cat("<", hex(field)) : ea(field, ext));
        return cat("movem ", ordered(w, m, kReg6[op & 0x3F]));
    }
    case MovepMem:
    case MovepP:
    case MovepReg: {
        // Bit 16 selects the space of the peripheral side, and bit 6 that of the memory operand at
        // the other end, so the two can differ.
        const std::string pp = cat(space(op & 0x10000), "<<", hex(0xFFC0 | (op & 0x3F)));
        std::string other;
        if (form == MovepMem)
            other = memOperand(op & 0x40, field, ext, false);
        else if (form == MovepP)
            other = cat("p:", ea(field, ext));
        else
            other = kReg6[field];
        // The peripheral is the second operand, so a set W bit makes it the destination.
        return cat("movep ", ordered(w, other, pp));
    }
    case Nop:
        return "nop";
    case Norm:
        return cat("norm ", rn("r", (op >> 8) & 7), ",", (op & 8) ? "b" : "a");
    case Reset:
        return "reset";
    case Rti:
        return "rti";
    case Rts:
        return "rts";
    case Stop:
        return "stop";
    case Swi:
        return "swi";
    case Wait:
        return "wait";
    case Tcc:
    case TccR: {
        static constexpr const char *kSrc[8] = {"?", "?", "?", "?", "x0", "y0", "x1", "y1"};
        // Three source bits followed by the destination bit. A source of 0 means the other
        // accumulator, so 1 gives "a,b"; 9 is source 4 with destination B and gives "x0,b".
        const unsigned jjjd = (op >> 3) & 0xF;
        const bool b = jjjd & 1;
        const char *s = (jjjd >> 1) == 0 ? (b ? "a" : "b") : kSrc[jjjd >> 1];
        std::string t = cat("t", kCond[(op >> 12) & 0xF], " ", s, ",", b ? "b" : "a");
        if (form == TccR)
            t += cat(" ", rn("r", (op >> 8) & 7), ",", rn("r", op & 7));
        return t;
    }
    default:
        return cat("dc ", hex(op));
    }
}

} // namespace

std::string disassemble(Word opcode, Word extension) {
    // The decoder zeroes the extension of a one-word instruction, so callers can pass whatever
    // word follows without it showing up in the text.
    const Decoded d = decodeInstruction(opcode, extension);
    if (d.form == Form::Unknown)
        return cat("dc ", hex(opcode & 0xFFFFFF));
    // Depends on the order of Form: the parallel moves must be numbered up to MoveRY2 and all
    // other forms after it.
    if (d.form > Form::MoveRY2)
        return nonParallel(d.form, d.op, d.ext);
    const std::string alu = aluText(d.op & 0xFF);
    const std::string move = moveText(d.form, d.op, d.ext);
    // With neither half present the word still needs a mnemonic, so a plain "move" is printed.
    if (alu.empty())
        return move.empty() ? "move" : cat("move ", move);
    return move.empty() ? alu : cat(alu, " ", move);
}

} // namespace dsp56k
