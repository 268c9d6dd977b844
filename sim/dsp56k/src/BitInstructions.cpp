// Bit instructions (BCHG, BCLR, BSET, BTST) and the bit-test jumps (JCLR, JSET, JSCLR, JSSET).
#include "AguArithmetic.h"
#include "Handlers.h"

#include <optional>

namespace dsp56k {
namespace {

// Where the operand is: MMMRRR, short absolute, I/O short, or a register.
enum class Operand { Ea, Aa, Pp, Reg };

// A resolved operand location. While memory is true, ySpace and addr locate it; otherwise only
// code counts. Keeping it in one value lets a read-modify-write go back to the place it read
// without decoding again.
struct BitOperand {
    bool memory = true;
    bool ySpace = false;
    std::uint16_t addr = 0;
    unsigned code = 0;
};

// Turns the six-bit field in bits 13-8 of the instruction word into a location. The Ea form also
// updates the address register, so call it exactly once per executed instruction.
template <Operand O> BitOperand bitOperand(Impl &c, const Decoded &d) {
    BitOperand o;
    const unsigned field = (d.op >> 8) & 0x3F;
    o.ySpace = d.op & 0x40;
    if constexpr (O == Operand::Ea) {
        std::uint16_t newR = 0;
        o.addr = c.effectiveAddress(field, d.ext, newR);
        // Stored unconditionally, because modes without an update hand back the old Rn. With
        // linear addressing and R1 = $0100, field $19 (mode 3) gives address $0100 and leaves R1 =
        // $0101, while field $39 (mode 7) gives $00FF for both.
        c.r.r[field & 7] = newR;
    } else if constexpr (O == Operand::Aa) {
        // The field is the address itself, so this form reaches only words $0000-$003F of the
        // chosen space.
        o.addr = static_cast<std::uint16_t>(field);
    } else if constexpr (O == Operand::Pp) {
        o.addr = static_cast<std::uint16_t>(0xFFC0 | field);
    } else {
        o.memory = false;
        o.code = field;
    }
    return o;
}

Word readOperand(Impl &c, const BitOperand &o) {
    return o.memory ? c.readMem(o.ySpace, o.addr) : c.readReg(o.code);
}
void writeOperand(Impl &c, const BitOperand &o, Word v) {
    if (o.memory)
        c.writeMem(o.ySpace, o.addr, v);
    else
        c.writeReg(o.code, v);
}

enum class BitOp { Change, Clear, Set, Test };

// The operand's new value, or none for BTST; C takes the tested bit.
template <BitOp B> std::optional<Word> bitResult(Impl &c, const Decoded &d, Word v) {
    // The low five bits of the instruction word are the bit number: 3 gives the mask $08.
    const Word bit = Word{1} << (d.op & 0x1F);
    const bool wasSet = (v & bit) != 0;
    // C reports the bit as it was before the change. With bit 3 and v = $08, BCHG returns 0 but
    // sets C; BSET on a clear bit leaves C clear.
    c.setCcr(sr::C, wasSet ? sr::C : 0);
    if constexpr (B == BitOp::Change)
        return v ^ bit;
    else if constexpr (B == BitOp::Clear)
        return v & ~bit;
    else if constexpr (B == BitOp::Set)
        return v | bit;
    else
        return std::nullopt;
}

// Resolves the operand once, reads it, and writes back only if bitResult yields a value, so BTST
// never causes a memory or register write.
template <BitOp B, Operand O> void bitManipulate(Impl &c, const Decoded &d) {
    const BitOperand o = bitOperand<O>(c, d);
    if (const auto v = bitResult<B>(c, d, readOperand(c, o)))
        writeOperand(c, o, *v);
}

// On an I/O register, whose space and address are fixed when the word is decoded.
template <BitOp B, Io K> void bitManipulatePp(Impl &c, const Decoded &d) {
    const unsigned pp = (d.op >> 8) & 0x3F;
    if (const auto v = bitResult<B>(c, d, c.readIo<K>(pp)))
        c.writeIo<K>(pp, *v);
}

// Shared tail of the bit-test jumps. With bit number 5 and v = $20 the bit is set, so JSET and
// JSSET jump while JCLR and JSCLR return with pc and jumped untouched. C is not altered here,
// unlike in bitResult.
template <bool JumpIfSet, bool Subroutine> void bitJumpOn(Impl &c, const Decoded &d, Word v) {
    const bool set = (v >> (d.op & 0x1F)) & 1;
    if (set != JumpIfSet)
        return;
    const std::uint16_t target = static_cast<std::uint16_t>(d.ext);
    if constexpr (Subroutine) {
        // Must come before pc is overwritten, or the target would be pushed as the return address.
        c.pushReturn(c.r.pc);
    } else if (target == c.runningAt(d) &&
               c.spinDetection) { // polling itself: only an outside event can change the bit
        // The jump below is still carried out; this only flags the loop. Subroutine forms are
        // excluded, since each pass pushes another return.
        c.spinning = true;
        c.raiseAttention();
    }
    c.r.pc = target;
    c.jumped = true;
}

// The operand is fetched before the condition is known, so an address register update stays in
// effect even when the jump is not taken.
template <bool JumpIfSet, bool Subroutine, Operand O> void bitJump(Impl &c, const Decoded &d) {
    bitJumpOn<JumpIfSet, Subroutine>(c, d, readOperand(c, bitOperand<O>(c, d)));
}

template <bool JumpIfSet, bool Subroutine, Io K> void bitJumpPp(Impl &c, const Decoded &d) {
    bitJumpOn<JumpIfSet, Subroutine>(c, d, c.readIo<K>((d.op >> 8) & 0x3F));
}

// The I/O register's destination of a bit instruction word (space S in bit 6, pp in bits 13-8).
Io ppDestination(Word op) {
    // For example, low bits $2D40 have bit 6 set and pp = $2D.
    return ioDestination(op & 0x40, (op >> 8) & 0x3F);
}
// Chooses the handler from the instruction word: forIo passes the destination as a type, whose
// value becomes the template argument K. The handler takes pp from the word again, so it must only
// run for words with the same destination.
template <BitOp B> ExecFn bitManipulatePpFor(Word op, Variant variant) {
    return forIo(ppDestination(op), [=](auto io) -> ExecFn {
        return variantOf<&bitManipulatePp<B, decltype(io)::value>>(variant);
    });
}
// Same selection for the jumps, with the jump condition and the subroutine flag also fixed as
// template arguments.
template <bool JumpIfSet, bool Subroutine> ExecFn bitJumpPpFor(Word op, Variant variant) {
    return forIo(ppDestination(op), [=](auto io) -> ExecFn {
        return variantOf<&bitJumpPp<JumpIfSet, Subroutine, decltype(io)::value>>(variant);
    });
}

} // namespace

namespace exec {

void bchgEa(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Change, Operand::Ea>(c, d);
}
void bchgAa(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Change, Operand::Aa>(c, d);
}
// The Pp entries return a handler to run rather than executing anything themselves.
ExecFn bchgPpFor(Word op, Variant variant) {
    return bitManipulatePpFor<BitOp::Change>(op, variant);
}
void bchgReg(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Change, Operand::Reg>(c, d);
}
void bclrEa(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Clear, Operand::Ea>(c, d);
}
void bclrAa(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Clear, Operand::Aa>(c, d);
}
ExecFn bclrPpFor(Word op, Variant variant) {
    return bitManipulatePpFor<BitOp::Clear>(op, variant);
}
void bclrReg(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Clear, Operand::Reg>(c, d);
}
void bsetEa(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Set, Operand::Ea>(c, d);
}
void bsetAa(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Set, Operand::Aa>(c, d);
}
ExecFn bsetPpFor(Word op, Variant variant) {
    return bitManipulatePpFor<BitOp::Set>(op, variant);
}
void bsetReg(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Set, Operand::Reg>(c, d);
}
void btstEa(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Test, Operand::Ea>(c, d);
}
void btstAa(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Test, Operand::Aa>(c, d);
}
ExecFn btstPpFor(Word op, Variant variant) {
    return bitManipulatePpFor<BitOp::Test>(op, variant);
}
void btstReg(Impl &c, const Decoded &d) {
    bitManipulate<BitOp::Test, Operand::Reg>(c, d);
}
// In the jump entries the first flag is the bit state that jumps and the second asks for a return
// address to be pushed.
void jclrEa(Impl &c, const Decoded &d) {
    bitJump<false, false, Operand::Ea>(c, d);
}
void jclrAa(Impl &c, const Decoded &d) {
    bitJump<false, false, Operand::Aa>(c, d);
}
ExecFn jclrPpFor(Word op, Variant variant) {
    return bitJumpPpFor<false, false>(op, variant);
}
void jclrReg(Impl &c, const Decoded &d) {
    bitJump<false, false, Operand::Reg>(c, d);
}
void jsclrEa(Impl &c, const Decoded &d) {
    bitJump<false, true, Operand::Ea>(c, d);
}
void jsclrAa(Impl &c, const Decoded &d) {
    bitJump<false, true, Operand::Aa>(c, d);
}
ExecFn jsclrPpFor(Word op, Variant variant) {
    return bitJumpPpFor<false, true>(op, variant);
}
void jsclrReg(Impl &c, const Decoded &d) {
    bitJump<false, true, Operand::Reg>(c, d);
}
void jsetEa(Impl &c, const Decoded &d) {
    bitJump<true, false, Operand::Ea>(c, d);
}
void jsetAa(Impl &c, const Decoded &d) {
    bitJump<true, false, Operand::Aa>(c, d);
}
ExecFn jsetPpFor(Word op, Variant variant) {
    return bitJumpPpFor<true, false>(op, variant);
}
void jsetReg(Impl &c, const Decoded &d) {
    bitJump<true, false, Operand::Reg>(c, d);
}
void jssetEa(Impl &c, const Decoded &d) {
    bitJump<true, true, Operand::Ea>(c, d);
}
void jssetAa(Impl &c, const Decoded &d) {
    bitJump<true, true, Operand::Aa>(c, d);
}
ExecFn jssetPpFor(Word op, Variant variant) {
    return bitJumpPpFor<true, true>(op, variant);
}
void jssetReg(Impl &c, const Decoded &d) {
    bitJump<true, true, Operand::Reg>(c, d);
}

} // namespace exec
} // namespace dsp56k
