// Register transfers outside the parallel moves: MOVEC, MOVEM, MOVEP, LUA and Tcc.
#include "AguArithmetic.h"
#include "Handlers.h"

namespace dsp56k {
namespace {

// The 6-bit code of the control register in bits 4-0 of MOVEC.
unsigned controlCode(Word op) {
    return 0x20 | (op & 0x1F);
}

template <bool Absolute> void movecMemory(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F;
    const bool ySpace = d.op & 0x40;
    std::uint16_t addr = static_cast<std::uint16_t>(field), newR = 0;
    if constexpr (!Absolute) {
        addr = c.effectiveAddress(field, d.ext, newR);
        c.r.r[field & 7] = newR;
    }
    if (d.op & 0x8000) {
        const Word v = (!Absolute && field == kImmediateEa) ? d.ext : c.readMem(ySpace, addr);
        c.writeReg(controlCode(d.op), v);
    } else {
        c.writeMem(ySpace, addr, c.readReg(controlCode(d.op)));
    }
}

// The register is read before the address register's update (movem r0,p:(r0)+ stores the old
// R0), as every move reads its sources first.
template <bool Absolute> void movem(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F;
    std::uint16_t addr = static_cast<std::uint16_t>(field), newR = 0;
    if constexpr (!Absolute)
        addr = c.effectiveAddress(field, d.ext, newR);
    const unsigned code = d.op & 0x3F;
    if (d.op & 0x8000) {
        const Word v = c.readP(addr);
        if constexpr (!Absolute)
            c.r.r[field & 7] = newR;
        c.writeReg(code, v);
    } else {
        const Word v = c.readReg(code);
        if constexpr (!Absolute)
            c.r.r[field & 7] = newR;
        c.writeP(addr, v);
    }
}

// Tcc JJJD: the source of the transfer (the destination is A or B by D).
std::int64_t transferSource(const Impl &c, unsigned jjjd) {
    switch (jjjd >> 1) {
    case 0:
        return (jjjd & 1) ? c.r.a : c.r.b;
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

// MOVEP: the peripheral's space and register (pp) and the direction are fixed when the word is
// decoded; the other operand is read before the destination is written, and Rn updated first.
template <bool ToPeripheral, Io K> void movepMemory(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F, pp = d.op & 0x3F;
    const bool eaY = d.op & 0x40;
    std::uint16_t newR = 0;
    const std::uint16_t addr = c.effectiveAddress(field, d.ext, newR);
    c.r.r[field & 7] = newR;
    if constexpr (ToPeripheral)
        c.writeIo<K>(pp, field == kImmediateEa ? d.ext : c.readMem(eaY, addr));
    else
        c.writeMem(eaY, addr, c.readIo<K>(pp));
}

template <bool ToPeripheral, Io K> void movepProgram(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F, pp = d.op & 0x3F;
    std::uint16_t newR = 0;
    const std::uint16_t addr = c.effectiveAddress(field, d.ext, newR);
    c.r.r[field & 7] = newR;
    if constexpr (ToPeripheral)
        c.writeIo<K>(pp, c.readP(addr));
    else
        c.writeP(addr, c.readIo<K>(pp));
}

// Reg: the data ALU input register itself, or nullptr for any register through its code.
template <bool ToPeripheral, Io K, Word Registers::*Reg>
void movepRegister(Impl &c, const Decoded &d) {
    const unsigned pp = d.op & 0x3F;
    if constexpr (ToPeripheral) {
        if constexpr (Reg != nullptr)
            c.writeIo<K, true>(pp, c.r.*Reg);
        else
            c.writeIo<K, true>(pp, c.readReg((d.op >> 8) & 0x3F));
    } else {
        const Word v = c.readIo<K, true>(pp);
        if constexpr (Reg != nullptr)
            c.r.*Reg = v;
        else
            c.writeReg((d.op >> 8) & 0x3F, v);
    }
}

// Through X0..Y1 the move cannot write LA; through its code it can.
template <bool ToPeripheral, Io K> ExecFn movepRegisterWith(unsigned code, Variant variant) {
    switch (code) {
    case reg::X0:
        return variantOf<&movepRegister<ToPeripheral, K, &Registers::x0>, true>(variant);
    case reg::X1:
        return variantOf<&movepRegister<ToPeripheral, K, &Registers::x1>, true>(variant);
    case reg::Y0:
        return variantOf<&movepRegister<ToPeripheral, K, &Registers::y0>, true>(variant);
    case reg::Y1:
        return variantOf<&movepRegister<ToPeripheral, K, &Registers::y1>, true>(variant);
    default:
        return variantOf<&movepRegister<ToPeripheral, K, nullptr>>(variant);
    }
}

// The first instruction of a copy loop (Impl::markCopyLoop). While the loop is the one marked and
// starts here, the board runs the passes before the last that end within the run's budget in one
// call; then this instruction runs as usual (the last pass takes the loop's exit as ever). The
// core is left as those passes would leave it: R, LC, the clock and the instruction count; a pass
// that asked for the run loop's attention ends the chain after its write, as it would have.
template <Word Registers::*Reg> void runCopyLoop(Impl &c, const Decoded &d) {
    const std::uint16_t pc = c.runningAt(d);
    if (!c.attention && c.copyLoop.at == pc && c.copyLoop.readOp == d.op && (c.r.sr & sr::LF) &&
        c.r.la == pc + 1 && c.r.ssh[c.r.sp & 0xF] == pc && c.r.lc >= 2) {
        const Decoded &write = c.pcache[pc + 1];
        if (write.valid && write.op == c.copyLoop.writeOp) {
            IoCopyLoop loop;
            loop.clock = c.clk;
            loop.until = c.runUntil;
            loop.passes = c.r.lc - 1u;
            loop.readClocks = c.ioWaitStates + d.clocks;
            loop.writeClocks = c.ioWaitStates + write.clocks;
            c.copyLoop.copy.run(c.copyLoop.copy.device, loop);
            if (loop.passes > 0) {
                c.copiedPasses += loop.passes;
                c.clk = loop.clock;
                c.r.*Reg = loop.last & 0xFFFFFF;
                c.r.lc = static_cast<std::uint16_t>(c.r.lc - loop.passes);
                // this instruction's number moves past the passes' two instructions each
                c.instrSerial += 2 * std::uint64_t{loop.passes};
                c.extAccessSerial = c.instrSerial - 1;
                if (c.attention) {
                    --c.instrSerial; // this instruction does not run now
                    c.r.pc = pc;     // where the last pass's loop end went
                    c.last = &write;
                    return;
                }
            }
        }
    }
    runChained<&movepRegister<false, Io::BoardY, Reg>>(c, d);
}

} // namespace

namespace exec {

ExecFn copyLoopStart(unsigned registerCode) {
    switch (registerCode) {
    case reg::X0:
        return &runCopyLoop<&Registers::x0>;
    case reg::X1:
        return &runCopyLoop<&Registers::x1>;
    case reg::Y0:
        return &runCopyLoop<&Registers::y0>;
    default:
        return &runCopyLoop<&Registers::y1>;
    }
}

void movecEa(Impl &c, const Decoded &d) {
    movecMemory<false>(c, d);
}
void movecAa(Impl &c, const Decoded &d) {
    movecMemory<true>(c, d);
}
void movecReg(Impl &c, const Decoded &d) {
    const unsigned other = (d.op >> 8) & 0x3F;
    if (d.op & 0x8000)
        c.writeReg(controlCode(d.op), c.readReg(other));
    else
        c.writeReg(other, c.readReg(controlCode(d.op)));
}
void movecImm(Impl &c, const Decoded &d) {
    c.writeReg(controlCode(d.op), (d.op >> 8) & 0xFF);
}
void movemEa(Impl &c, const Decoded &d) {
    movem<false>(c, d);
}
void movemAa(Impl &c, const Decoded &d) {
    movem<true>(c, d);
}

ExecFn movepMemoryFor(Word op, Variant variant) {
    const bool toPeripheral = op & 0x8000;
    return forIo(ioDestination(op & 0x10000, op & 0x3F), [=](auto io) -> ExecFn {
        constexpr Io K = decltype(io)::value;
        return toPeripheral ? variantOf<&movepMemory<true, K>>(variant)
                            : variantOf<&movepMemory<false, K>>(variant);
    });
}
ExecFn movepProgramFor(Word op, Variant variant) {
    const bool toPeripheral = op & 0x8000;
    return forIo(ioDestination(op & 0x10000, op & 0x3F), [=](auto io) -> ExecFn {
        constexpr Io K = decltype(io)::value;
        return toPeripheral ? variantOf<&movepProgram<true, K>>(variant)
                            : variantOf<&movepProgram<false, K>>(variant);
    });
}
ExecFn movepRegisterFor(Word op, Variant variant) {
    const bool toPeripheral = op & 0x8000;
    const unsigned code = (op >> 8) & 0x3F;
    return forIo(ioDestination(op & 0x10000, op & 0x3F), [=](auto io) -> ExecFn {
        constexpr Io K = decltype(io)::value;
        return toPeripheral ? movepRegisterWith<true, K>(code, variant)
                            : movepRegisterWith<false, K>(code, variant);
    });
}

void lua(Impl &c, const Decoded &d) {
    const std::uint16_t v = c.postUpdated(d.op >> 11, (d.op >> 8) & 7);
    const unsigned dddd = d.op & 0xF;
    if (dddd & 8)
        c.r.n[dddd & 7] = v;
    else
        c.r.r[dddd & 7] = v;
}

void tcc(Impl &c, const Decoded &d) {
    if (!c.condition((d.op >> 12) & 0xF))
        return;
    const unsigned jjjd = (d.op >> 3) & 0xF;
    c.acc(jjjd & 1) = transferSource(c, jjjd);
}
void tccR(Impl &c, const Decoded &d) {
    if (!c.condition((d.op >> 12) & 0xF))
        return;
    const unsigned jjjd = (d.op >> 3) & 0xF;
    c.acc(jjjd & 1) = transferSource(c, jjjd);
    c.r.r[d.op & 7] = c.r.r[(d.op >> 8) & 7];
}

} // namespace exec
} // namespace dsp56k
