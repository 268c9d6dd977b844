// Parallel data moves: sources are read before the data ALU runs, destinations written after.
#include "AguArithmetic.h"
#include "Handlers.h"

namespace dsp56k {
namespace {

constexpr unsigned kXyXReg[4] = {reg::X0, reg::X1, reg::A, reg::B}; // ee / ff of XY and class I
constexpr unsigned kXyYReg[4] = {reg::Y0, reg::Y1, reg::A, reg::B};

// Reads a 24-bit register for a move (accumulators through the limiter), fast for X0..Y1.
inline Word moveSource(Impl &c, unsigned code) {
    // X0 to Y1 skip the larger switch in readReg. The codes that go there can have side effects (A
    // and B may set S and L in SR, SSH pops the stack), so a move must read its source just once.
    switch (code) {
    case reg::X0:
        return c.r.x0;
    case reg::X1:
        return c.r.x1;
    case reg::Y0:
        return c.r.y0;
    case reg::Y1:
        return c.r.y1;
    default:
        return c.readReg(code);
    }
}

// Counterpart of moveSource, for use after the data ALU has run. The fast cases store v as it
// stands, so callers must pass at most 24 bits; only writeReg masks the value.
inline void moveDestination(Impl &c, unsigned code, Word v) {
    switch (code) {
    case reg::X0:
        c.r.x0 = v;
        return;
    case reg::X1:
        c.r.x1 = v;
        return;
    case reg::Y0:
        c.r.y0 = v;
        return;
    case reg::Y1:
        c.r.y1 = v;
        return;
    default:
        c.writeReg(code, v);
    }
}

// XY move; the two directions (W, w) are template parameters chosen at decode time.
template <bool XRead, bool YRead> void moveXY(Impl &c, const Decoded &d) {
    const Word op = d.op;
    const unsigned xn = (op >> 8) & 7;
    // Bit 2 of yn is the inverse of bit 2 of xn, so the Y address register comes from the other
    // bank of four. With bits 14-13 = 2, xn = 5 gives yn = 2 and xn = 1 gives yn = 6. The two are
    // never the same register, so the order in which they are updated below does not matter.
    const unsigned yn = ((op >> 13) & 3) | ((xn & 4) ? 0 : 4);
    const std::uint16_t xAddr = c.r.r[xn], yAddr = c.r.r[yn];
    const std::uint16_t xNew = c.xyPostUpdated(op >> 11, xn);
    const std::uint16_t yNew = c.xyPostUpdated(op >> 20, yn);
    const unsigned xReg = kXyXReg[(op >> 18) & 3], yReg = kXyYReg[(op >> 16) & 3];
    // A store takes its register here, before the ALU call: moving A out beside an operation that
    // changes A writes the old A to memory.
    const Word xv = XRead ? c.readX(xAddr) : moveSource(c, xReg);
    const Word yv = YRead ? c.readY(yAddr) : moveSource(c, yReg);
    d.alu(c, op);
    c.r.r[xn] = xNew;
    c.r.r[yn] = yNew;
    if constexpr (XRead)
        moveDestination(c, xReg, xv);
    else
        c.writeX(xAddr, xv);
    // Y goes second, so if both halves load the same accumulator, the value from Y memory stays.
    if constexpr (YRead)
        moveDestination(c, yReg, yv);
    else
        c.writeY(yAddr, yv);
}

// X: or Y: move with ea or short absolute address; register dd:ddd.
template <bool Absolute> void moveXYSpace(Impl &c, const Decoded &d) {
    const Word op = d.op;
    // Bits 21-20 become code bits 4-3 and bits 18-16 become bits 2-0, skipping bit 19, which
    // selects the memory space. For example dd = 01 and ddd = 110 give code 0x0E.
    const unsigned code = ((op >> 17) & 0x18) | ((op >> 16) & 7);
    const bool ySpace = op & 0x80000;
    const bool toRegister = op & 0x8000;
    const unsigned field = (op >> 8) & 0x3F;
    std::uint16_t addr, newR = 0;
    const unsigned n = field & 7;
    Word v;
    if constexpr (Absolute) {
        addr = static_cast<std::uint16_t>(field);
    } else {
        addr = c.effectiveAddress(field, d.ext, newR);
    }
    // The long immediate is the extension word itself, so memory is not read. In the absolute
    // variant, field 0x34 is an ordinary short address, hence the test of Absolute.
    if (toRegister)
        v = (!Absolute && field == kImmediateEa) ? d.ext : c.readMem(ySpace, addr);
    else
        v = moveSource(c, code);
    d.alu(c, op);
    // The write-back is unconditional, even for modes without a register: field 0x30 has n = 0 and
    // 0x34 has n = 4. It relies on effectiveAddress returning that register's current value in
    // newR for them.
    if constexpr (!Absolute)
        c.r.r[n] = newR;
    // Loading comes after the update of Rn, so a move from X:(R0)+ into R0 leaves the loaded value
    // there, not the incremented address.
    if (toRegister)
        moveDestination(c, code, v);
    else
        c.writeMem(ySpace, addr, v);
}

// Long move: one address serves both memories, with the X word in bits 47-24 of v and the Y word
// in bits 23-0, the layout that readL and writeL share.
template <bool Absolute> void moveLong(Impl &c, const Decoded &d) {
    const Word op = d.op;
    // Bit 19 becomes bit 2 of lll and bits 17-16 stay the low two: bits 19 and 16 set give 5.
    const unsigned lll = ((op >> 17) & 4) | ((op >> 16) & 3);
    const bool toRegister = op & 0x8000;
    const unsigned field = (op >> 8) & 0x3F;
    std::uint16_t addr, newR = 0;
    if constexpr (Absolute)
        addr = static_cast<std::uint16_t>(field);
    else
        addr = c.effectiveAddress(field, d.ext, newR);
    std::uint64_t v;
    if (toRegister) {
        // Held in 64 bits because the shift by 24 below needs room for 48.
        const std::uint64_t hi = c.readX(addr);
        v = (hi << 24) | c.readY(addr);
    } else {
        v = c.readL(lll);
    }
    d.alu(c, op);
    if constexpr (!Absolute)
        c.r.r[field & 7] = newR;
    if (toRegister) {
        c.writeL(lll, v);
    } else {
        c.writeX(addr, static_cast<Word>(v >> 24));
        c.writeY(addr, static_cast<Word>(v));
    }
}

// Class II: A -> X:ea with X0 -> A, or Y0 -> A with A -> Y:ea (or B).
template <bool YSpace> void moveClass2(Impl &c, const Decoded &d) {
    const Word op = d.op;
    const unsigned field = (op >> 8) & 0x3F;
    const bool useB = op & 0x10000;
    std::uint16_t newR = 0;
    const std::uint16_t addr = c.effectiveAddress(field, d.ext, newR);
    // Both sources are taken before the ALU runs: memory gets the accumulator's old value,
    // limited, whatever the ALU then does to it.
    const Word accv = c.readAcc24(useB ? c.r.b : c.r.a);
    const Word other = YSpace ? c.r.y0 : c.r.x0;
    d.alu(c, op);
    c.r.r[field & 7] = newR;
    c.writeMem(YSpace, addr, accv);
    // This replaces the whole accumulator, so a result the ALU has just left in the same one is
    // lost.
    c.acc(useB) = Impl::accFrom24(other);
}

} // namespace

namespace exec {

// XY moves only reach X0, X1, Y0, Y1, A and B: they neither jump nor write LA.
ExecFn moveXYByDirection(Word op, Variant variant) {
    // Bit 15 (X direction) becomes bit 0 of the case and bit 22 (Y direction) bit 1; a set bit
    // means memory to register. Bit 15 set with bit 22 clear gives case 1: read X, write Y.
    switch (((op >> 15) & 1) | ((op >> 21) & 2)) {
    case 0:
        return variantOf<&moveXY<false, false>, true>(variant);
    case 1:
        return variantOf<&moveXY<true, false>, true>(variant);
    case 2:
        return variantOf<&moveXY<false, true>, true>(variant);
    default:
        return variantOf<&moveXY<true, true>, true>(variant);
    }
}
void moveLongEa(Impl &c, const Decoded &d) {
    moveLong<false>(c, d);
}
void moveLongAa(Impl &c, const Decoded &d) {
    moveLong<true>(c, d);
}
void moveMemoryEa(Impl &c, const Decoded &d) {
    moveXYSpace<false>(c, d);
}
void moveMemoryAa(Impl &c, const Decoded &d) {
    moveXYSpace<true>(c, d);
}
void moveNone(Impl &c, const Decoded &d) {
    d.alu(c, d.op);
}
void moveUpdate(Impl &c, const Decoded &d) {
    const unsigned n = (d.op >> 8) & 7;
    // Only the address register changes here; no memory is accessed.
    const std::uint16_t newR = c.postUpdated(d.op >> 11, n);
    d.alu(c, d.op);
    c.r.r[n] = newR;
}
void moveRegister(Impl &c, const Decoded &d) {
    // Reading first lets the ALU work with the destination's old contents: moving A to X0 beside
    // an operation on X0 does not feed it the new X0.
    const Word v = moveSource(c, (d.op >> 13) & 0x1F);
    d.alu(c, d.op);
    moveDestination(c, (d.op >> 8) & 0x1F, v);
}
void moveImmediate(Impl &c, const Decoded &d) {
    const unsigned code = (d.op >> 16) & 0x1F;
    const Word imm = (d.op >> 8) & 0xFF;
    d.alu(c, d.op);
    // data ALU registers take the byte as a fraction (bits 23-16), the others right-aligned
    const bool fraction = (code >= reg::X0 && code <= reg::Y1) || code == reg::A || code == reg::B;
    // The byte 0x40 becomes 0x400000 in X0 but 0x000040 in R0. A1 and B1 are not in the fraction
    // test, so they too get it right-aligned.
    moveDestination(c, code, fraction ? imm << 16 : imm);
}
// X:R class I: X:ea <-> register ff, and accumulator -> Y0/Y1.
void moveXR1(Impl &c, const Decoded &d) {
    const Word op = d.op;
    const unsigned field = (op >> 8) & 0x3F;
    const unsigned xReg = kXyXReg[(op >> 18) & 3];
    const bool toRegister = op & 0x8000;
    std::uint16_t newR = 0;
    const std::uint16_t addr = c.effectiveAddress(field, d.ext, newR);
    const Word xv =
        toRegister ? (field == kImmediateEa ? d.ext : c.readX(addr)) : moveSource(c, xReg);
    // Bit 17 picks the accumulator and bit 16 the Y register: 10 moves B to Y0. The accumulator is
    // read before the X: half can load it, so Y0 or Y1 gets its old value.
    const Word accv = c.readAcc24((op & 0x20000) ? c.r.b : c.r.a);
    d.alu(c, op);
    c.r.r[field & 7] = newR;
    if (toRegister)
        moveDestination(c, xReg, xv);
    else
        c.writeX(addr, xv);
    if (op & 0x10000)
        c.r.y1 = accv;
    else
        c.r.y0 = accv;
}
// R:Y class I: accumulator -> X0/X1, and Y:ea <-> register ff.
void moveRY1(Impl &c, const Decoded &d) {
    const Word op = d.op;
    const unsigned field = (op >> 8) & 0x3F;
    const unsigned yReg = kXyYReg[(op >> 16) & 3];
    const bool toRegister = op & 0x8000;
    std::uint16_t newR = 0;
    const std::uint16_t addr = c.effectiveAddress(field, d.ext, newR);
    // Here the accumulator is chosen by bit 19 and the X register by bit 18: 01 moves A to X1.
    const Word accv = c.readAcc24((op & 0x80000) ? c.r.b : c.r.a);
    const Word yv =
        toRegister ? (field == kImmediateEa ? d.ext : c.readY(addr)) : moveSource(c, yReg);
    d.alu(c, op);
    c.r.r[field & 7] = newR;
    if (op & 0x40000)
        c.r.x1 = accv;
    else
        c.r.x0 = accv;
    if (toRegister)
        moveDestination(c, yReg, yv);
    else
        c.writeY(addr, yv);
}
void moveXR2(Impl &c, const Decoded &d) {
    moveClass2<false>(c, d);
}
void moveRY2(Impl &c, const Decoded &d) {
    moveClass2<true>(c, d);
}

} // namespace exec
} // namespace dsp56k
