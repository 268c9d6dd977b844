// Data ALU: a named handler for each operation of the parallel instructions' opcode byte, the
// byte table built from the manual's bit patterns, DIV, NORM and the condition codes.
#include "CoreImpl.h"
#include "Handlers.h"

#include <array>
#include <string_view>

namespace dsp56k {
namespace {

constexpr std::uint16_t kArithFlags = sr::E | sr::U | sr::N | sr::Z | sr::V | sr::C;
constexpr std::uint16_t kArithFlagsButC = kArithFlags & ~sr::C;

bool bit55(std::int64_t v) { // values are kept sign-extended from bit 55
    return v < 0;
}

// Stores an exact (possibly 57-bit) result, sets the flags of mask (E U N Z V C) and L on
// overflow.
[[gnu::always_inline]] inline void storeArith(Impl &c, std::int64_t &d, std::int64_t exact,
                                              bool carry, std::uint16_t mask) {
    const std::int64_t res = sext56(exact);
    const bool v = res != exact;
    d = res;
    c.setCcr(mask, static_cast<std::uint16_t>(
                       (c.flagsEUNZ(res) | (v ? sr::V : 0) | (carry ? sr::C : 0)) & mask));
    if (v)
        c.r.sr |= sr::L;
}

bool carryOfAdd(std::int64_t d, std::int64_t s, unsigned cin) {
    const std::uint64_t sum =
        (static_cast<std::uint64_t>(d) & kMask56) + (static_cast<std::uint64_t>(s) & kMask56) + cin;
    return (sum >> 56) & 1;
}
bool borrowOfSub(std::int64_t d, std::int64_t s, unsigned cin) {
    return (static_cast<std::uint64_t>(d) & kMask56) <
           (static_cast<std::uint64_t>(s) & kMask56) + cin;
}

// Convergent rounding at bit k - 24 of the scaling mode.
std::int64_t roundAt(const Impl &c, std::int64_t v) {
    const int rb = c.scaleK() - 24;
    const std::int64_t lowMask = (std::int64_t{1} << (rb + 1)) - 1;
    std::int64_t t = v + (std::int64_t{1} << rb);
    if ((t & lowMask) == 0) // exactly half way: round to even
        t &= ~(std::int64_t{1} << (rb + 1));
    return t & ~lowMask;
}

std::int64_t &destination(Impl &c, Word op) { // D (bit 3): A or B
    return c.acc(op & 0x08);
}

// Where the source of a two-operand opcode comes from (the JJJ field).
enum class Src {
    Acc,  // JJJ = 000/001: the other accumulator
    Long, // JJJ = 01J: X (X1:X0) or Y (Y1:Y0), 48 bits
    Word, // JJJ = 1JJ: X0, Y0, X1 or Y1
};

Word sourceWord(const Impl &c, Word op) {
    static constexpr Word Registers::*kByJJ[4] = {&Registers::x0, &Registers::y0, &Registers::x1,
                                                  &Registers::y1};
    return c.r.*kByJJ[(op >> 4) & 3];
}

// The source aligned as a 56-bit value: 24-bit registers at bits 47-24, X and Y at bits 47-0.
template <Src S> std::int64_t source(const Impl &c, Word op) {
    if constexpr (S == Src::Acc) {
        return (op & 0x08) ? c.r.a : c.r.b;
    } else if constexpr (S == Src::Long) {
        return (op & 0x10) ? sext48((std::int64_t{c.r.y1} << 24) | c.r.y0)
                           : sext48((std::int64_t{c.r.x1} << 24) | c.r.x0);
    } else {
        return Impl::accFrom24(sourceWord(c, op));
    }
}

// The 24-bit D1 operations: N from bit 47, Z from D1, V cleared, E and U untouched.
void storeD1(Impl &c, std::int64_t &d, Word d1, std::uint16_t extraMask, std::uint16_t extraBits) {
    d1 &= 0xFFFFFF;
    d = (d & ~(std::int64_t{0xFFFFFF} << 24)) | (static_cast<std::int64_t>(d1) << 24);
    const std::uint16_t f =
        static_cast<std::uint16_t>(((d1 & 0x800000) ? sr::N : 0) | (d1 == 0 ? sr::Z : 0));
    c.setCcr(sr::N | sr::Z | sr::V | extraMask, static_cast<std::uint16_t>(f | extraBits));
}
Word d1Of(std::int64_t d) {
    return static_cast<Word>(d >> 24) & 0xFFFFFF;
}
unsigned carryIn(const Impl &c) {
    return c.r.sr & sr::C;
}

// The operations, named as in the manual.
namespace alu {

void moveOnly(Impl &, Word) {}

template <Src S> void add(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const std::int64_t s = source<S>(c, op);
    storeArith(c, d, d + s, carryOfAdd(d, s, 0), kArithFlags);
}
template <Src S> void sub(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const std::int64_t s = source<S>(c, op);
    storeArith(c, d, d - s, borrowOfSub(d, s, 0), kArithFlags);
}
template <Src S> void cmp(Impl &c, Word op) { // flags of D - S, nothing stored
    const std::int64_t d = destination(c, op);
    const std::int64_t s = source<S>(c, op);
    std::int64_t discard = 0;
    storeArith(c, discard, d - s, borrowOfSub(d, s, 0), kArithFlags);
}
// CMPM: flags of |D| - |S|. The magnitude of $80:000000:000000 (2^55) needs a 57th bit; it is
// taken exactly, so V is the standard rule on the exact difference (it does not fit in 56 bits).
// Our notes give CMPM the standard flags and no special case for that value.
template <Src S> void cmpm(Impl &c, Word op) {
    const std::int64_t d = destination(c, op);
    const std::int64_t s = source<S>(c, op);
    const std::int64_t ad = d < 0 ? -d : d, as = s < 0 ? -s : s;
    std::int64_t discard = 0;
    storeArith(c, discard, ad - as, borrowOfSub(ad, as, 0), kArithFlags);
}
template <Src S> void tfr(Impl &c, Word op) { // no flags
    destination(c, op) = source<S>(c, op);
}

void adc(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const std::int64_t s = source<Src::Long>(c, op);
    const unsigned cin = carryIn(c);
    storeArith(c, d, d + s + cin, carryOfAdd(d, s, cin), kArithFlags);
}
void sbc(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const std::int64_t s = source<Src::Long>(c, op);
    const unsigned cin = carryIn(c);
    storeArith(c, d, d - s - cin, borrowOfSub(d, s, cin), kArithFlags);
}
void addr(Impl &c, Word op) { // D/2 + S
    std::int64_t &d = destination(c, op);
    const std::int64_t s = source<Src::Acc>(c, op), h = d >> 1;
    storeArith(c, d, h + s, carryOfAdd(h, s, 0), kArithFlags);
}
void subr(Impl &c, Word op) { // D/2 - S
    std::int64_t &d = destination(c, op);
    const std::int64_t s = source<Src::Acc>(c, op), h = d >> 1;
    storeArith(c, d, h - s, borrowOfSub(h, s, 0), kArithFlags);
}
// ADDL/SUBL: 2D +/- S. C is the carry (borrow) out of bit 55 of the 56-bit addition of 2D and S,
// as for ADD/SUB: our notes give C "from the addition" (marked as not confirmed, with nothing that
// says otherwise), and V from the addition or from the shift changing bit 55.
void addl(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const std::int64_t s = source<Src::Acc>(c, op), twice = sext56(d << 1);
    const bool shiftV = bit55(twice) != bit55(d);
    storeArith(c, d, twice + s, carryOfAdd(twice, s, 0), kArithFlags);
    if (shiftV)
        c.r.sr |= sr::V | sr::L;
}
void subl(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const std::int64_t s = source<Src::Acc>(c, op), twice = sext56(d << 1);
    const bool shiftV = bit55(twice) != bit55(d);
    storeArith(c, d, twice - s, borrowOfSub(twice, s, 0), kArithFlags);
    if (shiftV)
        c.r.sr |= sr::V | sr::L;
}
void tst(Impl &c, Word op) {
    c.setCcr(kArithFlagsButC, c.flagsEUNZ(destination(c, op)));
}
void clr(Impl &c, Word op) {
    destination(c, op) = 0;
    c.setCcr(kArithFlagsButC, sr::U | sr::Z);
}
void rnd(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    storeArith(c, d, roundAt(c, d), false, kArithFlagsButC);
}
void neg(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    storeArith(c, d, -d, false, kArithFlagsButC);
}
void abs(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    storeArith(c, d, d < 0 ? -d : d, false, kArithFlagsButC);
}
void asl(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const std::int64_t res = sext56(d << 1);
    const bool v = bit55(res) != bit55(d), cOut = bit55(d);
    d = res;
    c.setCcr(kArithFlags,
             static_cast<std::uint16_t>(c.flagsEUNZ(res) | (v ? sr::V : 0) | (cOut ? sr::C : 0)));
    if (v)
        c.r.sr |= sr::L;
}
void asr(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const bool cOut = d & 1;
    d >>= 1;
    c.setCcr(kArithFlags, static_cast<std::uint16_t>(c.flagsEUNZ(d) | (cOut ? sr::C : 0)));
}
void lsl(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const Word d1 = d1Of(d);
    storeD1(c, d, d1 << 1, sr::C, (d1 & 0x800000) ? sr::C : 0);
}
void lsr(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const Word d1 = d1Of(d);
    storeD1(c, d, d1 >> 1, sr::C, (d1 & 1) ? sr::C : 0);
    c.r.sr &= static_cast<std::uint16_t>(~sr::N);
}
void rol(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const Word d1 = d1Of(d);
    storeD1(c, d, (d1 << 1) | carryIn(c), sr::C, (d1 & 0x800000) ? sr::C : 0);
}
void ror(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    const Word d1 = d1Of(d);
    storeD1(c, d, (d1 >> 1) | (carryIn(c) << 23), sr::C, (d1 & 1) ? sr::C : 0);
}
void and_(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    storeD1(c, d, d1Of(d) & sourceWord(c, op), 0, 0);
}
void or_(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    storeD1(c, d, d1Of(d) | sourceWord(c, op), 0, 0);
}
void eor(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    storeD1(c, d, d1Of(d) ^ sourceWord(c, op), 0, 0);
}
void not_(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    storeD1(c, d, ~d1Of(d), 0, 0);
}

// Multiplier input pairs by QQQ.
struct MulPair {
    Word Registers::*s1;
    Word Registers::*s2;
};
constexpr MulPair kMulPairs[8] = {
    {&Registers::x0, &Registers::x0}, {&Registers::y0, &Registers::y0},
    {&Registers::x1, &Registers::x0}, {&Registers::y1, &Registers::y0},
    {&Registers::x0, &Registers::y1}, {&Registers::y0, &Registers::x0},
    {&Registers::x1, &Registers::y0}, {&Registers::y1, &Registers::x1},
};
// The signed fractional product (bit 0 clear), negated by k (bit 2).
std::int64_t product(const Impl &c, Word op) {
    const MulPair &p = kMulPairs[(op >> 4) & 7];
    const std::int64_t prod =
        (static_cast<std::int64_t>(sext24(c.r.*p.s1)) * sext24(c.r.*p.s2)) * 2;
    return (op & 0x04) ? -prod : prod;
}
constexpr std::uint16_t kMultiplyFlags = sr::E | sr::U | sr::N | sr::Z | sr::V;

void mpy(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    d = sext56(product(c, op));
    c.setCcr(kMultiplyFlags, c.flagsEUNZ(d));
}
void mpyr(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    d = sext56(roundAt(c, product(c, op)));
    c.setCcr(kMultiplyFlags, c.flagsEUNZ(d));
}
void mac(Impl &c, Word op) {
    std::int64_t &d = destination(c, op);
    storeArith(c, d, d + product(c, op), false, kMultiplyFlags);
}
void macr(Impl &c, Word op) { // V also when the accumulation before rounding overflows
    std::int64_t &d = destination(c, op);
    const std::int64_t exact = d + product(c, op);
    const bool v1 = sext56(exact) != exact;
    storeArith(c, d, roundAt(c, sext56(exact)), false, kMultiplyFlags);
    if (v1)
        c.r.sr |= sr::V | sr::L;
}

} // namespace alu

// One data ALU operation: its opcode byte as the manual writes it (bit 7 first; J = source,
// d = destination, Q = multiplier pair, k = sign of the product) and its handler.
struct AluForm {
    std::string_view bits;
    AluFn fn;
    std::uint8_t mask = 0, value = 0;
    constexpr AluForm(std::string_view b, AluFn f) : bits(b), fn(f) {
        if (bits.size() != 8)
            throw "a data ALU opcode has 8 bits";
        const BitPattern p = toBitPattern(bits);
        mask = static_cast<std::uint8_t>(p.mask);
        value = static_cast<std::uint8_t>(p.value);
    }
};

using namespace alu;
constexpr std::array kAluForms = {
    AluForm{"00000000", &moveOnly},
    AluForm{"0000d001", &tfr<Src::Acc>},
    AluForm{"0000d010", &addr},
    AluForm{"0000d011", &tst},
    AluForm{"0000d101", &cmp<Src::Acc>},
    AluForm{"0000d110", &subr},
    AluForm{"0000d111", &cmpm<Src::Acc>},
    AluForm{"0001d000", &add<Src::Acc>},
    AluForm{"0001d001", &rnd},
    AluForm{"0001d010", &addl},
    AluForm{"0001d011", &clr},
    AluForm{"0001d100", &sub<Src::Acc>},
    AluForm{"0001d110", &subl},
    AluForm{"0001d111", &not_},
    AluForm{"001Jd000", &add<Src::Long>},
    AluForm{"001Jd001", &adc},
    AluForm{"0010d010", &asr},
    AluForm{"0011d010", &asl},
    AluForm{"0010d011", &lsr},
    AluForm{"0011d011", &lsl},
    AluForm{"001Jd100", &sub<Src::Long>},
    AluForm{"001Jd101", &sbc},
    AluForm{"0010d110", &alu::abs},
    AluForm{"0011d110", &neg},
    AluForm{"0010d111", &ror},
    AluForm{"0011d111", &rol},
    AluForm{"01JJd000", &add<Src::Word>},
    AluForm{"01JJd001", &tfr<Src::Word>},
    AluForm{"01JJd010", &or_},
    AluForm{"01JJd011", &eor},
    AluForm{"01JJd100", &sub<Src::Word>},
    AluForm{"01JJd101", &cmp<Src::Word>},
    AluForm{"01JJd110", &and_},
    AluForm{"01JJd111", &cmpm<Src::Word>},
    AluForm{"1QQQdk00", &mpy},
    AluForm{"1QQQdk01", &mpyr},
    AluForm{"1QQQdk10", &mac},
    AluForm{"1QQQdk11", &macr},
};

// The row of each opcode byte; -1 for the five unassigned ones. (Row numbers rather than the
// handlers themselves: GCC's sanitizers make comparing function addresses non-constant.)
constexpr std::array<std::int8_t, 256> kAluRowOfByte = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (unsigned byte = 0; byte < 256; ++byte)
        for (std::size_t i = 0; i < kAluForms.size(); ++i)
            if ((byte & kAluForms[i].mask) == kAluForms[i].value) {
                if (t[byte] >= 0)
                    throw "two data ALU patterns match one opcode byte";
                t[byte] = static_cast<std::int8_t>(i);
            }
    return t;
}();

constexpr bool onlyTheUnassignedBytesAreFree() {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool unassigned =
            byte == 0x04 || byte == 0x08 || byte == 0x0C || byte == 0x15 || byte == 0x1D;
        if ((kAluRowOfByte[byte] < 0) != unassigned)
            return false;
    }
    return true;
}
static_assert(onlyTheUnassignedBytesAreFree(),
              "the data ALU patterns cover every byte but $04, $08, $0C, $15 and $1D");

} // namespace

AluFn aluHandler(std::uint8_t byte) {
    const int row = kAluRowOfByte[byte];
    return row < 0 ? nullptr : kAluForms[static_cast<std::size_t>(row)].fn;
}

bool Impl::condition(unsigned cccc) const {
    const std::uint16_t s = r.sr;
    const bool c = s & sr::C, v = s & sr::V, z = s & sr::Z, n = s & sr::N, u = s & sr::U,
               e = s & sr::E, l = s & sr::L;
    bool holds;
    switch (cccc & 7) {
    case 0: // CC
        holds = !c;
        break;
    case 1: // GE
        holds = n == v;
        break;
    case 2: // NE
        holds = !z;
        break;
    case 3: // PL
        holds = !n;
        break;
    case 4: // NN
        holds = !(z || (!u && !e));
        break;
    case 5: // EC
        holds = !e;
        break;
    case 6: // LC
        holds = !l;
        break;
    default: // GT
        holds = !(z || (n != v));
        break;
    }
    return (cccc & 8) ? !holds : holds;
}

namespace exec {

// DIV S,D: one non-restoring division step.
void div(Impl &c, const Decoded &dec) {
    static constexpr Word Registers::*kDivisor[4] = {&Registers::x0, &Registers::y0, &Registers::x1,
                                                     &Registers::y1};
    const Word op = dec.op;
    const Word s = c.r.*kDivisor[(op >> 4) & 3];
    std::int64_t &d = destination(c, op);
    const bool q = bit55(d) != static_cast<bool>(s & 0x800000);
    const std::int64_t shifted = sext56((d << 1) | (c.r.sr & sr::C));
    const bool v = bit55(shifted) != bit55(d);
    const std::int64_t aligned = Impl::accFrom24(s);
    d = sext56(q ? shifted + aligned : shifted - aligned);
    c.setCcr(sr::V | sr::C, static_cast<std::uint16_t>((v ? sr::V : 0) | (bit55(d) ? 0 : sr::C)));
    if (v)
        c.r.sr |= sr::L;
}

// NORM Rn,D: one normalisation step decided by the CCR the previous instruction left; C stays.
void norm(Impl &c, const Decoded &dec) {
    const Word op = dec.op;
    const unsigned n = (op >> 8) & 7;
    std::int64_t &d = destination(c, op);
    const std::uint16_t s = c.r.sr;
    bool v = false;
    if (!(s & sr::E) && (s & sr::U) && !(s & sr::Z)) {
        const std::int64_t res = sext56(d << 1);
        v = bit55(res) != bit55(d);
        d = res;
        c.r.r[n] = static_cast<std::uint16_t>(c.r.r[n] - 1);
    } else if (s & sr::E) {
        d >>= 1;
        c.r.r[n] = static_cast<std::uint16_t>(c.r.r[n] + 1);
    }
    c.setCcr(sr::E | sr::U | sr::N | sr::Z | sr::V,
             static_cast<std::uint16_t>(c.flagsEUNZ(d) | (v ? sr::V : 0)));
    if (v)
        c.r.sr |= sr::L;
}

} // namespace exec
} // namespace dsp56k
