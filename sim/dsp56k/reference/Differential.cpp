// Generates programs and states, runs them on the emulator and the reference model, compares.
#include "Differential.h"

#include "OpcodeTable.h"
#include "ReferenceArithmetic.h"
#include "ReferenceDsp.h"
#include "dsp56k/Core.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

namespace dsp56k::reference {
namespace {

// Each call of runProgram() draws a register state, memory and a program from one Choices source,
// loads the same copy into the emulator and the model, and steps both in turn. The model goes
// first; when it finds a result undefined the program ends there and the emulator is not run for
// that step. Otherwise differences() compares the two sides, and the first mismatch is returned as
// text. Most jump targets, and all stacked return addresses and LA, are drawn from $40 to $1EF,
// above the interrupt vectors and inside the 512 words of internal P memory.
constexpr std::uint16_t kProgramStart = 0x40, kProgramEnd = 0x1F0;

// The board: 64K words of plain memory in each space, the external writes noted.
class MemoryBus final : public Bus {
public:
    // 65536 entries each, so that every 16-bit address is a valid index and mem() needs no range
    // check.
    std::vector<Word> x = std::vector<Word>(65536), y = std::vector<Word>(65536),
                      p = std::vector<Word>(65536);
    // Kept in order with duplicates; differences() empties it after each comparison, so the next
    // one looks at the writes of its own step.
    std::vector<std::pair<Space, std::uint16_t>> writes;

    Word read(Space s, std::uint16_t a, BusCycle &) override { return mem(s)[a]; }
    void write(Space s, std::uint16_t a, Word v, BusCycle &) override {
        mem(s)[a] = v;
        writes.emplace_back(s, a);
    }
    std::vector<Word> &mem(Space s) { return s == Space::X ? x : s == Space::Y ? y : p; }
};

std::string hex(std::uint64_t v) {
    // The longest result takes 18 bytes: the dollar sign, 16 digits for 64 bits and the closing
    // zero.
    char buf[24];
    std::snprintf(buf, sizeof buf, "$%llx", static_cast<unsigned long long>(v));
    return buf;
}

// Indexed by the value of Form, so the order must be that of the enum; the assertion below catches
// a missing name but not two exchanged ones. The spelling matters too: generate() picks the kind
// of extension word by name prefix, and Figures counts steps under these names.
const char *kFormNames[] = {
    "MoveXY",    "MoveLea",  "MoveLaa", "MoveXea",  "MoveXaa",  "MoveYea",  "MoveYaa", "MoveNone",
    "MoveU",     "MoveR",    "MoveI",   "MoveXR1",  "MoveRY1",  "MoveXR2",  "MoveRY2", "Andi",
    "Ori",       "BchgEa",   "BchgAa",  "BchgPp",   "BchgReg",  "BclrEa",   "BclrAa",  "BclrPp",
    "BclrReg",   "BsetEa",   "BsetAa",  "BsetPp",   "BsetReg",  "BtstEa",   "BtstAa",  "BtstPp",
    "BtstReg",   "Div",      "DoEa",    "DoAa",     "DoImm",    "DoReg",    "Enddo",   "Illegal",
    "JccAbs",    "JccEa",    "JclrEa",  "JclrAa",   "JclrPp",   "JclrReg",  "JmpAbs",  "JmpEa",
    "JsccAbs",   "JsccEa",   "JsclrEa", "JsclrAa",  "JsclrPp",  "JsclrReg", "JsetEa",  "JsetAa",
    "JsetPp",    "JsetReg",  "JsrAbs",  "JsrEa",    "JssetEa",  "JssetAa",  "JssetPp", "JssetReg",
    "Lua",       "MovecEa",  "MovecAa", "MovecReg", "MovecImm", "MovemEa",  "MovemAa", "MovepMem",
    "MovepP",    "MovepReg", "Nop",     "Norm",     "RepEa",    "RepAa",    "RepImm",  "RepReg",
    "Reset",     "Rti",      "Rts",     "Stop",     "Swi",      "Tcc",      "TccR",    "Wait",
    "unassigned"};
static_assert(std::size(kFormNames) == static_cast<std::size_t>(Form::Unknown) + 1);

const char *nameOf(Form f) {
    return kFormNames[static_cast<std::size_t>(f)];
}

// Values that find faults: the extremes and their neighbours, small numbers, anything.
std::uint32_t word24(Choices &c) {
    static constexpr std::uint32_t kEdges[] = {0x000000, 0x000001, 0x7FFFFF, 0x800000, 0xFFFFFF,
                                               0x400000, 0xC00000, 0x800001, 0x7FFFFE, 0x000100};
    // A quarter of the draws are edges, a quarter are below $100, and cases 2 and 3 together give
    // half to arbitrary words.
    switch (c.below(4)) {
    case 0:
        return kEdges[c.below(std::size(kEdges))];
    case 1:
        return c.below(0x100);
    default:
        return c.next() & 0xFFFFFF;
    }
}
std::uint64_t accumulator(Choices &c) {
    const std::uint64_t hi = word24(c), lo = word24(c);
    switch (c.below(5)) {
    case 0: // extension in use
        // The top byte is drawn apart from bit 47, so it is a plain sign extension in only one
        // draw of 256; nearly all the others make a read through the limiter saturate.
        return ((std::uint64_t{c.below(256)} << 48) | (hi << 24) | lo) & kMask56;
    case 1: // $80:000000:000000 and $7F:FFFFFF:FFFFFF
        // The two ends of the 56-bit range, where adding or subtracting a little more overflows.
        return c.percent(50) ? (std::uint64_t{0x80} << 48) : (kMask56 >> 1);
    case 2: // a 24-bit value as a move leaves it
        // Shifting left by 40 puts bit 23 of the word at bit 63, and the arithmetic shift back by
        // 16 fills the extension with it: $800000 becomes $FF:800000:000000.
        return (static_cast<std::uint64_t>(static_cast<std::int64_t>(hi << 40) >> 16)) & kMask56;
    default: // sign-extended 48 bits
        return (static_cast<std::uint64_t>(static_cast<std::int64_t>(((hi << 24) | lo) << 16) >>
                                           8) >>
                0) &
               kMask56;
    }
}

// An address for the extension word or an Rn: internal RAM, external memory, or the I/O pages.
std::uint16_t address(Choices &c) {
    // Half the addresses fall in the first 256 words, one sixth in X:$FFC0-$FFFF and its
    // counterparts, and one third anywhere in the 64K.
    switch (c.below(6)) {
    case 0:
    case 1:
    case 2:
        return static_cast<std::uint16_t>(c.below(0x100));
    case 3:
        return static_cast<std::uint16_t>(0xFFC0 + c.below(64));
    default:
        return static_cast<std::uint16_t>(c.next());
    }
}

// ext is filled in for one-word instructions as well; words tells the caller whether it belongs to
// the program.
struct Generated {
    Word op = 0, ext = 0;
    unsigned words = 1;
};

// One instruction of the row: its fixed bits, the fields random, addressing modes, jump targets
// and loop ends mostly where a program can go on.
Generated generate(Choices &c, const InstructionForm &row, std::uint16_t at) {
    Generated g;
    // Random fields often give an unassigned word, so up to eight are tried. If none is accepted
    // the last one is used as it is.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Word op = 0;
        // One draw serves the whole pattern: each character uses up one random bit, even where the
        // pattern fixes the value.
        std::uint32_t random = c.next();
        for (char ch : row.bits) {
            op = (op << 1) | (ch == '1' ? 1u : (ch == '0' ? 0u : (random & 1)));
            random >>= 1;
        }
        if (row.ea != EaRule::None) { // MMMRRR: mostly register modes
            // Mode 6 takes its operand from the extension word and is left out of the array, so it
            // comes up in 15 draws of 100 instead of one in eight.
            const unsigned mmm =
                c.percent(85) ? std::array{0u, 1u, 2u, 3u, 4u, 5u, 7u}[c.below(7)] : 6u;
            // In mode 6 only RRR 0 (absolute) and 4 (immediate) are valid, see validEa(); another
            // value would waste the attempt.
            const unsigned rrr = mmm == 6 ? (c.percent(50) ? 0u : 4u) : c.below(8);
            op = (op & ~0x3F00u) | (mmm << 11) | (rrr << 8);
        }
        // a register operand that is the address register of the same instruction
        if (row.ea != EaRule::None && c.percent(20)) {
            // Taken from the word and not from rrr above, which is out of scope here. The overlap
            // tests whether the register's old or updated value is moved when the address mode
            // changes it too.
            const unsigned rn = (op >> 8) & 7;
            if (row.check == FieldCheck::Reg6Low) // MOVEM
                op = (op & ~0x3Fu) | (16 + rn);
            else if (row.check == FieldCheck::MoveReg) // X:/Y: moves: dd:ddd = 10:rrr
                op = (op & ~0x370000u) | (0x2u << 20) | (rn << 16);
        }
        if (std::string_view(row.bits).ends_with("bbbbb") && c.percent(95))
            op = (op & ~0x1Fu) | c.below(24); // bit numbers 24-31 do not exist
        if ((row.form == Form::JmpAbs || row.form == Form::JsrAbs || row.form == Form::JccAbs ||
             row.form == Form::JsccAbs) &&
            c.percent(80))
            op = (op & ~0xFFFu) | (kProgramStart + c.below(kProgramEnd - kProgramStart));
        // Keeps the low 24 bits, the width of a program word.
        g.op = op & 0xFFFFFF;
        // One unassigned word in twenty is let through, so that the handling of such words is
        // compared as well.
        if (ReferenceDsp::assigned(g.op) || c.percent(5))
            break;
    }
    // Forms are grouped by the prefix of their name, so that a new variant of a jump or DO gets a
    // suitable extension word if its name follows the pattern.
    const std::string_view name = nameOf(row.form);
    const bool targetExt = name.starts_with("Jclr") || name.starts_with("Jset") ||
                           name.starts_with("Jsclr") || name.starts_with("Jsset") ||
                           name.starts_with("Jmp") || name.starts_with("Jsr") ||
                           name.starts_with("Jcc") || name.starts_with("Jscc");
    if (name.starts_with("Do"))
        g.ext = static_cast<Word>(at + 2 + c.below(6)); // LA: a short body after the DO
    else if (targetExt && c.percent(85))
        g.ext = kProgramStart + c.below(kProgramEnd - kProgramStart);
    else
        g.ext = c.percent(50) ? address(c) : word24(c);
    // The length comes from the final word, since the addressing mode drawn above decides whether
    // an extension word follows.
    g.words = instructionWords(g.op);
    return g;
}

// bus stands before core because the core is built on it: members are destroyed in reverse order,
// so the core goes first.
struct Side {
    MemoryBus bus;
    std::unique_ptr<Core> core;
    ReferenceDsp model;
};

// A random register state the notes define (no trace, scaling mode 11, stack error or reserved
// modifier), with modulo registers inside their buffers.
void randomState(Choices &c, State &s) {
    s.a = accumulator(c);
    s.b = accumulator(c);
    s.x0 = word24(c), s.x1 = word24(c), s.y0 = word24(c), s.y1 = word24(c);
    for (unsigned i = 0; i < 8; ++i) {
        // Half the registers are linear, three tenths modulo and two tenths reverse carry.
        const unsigned kind = c.below(10);
        if (kind < 5) { // linear
            s.m[i] = 0xFFFF;
            s.r[i] = address(c);
        } else if (kind < 8) { // modulo
            const std::uint16_t m =
                static_cast<std::uint16_t>(c.percent(70) ? 1 + c.below(31) : 1 + c.below(0x7FFE));
            // The buffer starts at a multiple of the smallest power of two that holds m + 1 words.
            // With m = 4 there are 5 words and block becomes 8, so an address of $57 gives a base
            // of $50 and Rn lands in $50-$54.
            unsigned block = 1;
            while (block < m + 1u)
                block *= 2;
            s.m[i] = m;
            s.r[i] = static_cast<std::uint16_t>((address(c) & ~(block - 1)) + c.below(m + 1u));
        } else { // reverse carry
            s.m[i] = 0;
            s.r[i] = address(c);
        }
        // Small steps mostly. The second choice is m + 1: exactly one buffer length for a modulo
        // register, 1 for reverse carry, and 0 for a linear one, where $FFFF + 1 wraps in 16 bits.
        s.n[i] = static_cast<std::uint16_t>(c.percent(60)   ? c.below(9)
                                            : c.percent(50) ? (s.m[i] + 1u)
                                                            : c.next());
    }
    const unsigned scaling = c.below(3);
    // Interrupt mask, scaling mode 0 to 2 and random condition codes; the trace bit and LF stay
    // clear here.
    s.sr = static_cast<std::uint16_t>((c.below(4) << 8) | (scaling << 10) | c.below(256));
    // The low three bits match the expanded mode that load() gives the core, with the data ROMs
    // off. Bit 6 is the one OMR bit that setOmr() lets a program change.
    s.omr = static_cast<std::uint8_t>(0x02 | (c.percent(50) ? 0x40 : 0));
    // At most 14, so that there is room for at least one push before the model reports a stack
    // overflow.
    s.sp = static_cast<std::uint8_t>(c.below(15));
    for (unsigned i = 0; i < 16; ++i) {
        s.ssh[i] = static_cast<std::uint16_t>(kProgramStart + c.below(kProgramEnd - kProgramStart));
        s.ssl[i] = static_cast<std::uint16_t>(c.next() & 0x8FFF & ~0x3000); // no T in a stacked SR
    }
    s.la = static_cast<std::uint16_t>(kProgramStart + c.below(kProgramEnd - kProgramStart));
    s.lc = static_cast<std::uint16_t>(c.percent(70) ? 1 + c.below(4) : c.next());
    // A DO pushes two stack entries, so the flag is set only where the end of the loop can pop
    // both.
    if (c.percent(15) && s.sp >= 2)
        s.sr |= 0x8000; // inside a DO loop
}

void load(Side &side, const State &s) {
    // The model takes the whole state, while the core has to be filled piece by piece below.
    side.model.s = s;
    side.bus.x = s.x;
    side.bus.y = s.y;
    side.bus.p = s.p;
    side.bus.writes.clear();
    // A new core for each program, so that nothing inside it, such as a pending loop or interrupt,
    // carries over from the last one.
    side.core = std::make_unique<Core>(side.bus);
    Core &core = *side.core;
    // Reset must come before the pokes and register writes, as it puts its own values in the
    // registers.
    core.reset(OperatingMode::Expanded);
    core.setIdleSpinDetection(false);
    // The first 512 P words and 256 X and Y words are RAM inside the core, not on the bus, so the
    // copies made above do not reach them. The limits are those of ReferenceDsp::external().
    for (unsigned a = 0; a < 512; ++a)
        core.poke(Space::P, static_cast<std::uint16_t>(a), s.p[a]);
    for (unsigned a = 0; a < 256; ++a) {
        core.poke(Space::X, static_cast<std::uint16_t>(a), s.x[a]);
        core.poke(Space::Y, static_cast<std::uint16_t>(a), s.y[a]);
    }
    core.poke(Space::X, 0xFFFE, 0); // BCR: no wait states
    Registers &r = core.registers();
    // The state holds 56 bits zero-extended and the core a signed 64-bit number: the shifts copy
    // bit 55 into the top byte.
    r.a = static_cast<std::int64_t>(s.a << 8) >> 8;
    r.b = static_cast<std::int64_t>(s.b << 8) >> 8;
    r.x0 = s.x0, r.x1 = s.x1, r.y0 = s.y0, r.y1 = s.y1;
    r.r = s.r, r.n = s.n, r.m = s.m;
    r.pc = s.pc, r.sr = s.sr, r.omr = s.omr, r.sp = s.sp, r.la = s.la, r.lc = s.lc;
    r.ssh = s.ssh, r.ssl = s.ssl;
}

// Every difference between the emulator and the model after a step.
std::string differences(Side &side, const Step &step, std::uint64_t clocks) {
    std::ostringstream out;
    Core &core = *side.core;
    const Registers &r = std::as_const(core).registers();
    const State &s = side.model.s;
    // Collects every mismatch instead of stopping at the first, so that one report shows all the
    // effects of a wrong instruction.
    const auto check = [&](const char *what, std::uint64_t emulator, std::uint64_t model) {
        if (emulator != model)
            out << " " << what << ": emulator " << hex(emulator) << ", model " << hex(model) << ";";
    };
    // The core's sign-extended accumulator is cut back to 56 bits, or every negative value would
    // differ.
    check("a", static_cast<std::uint64_t>(r.a) & kMask56, s.a);
    check("b", static_cast<std::uint64_t>(r.b) & kMask56, s.b);
    check("x0", r.x0, s.x0);
    check("x1", r.x1, s.x1);
    check("y0", r.y0, s.y0);
    check("y1", r.y1, s.y1);
    for (unsigned i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        check(("r" + n).c_str(), r.r[i], s.r[i]);
        check(("n" + n).c_str(), r.n[i], s.n[i]);
        check(("m" + n).c_str(), r.m[i], s.m[i]);
    }
    check("pc", r.pc, s.pc);
    check("sr", r.sr, s.sr);
    check("omr", r.omr, s.omr);
    check("sp", r.sp, s.sp);
    check("la", r.la, s.la);
    check("lc", r.lc, s.lc);
    for (unsigned i = 0; i < 16; ++i) {
        check(("ssh" + std::to_string(i)).c_str(), r.ssh[i], s.ssh[i]);
        check(("ssl" + std::to_string(i)).c_str(), r.ssl[i], s.ssl[i]);
    }
    // The time is not compared for an instruction that leaves the processor waiting or stopped.
    if (step.outcome != Outcome::Waiting && step.outcome != Outcome::Stopped)
        check("clocks", clocks, step.clocks);
    // memory: the on-chip RAM whole, elsewhere what either side wrote
    const auto memory = [&](Space sp, const char *name, unsigned a, Word model) {
        const Word emulator = core.peek(sp, static_cast<std::uint16_t>(a));
        if (emulator != model)
            out << " " << name << hex(a) << ": emulator " << hex(emulator) << ", model "
                << hex(model) << ";";
    };
    // Compared in full at each step, so a stray write to on-chip RAM is found even if neither side
    // logged it.
    for (unsigned a = 0; a < 512; ++a)
        memory(Space::P, "p:", a, s.p[a]);
    for (unsigned a = 0; a < 256; ++a) {
        memory(Space::X, "x:", a, s.x[a]);
        memory(Space::Y, "y:", a, s.y[a]);
    }
    const auto written = [&](Space sp, unsigned a) {
        // On-chip RAM has been compared above, and X:$FFC0 upwards is left out because those
        // addresses belong to the peripherals, not to the bus.
        if (a < (sp == Space::P ? 512u : 256u) || (sp == Space::X && a >= 0xFFC0))
            return;
        const Word model = (sp == Space::X ? s.x : sp == Space::Y ? s.y : s.p)[a];
        const Word emulator = side.bus.mem(sp)[a];
        if (emulator != model)
            out << " "
                << (sp == Space::X   ? "x:"
                    : sp == Space::Y ? "y:"
                                     : "p:")
                << hex(a) << ": emulator " << hex(emulator) << ", model " << hex(model) << ";";
    };
    // Both logs are needed: the bus finds writes the model did not make, the model's lists find
    // writes the emulator left out. An address in both is reported twice if it differs.
    for (auto [sp, a] : side.bus.writes)
        written(sp, a);
    for (unsigned a : step.xWrites)
        written(Space::X, a);
    for (unsigned a : step.yWrites)
        written(Space::Y, a);
    for (unsigned a : step.pWrites)
        written(Space::P, a);
    side.bus.writes.clear();
    return out.str();
}

std::string registersText(const RegisterFile &s) {
    std::ostringstream out;
    out << "a=" << hex(s.a) << " b=" << hex(s.b) << " x0=" << hex(s.x0) << " x1=" << hex(s.x1)
        << " y0=" << hex(s.y0) << " y1=" << hex(s.y1) << " sr=" << hex(s.sr) << " sp=" << hex(s.sp)
        << " la=" << hex(s.la) << " lc=" << hex(s.lc);
    for (unsigned i = 0; i < 8; ++i)
        out << " r" << i << "=" << hex(s.r[i]) << " n" << i << "=" << hex(s.n[i]) << " m" << i
            << "=" << hex(s.m[i]);
    return out.str();
}

} // namespace

ByteChoices::ByteChoices(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {
    // Multiply and XOR in the manner of the FNV hash, so that each byte, and its position, affects
    // what follows when the input runs out.
    std::uint64_t seed = 0x56001;
    for (std::size_t i = 0; i < size; ++i)
        seed = seed * 1099511628211ull ^ data[i];
    random_.seed(seed);
}

std::uint32_t ByteChoices::next() {
    // Four bytes at a time, the first one highest. An input of 10 bytes serves two calls; the two
    // bytes left over count only through the seed. The data is not copied, so the caller must keep
    // it alive.
    if (at_ + 4 <= size_) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | data_[at_++];
        return v;
    }
    return static_cast<std::uint32_t>(random_());
}

unsigned Figures::aluOpcodesCovered() const {
    unsigned n = 0;
    for (bool b : aluOpcodes)
        n += b;
    return n;
}

std::string Figures::summary() const {
    std::ostringstream out;
    // The extra form is the unassigned word, which has no row in the table; 251 is 256 less the
    // five bytes that aluByteAssigned() rejects.
    out << programs << " programs, " << steps << " instructions compared, " << stepsByForm.size()
        << " of " << formCount() + 1 << " forms (unassigned words included) and "
        << aluOpcodesCovered() << " of 251 data ALU opcodes executed; " << undefined
        << " programs ended where the notes give no result:";
    for (const auto &[why, count] : undefinedBecause)
        out << " " << why << " (" << count << ");";
    return out.str();
}

std::size_t formCount() {
    return instructionForms().size();
}

std::string formName(std::size_t row) {
    return nameOf(instructionForms()[row].form);
}

std::optional<std::string> runProgram(Choices &c, std::size_t focusRow, Figures &figures,
                                      unsigned maxSteps) {
    // focusRow is used as an index without a check and must be below formCount().
    const auto forms = instructionForms();
    const InstructionForm &focus = forms[focusRow];
    // buffers kept from program to program: 64K-word spaces are costly to allocate each time
    thread_local State s;
    // One pair per thread; core is null until load() builds it.
    thread_local Side side;
    randomState(c, s);
    // memory: random words everywhere (a random block repeated, scrambled by the address), then
    // the program over internal P memory
    std::array<std::uint32_t, 4096> block;
    // The block is expanded from 64 drawn bits, so filling memory uses up little of a fuzzer's
    // input.
    std::uint64_t mix = c.next() | (std::uint64_t{c.next()} << 32);
    for (auto &w : block) { // splitmix64
        std::uint64_t z = (mix += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        w = static_cast<std::uint32_t>(z ^ (z >> 31));
    }
    const std::uint32_t salt = c.next();
    for (unsigned a = 0; a < 65536; ++a) {
        // Addresses $0123 and $1123 share a block word but differ by the multiplier of the bank
        // number. X, Y and P then take different bits or a product of w, so the three spaces do
        // not hold the same data.
        const std::uint32_t w = block[a & 0xFFF] ^ ((a >> 12) * 0x9E3779u) ^ salt;
        s.x[a] = w & 0xFFFFFF;
        s.y[a] = (w >> 8) & 0xFFFFFF;
        s.p[a] = (w * 0x2545F491u) & 0xFFFFFF;
    }
    // The start lies in $40-$1CF, which leaves at least 32 more words before the end of the range.
    const std::uint16_t start =
        static_cast<std::uint16_t>(kProgramStart + c.below(kProgramEnd - kProgramStart - 0x20));
    bool afterRep = false;
    // Fills all internal P memory from address 0, not only from the start, so that jumps and
    // interrupt vectors also lead to generated instructions.
    for (unsigned at = 0; at < 0x200;) {
        const InstructionForm *row = &focus;
        // The word at start is always of the focus form; elsewhere half are, and the rest come
        // from any row.
        if (at != start && c.percent(50)) {
            // after a REP mostly an instruction it can repeat: a parallel one
            const std::size_t parallelRows = 15;
            row = &forms[afterRep && c.percent(80)
                             ? c.below(parallelRows)
                             : c.below(static_cast<std::uint32_t>(forms.size()))];
        }
        const Generated g = generate(c, *row, static_cast<std::uint16_t>(at));
        s.p[at] = g.op;
        // At $1FF the second word would fall in external memory, so it is not stored and the
        // random word there serves instead.
        if (g.words == 2 && at + 1 < 0x200)
            s.p[at + 1] = g.ext;
        // Kept for the next round, which chooses the row of the instruction being repeated.
        afterRep = row->form == Form::RepEa || row->form == Form::RepAa ||
                   row->form == Form::RepImm || row->form == Form::RepReg;
        // keep the focus instruction at the start whole
        at += (at < start && at + g.words > start) ? 1 : g.words;
    }
    // Must be set before load(), which copies it to both sides.
    s.pc = start;
    load(side, s);
    ++figures.programs;
    for (unsigned n = 0; n < maxSteps; ++n) {
        // Copied before the step, because a report needs the registers the instruction started
        // from.
        const RegisterFile before = side.model.s;
        const std::uint16_t pc = side.model.s.pc;
        const Word op = side.model.s.p[pc], ext = side.model.s.p[(pc + 1) & 0xFFFF];
        const Step step = side.model.step();
        // An undefined step may have left the model half changed, so there is nothing to compare
        // and no way to go on.
        if (step.outcome == Outcome::Undefined) {
            ++figures.undefined;
            ++figures.undefinedBecause[step.why];
            return std::nullopt;
        }
        const std::uint64_t clockBefore = side.core->clock();
        // A limit one clock ahead makes the core stop after a single instruction, as each takes
        // more than one clock.
        const RunResult result = side.core->run(clockBefore + 1);
        const std::uint64_t clocks = side.core->clock() - clockBefore;
        std::string diff = differences(side, step, clocks);
        // P:$3E is the illegal instruction vector; the other interrupts are expected to end in an
        // ordinary budget stop.
        const StopReason expected =
            step.outcome == Outcome::Waiting   ? StopReason::Waiting
            : step.outcome == Outcome::Stopped ? StopReason::Stopped
            : (step.outcome == Outcome::InterruptTaken && side.model.s.pc == 0x3E)
                ? StopReason::IllegalInstruction
                : StopReason::BudgetReached;
        // Added to the differences, so a wrong stop reason fails the step even when all registers
        // agree.
        if (result.reason != expected)
            diff += " run() stopped for reason " + std::to_string(static_cast<int>(result.reason)) +
                    ", expected " + std::to_string(static_cast<int>(expected)) + ";";
        if (!diff.empty()) {
            std::ostringstream out;
            out << "focus " << nameOf(focus.form) << ", step " << n << " at P:" << hex(pc) << ": "
                << hex(op) << " " << hex(ext) << " (" << disassemble(op, ext) << ", "
                << nameOf(decodeForm(op)) << ")\n  differs:" << diff
                << "\n  before: " << registersText(before);
            return out.str();
        }
        // Reached only by steps that agreed, so the figures count what was checked and not what
        // was merely run.
        ++figures.steps;
        // An unassigned word may still match the pattern of a form, so it is tested first and
        // counted apart.
        const Form form = ReferenceDsp::assigned(op) ? decodeForm(op) : Form::Unknown;
        ++figures.stepsByForm[nameOf(form)];
        // Relies on the parallel forms being first in the enum, up to MoveRY2; only in these is
        // the low byte a data ALU opcode.
        if (form <= Form::MoveRY2)
            figures.aluOpcodes[op & 0xFF] = true;
        if (step.outcome != Outcome::Executed)
            return std::nullopt; // an interrupt, WAIT or STOP ends the program
    }
    return std::nullopt;
}

} // namespace dsp56k::reference
