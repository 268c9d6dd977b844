// Data ALU: the opcode byte of parallel instructions, DIV, NORM and the condition codes.
#include "DataAlu.h"

namespace dsp56k {
namespace {

constexpr std::uint16_t kArithFlags = sr::E | sr::U | sr::N | sr::Z | sr::V | sr::C;

bool bit55(std::int64_t v) {
    return v < 0;
} // values are kept sign-extended from bit 55

// Stores an exact (possibly 57-bit) result, sets E U N Z V C and L on overflow.
void storeArith(Impl &c, std::int64_t &d, std::int64_t exact, bool carry, std::uint16_t mask) {
    const std::int64_t res = sext56(exact);
    const bool v = res != exact;
    d = res;
    c.setCcr(mask, static_cast<std::uint16_t>(
                       (c.flagsEUNZ(res) | (v ? sr::V : 0) | (carry ? sr::C : 0)) & mask));
    if (v)
        c.r.sr |= sr::L;
}

bool carryOfAdd(std::int64_t d, std::int64_t s, unsigned cin) {
    return (((static_cast<std::uint64_t>(d) & kMask56) + (static_cast<std::uint64_t>(s) & kMask56) +
             cin) >>
            56) &
           1;
}
bool borrowOfSub(std::int64_t d, std::int64_t s, unsigned cin) {
    return (static_cast<std::uint64_t>(d) & kMask56) <
           (static_cast<std::uint64_t>(s) & kMask56) + cin;
}

std::int64_t roundAt(const Impl &c, std::int64_t v) {
    const int rb = c.scaleK() - 24;
    const std::int64_t lowMask = (std::int64_t{1} << (rb + 1)) - 1;
    std::int64_t t = v + (std::int64_t{1} << rb);
    if ((t & lowMask) == 0) // exactly half way: round to even
        t &= ~(std::int64_t{1} << (rb + 1));
    return t & ~lowMask;
}

// Source operand of a non-multiply opcode as a 56-bit value (JJJ field, D = destination).
std::int64_t source(const Impl &c, unsigned jjj, bool destB) {
    switch (jjj) {
    case 0:
    case 1:
        return destB ? c.r.a : c.r.b;
    case 2:
        return sext48((std::int64_t{c.r.x1} << 24) | c.r.x0);
    case 3:
        return sext48((std::int64_t{c.r.y1} << 24) | c.r.y0);
    case 4:
        return Impl::accFrom24(c.r.x0);
    case 5:
        return Impl::accFrom24(c.r.y0);
    case 6:
        return Impl::accFrom24(c.r.x1);
    default:
        return Impl::accFrom24(c.r.y1);
    }
}

Word sourceWord(const Impl &c, unsigned jjj) {
    switch (jjj) {
    case 4:
        return c.r.x0;
    case 5:
        return c.r.y0;
    case 6:
        return c.r.x1;
    default:
        return c.r.y1;
    }
}

// 24-bit D1 operations: N from bit 47, Z from D1, V cleared, E and U untouched.
void storeD1(Impl &c, std::int64_t &d, Word d1, std::uint16_t extraMask, std::uint16_t extraBits) {
    d1 &= 0xFFFFFF;
    d = (d & ~(std::int64_t{0xFFFFFF} << 24)) | (static_cast<std::int64_t>(d1) << 24);
    const std::uint16_t f =
        static_cast<std::uint16_t>(((d1 & 0x800000) ? sr::N : 0) | (d1 == 0 ? sr::Z : 0));
    c.setCcr(sr::N | sr::Z | sr::V | extraMask, static_cast<std::uint16_t>(f | extraBits));
}

void aluGeneral(Impl &c, Word op) {
    const unsigned byte = op & 0xFF;
    const unsigned jjj = (byte >> 4) & 7;
    const bool destB = byte & 0x08;
    std::int64_t &d = c.acc(destB);
    const unsigned kkk = byte & 7;
    const unsigned carry = c.r.sr & sr::C;
    if (jjj >= 4) {
        const std::int64_t s = source(c, jjj, destB);
        const Word d1 = static_cast<Word>(d >> 24) & 0xFFFFFF;
        switch (kkk) {
        case 0:
            storeArith(c, d, d + s, carryOfAdd(d, s, 0), kArithFlags);
            return;
        case 1:
            d = s;
            return;
        case 2:
            storeD1(c, d, d1 | sourceWord(c, jjj), 0, 0);
            return;
        case 3:
            storeD1(c, d, d1 ^ sourceWord(c, jjj), 0, 0);
            return;
        case 4:
            storeArith(c, d, d - s, borrowOfSub(d, s, 0), kArithFlags);
            return;
        case 5: {
            std::int64_t tmp = d;
            storeArith(c, tmp, d - s, borrowOfSub(d, s, 0), kArithFlags);
            return;
        }
        case 6:
            storeD1(c, d, d1 & sourceWord(c, jjj), 0, 0);
            return;
        default: { // CMPM
            const std::int64_t ad = d < 0 ? -d : d, as = s < 0 ? -s : s;
            std::int64_t tmp = 0;
            storeArith(c, tmp, ad - as, borrowOfSub(ad, as, 0), kArithFlags);
            return;
        }
        }
    }
    if (jjj >= 2) { // X or Y (48-bit) sources and the single-operand shifts
        const std::int64_t s = source(c, jjj, destB);
        const bool left = jjj == 3;
        switch (kkk) {
        case 0:
            storeArith(c, d, d + s, carryOfAdd(d, s, 0), kArithFlags);
            return;
        case 1:
            storeArith(c, d, d + s + carry, carryOfAdd(d, s, carry), kArithFlags);
            return;
        case 2:
            if (left) { // ASL
                const std::int64_t res = sext56(d << 1);
                const bool v = bit55(res) != bit55(d);
                const bool cOut = bit55(d);
                d = res;
                c.setCcr(kArithFlags, static_cast<std::uint16_t>(
                                          c.flagsEUNZ(res) | (v ? sr::V : 0) | (cOut ? sr::C : 0)));
                if (v)
                    c.r.sr |= sr::L;
            } else { // ASR
                const bool cOut = d & 1;
                d >>= 1;
                c.setCcr(kArithFlags,
                         static_cast<std::uint16_t>(c.flagsEUNZ(d) | (cOut ? sr::C : 0)));
            }
            return;
        case 3: {
            const Word d1 = static_cast<Word>(d >> 24) & 0xFFFFFF;
            if (left) // LSL
                storeD1(c, d, d1 << 1, sr::C, (d1 & 0x800000) ? sr::C : 0);
            else { // LSR
                storeD1(c, d, d1 >> 1, sr::C, (d1 & 1) ? sr::C : 0);
                c.r.sr &= static_cast<std::uint16_t>(~sr::N);
            }
            return;
        }
        case 4:
            storeArith(c, d, d - s, borrowOfSub(d, s, 0), kArithFlags);
            return;
        case 5:
            storeArith(c, d, d - s - carry, borrowOfSub(d, s, carry), kArithFlags);
            return;
        case 6: // NEG / ABS: carry unchanged
            if (left)
                storeArith(c, d, -d, false, kArithFlags & ~sr::C);
            else
                storeArith(c, d, d < 0 ? -d : d, false, kArithFlags & ~sr::C);
            return;
        default: {
            const Word d1 = static_cast<Word>(d >> 24) & 0xFFFFFF;
            if (left) // ROL
                storeD1(c, d, (d1 << 1) | carry, sr::C, (d1 & 0x800000) ? sr::C : 0);
            else // ROR
                storeD1(c, d, (d1 >> 1) | (carry << 23), sr::C, (d1 & 1) ? sr::C : 0);
            return;
        }
        }
    }
    const std::int64_t s = destB ? c.r.a : c.r.b; // the other accumulator
    if (jjj == 0) {
        switch (kkk) {
        case 1: // TFR
            d = s;
            return;
        case 2: { // ADDR
            const std::int64_t h = d >> 1;
            storeArith(c, d, h + s, carryOfAdd(h, s, 0), kArithFlags);
            return;
        }
        case 3: // TST
            c.setCcr(kArithFlags & ~sr::C, c.flagsEUNZ(d));
            return;
        case 5: {
            std::int64_t tmp = 0;
            storeArith(c, tmp, d - s, borrowOfSub(d, s, 0), kArithFlags);
            return;
        }
        case 6: { // SUBR
            const std::int64_t h = d >> 1;
            storeArith(c, d, h - s, borrowOfSub(h, s, 0), kArithFlags);
            return;
        }
        case 7: { // CMPM
            const std::int64_t ad = d < 0 ? -d : d, as = s < 0 ? -s : s;
            std::int64_t tmp = 0;
            storeArith(c, tmp, ad - as, borrowOfSub(ad, as, 0), kArithFlags);
            return;
        }
        default: // move only
            return;
        }
    }
    switch (kkk) {
    case 0:
        storeArith(c, d, d + s, carryOfAdd(d, s, 0), kArithFlags);
        return;
    case 1: { // RND
        const std::int64_t t = roundAt(c, d);
        storeArith(c, d, t, false, kArithFlags & ~sr::C);
        return;
    }
    case 2: { // ADDL: 2D + S
        const std::int64_t twice = sext56(d << 1);
        const bool shiftV = bit55(twice) != bit55(d);
        storeArith(c, d, twice + s, carryOfAdd(twice, s, 0), kArithFlags);
        if (shiftV)
            c.r.sr |= sr::V | sr::L;
        return;
    }
    case 3: // CLR
        d = 0;
        c.setCcr(kArithFlags & ~sr::C, sr::U | sr::Z);
        return;
    case 4:
        storeArith(c, d, d - s, borrowOfSub(d, s, 0), kArithFlags);
        return;
    case 6: { // SUBL: 2D - S
        const std::int64_t twice = sext56(d << 1);
        const bool shiftV = bit55(twice) != bit55(d);
        storeArith(c, d, twice - s, borrowOfSub(twice, s, 0), kArithFlags);
        if (shiftV)
            c.r.sr |= sr::V | sr::L;
        return;
    }
    case 7: // NOT
        storeD1(c, d, ~static_cast<Word>(d >> 24), 0, 0);
        return;
    default:
        return;
    }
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

template <unsigned TT> void aluMultiply(Impl &c, Word op) {
    const MulPair &p = kMulPairs[(op >> 4) & 7];
    std::int64_t prod = (static_cast<std::int64_t>(sext24(c.r.*p.s1)) * sext24(c.r.*p.s2)) * 2;
    if (op & 0x04)
        prod = -prod;
    std::int64_t &d = c.acc(op & 0x08);
    constexpr std::uint16_t mask = sr::E | sr::U | sr::N | sr::Z | sr::V;
    if constexpr (TT == 0) { // MPY
        d = sext56(prod);
        c.setCcr(mask, c.flagsEUNZ(d));
    } else if constexpr (TT == 1) { // MPYR
        d = sext56(roundAt(c, prod));
        c.setCcr(mask, c.flagsEUNZ(d));
    } else if constexpr (TT == 2) { // MAC
        storeArith(c, d, d + prod, false, mask);
    } else { // MACR
        const std::int64_t exact = d + prod;
        const bool v1 = sext56(exact) != exact;
        storeArith(c, d, roundAt(c, sext56(exact)), false, mask);
        if (v1)
            c.r.sr |= sr::V | sr::L;
    }
}

constexpr bool unassignedByte(unsigned byte) {
    return byte == 0x04 || byte == 0x08 || byte == 0x0C || byte == 0x15 || byte == 0x1D;
}

void aluNothing(Impl &, Word) {}

} // namespace

bool Impl::condition(unsigned cccc) const {
    const std::uint16_t s = r.sr;
    const bool c = s & sr::C, v = s & sr::V, z = s & sr::Z, n = s & sr::N, u = s & sr::U,
               e = s & sr::E, l = s & sr::L;
    bool holds;
    switch (cccc & 7) {
    case 0:
        holds = !c;
        break;
    case 1:
        holds = n == v;
        break;
    case 2:
        holds = !z;
        break;
    case 3:
        holds = !n;
        break;
    case 4:
        holds = !(z || (!u && !e));
        break;
    case 5:
        holds = !e;
        break;
    case 6:
        holds = !l;
        break;
    default:
        holds = !(z || (n != v));
        break;
    }
    return (cccc & 8) ? !holds : holds;
}

AluFn aluHandler(std::uint8_t byte) {
    if (byte & 0x80) {
        switch (byte & 3) {
        case 0:
            return &aluMultiply<0>;
        case 1:
            return &aluMultiply<1>;
        case 2:
            return &aluMultiply<2>;
        default:
            return &aluMultiply<3>;
        }
    }
    if (unassignedByte(byte))
        return nullptr;
    if (byte == 0x00)
        return &aluNothing;
    return &aluGeneral;
}

void aluDivide(Impl &c, Word op) {
    static constexpr Word Registers::*kDivisor[4] = {&Registers::x0, &Registers::y0, &Registers::x1,
                                                     &Registers::y1};
    const Word s = c.r.*kDivisor[(op >> 4) & 3];
    std::int64_t &d = c.acc(op & 0x08);
    const bool q = bit55(d) != static_cast<bool>(s & 0x800000);
    const std::int64_t shifted = sext56((d << 1) | (c.r.sr & sr::C));
    const bool v = bit55(shifted) != bit55(d);
    const std::int64_t aligned = Impl::accFrom24(s);
    d = sext56(q ? shifted + aligned : shifted - aligned);
    c.setCcr(sr::V | sr::C, static_cast<std::uint16_t>((v ? sr::V : 0) | (bit55(d) ? 0 : sr::C)));
    if (v)
        c.r.sr |= sr::L;
}

void aluNormalize(Impl &c, Word op) {
    const unsigned n = (op >> 8) & 7;
    std::int64_t &d = c.acc(op & 0x08);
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

} // namespace dsp56k
