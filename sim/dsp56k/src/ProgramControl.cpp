// Jumps, subroutines, hardware loops (DO, ENDDO, REP) and the processor's own control
// instructions (ANDI, ORI, NOP, RESET, STOP, WAIT, SWI, ILLEGAL).
#include "AguArithmetic.h"
#include "Handlers.h"

namespace dsp56k {
namespace {

void jumpTo(Impl &c, const Decoded &d, std::uint16_t target) {
    if (target == c.runningAt(d) && !c.fast.active && c.spinDetection) {
        c.spinning = true;
        c.raiseAttention();
    }
    c.r.pc = target;
    c.jumped = true;
}

std::uint16_t eaTarget(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F;
    std::uint16_t newR = 0;
    const std::uint16_t target = c.effectiveAddress(field, d.ext, newR);
    c.r.r[field & 7] = newR;
    return target;
}

void callTo(Impl &c, std::uint16_t target) {
    c.pushReturn(c.r.pc);
    c.r.pc = target;
    c.jumped = true;
}

// Loop count operands of DO and REP.
enum class Count { Memory, Absolute, Immediate, Register };

template <Count K> std::uint16_t loopCount(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F;
    if constexpr (K == Count::Register) {
        return static_cast<std::uint16_t>(c.readReg(field));
    } else if constexpr (K == Count::Immediate) { // hhhh iiiiiiii
        return static_cast<std::uint16_t>(((d.op & 0xF) << 8) | ((d.op >> 8) & 0xFF));
    } else {
        std::uint16_t addr = static_cast<std::uint16_t>(field);
        if constexpr (K == Count::Memory) {
            std::uint16_t newR = 0;
            addr = c.effectiveAddress(field, d.ext, newR);
            c.r.r[field & 7] = newR;
        }
        return static_cast<std::uint16_t>(c.readMem(d.op & 0x40, addr));
    }
}

template <Count K> void doLoop(Impl &c, const Decoded &d) {
    const std::uint16_t count = loopCount<K>(c, d);
    c.push(c.r.la, c.r.lc);
    c.r.lc = count;
    c.push(c.r.pc, c.r.sr);
    c.r.la = static_cast<std::uint16_t>(d.ext);
    c.r.sr |= sr::LF;
    c.laWritten();
}

template <Count K> void repeat(Impl &c, const Decoded &d) {
    const std::uint16_t count = loopCount<K>(c, d);
    const std::uint16_t saved = c.r.lc;
    const std::uint16_t at = c.r.pc;
    Decoded scratch;
    const Decoded next = c.fetch(at, scratch); // a copy: the instruction may rewrite P memory
    // A REP after REP cannot be repeated (undefined on the chip): it runs once, so that two
    // counts of 65536 never hold the emulator for 2^32 instructions in one step.
    const bool repeatable = next.form != Form::RepEa && next.form != Form::RepAa &&
                            next.form != Form::RepImm && next.form != Form::RepReg;
    // The repetitions are counted here rather than in LC, which the program sees counting down:
    // a repeated DO or MOVEC that writes LC (undefined on the chip) must not restart the count.
    std::uint32_t remaining = !repeatable ? 1u : count == 0 ? 65536u : count;
    // the repeated instruction alone: REP and it are one instruction for the loop end and the run
    const ExecFn run = aloneHandler(next);
    c.jumped = false;
    do {
        c.r.lc = static_cast<std::uint16_t>(remaining);
        ++c.instrSerial;
        c.r.pc = static_cast<std::uint16_t>(at + next.words);
        run(c, next);
        c.clk += next.clocks;
    } while (--remaining != 0);
    c.r.lc = saved;
    c.spinning = false;
    if (!c.jumped && c.atLoopEnd())
        c.loopEnd();
    c.loopEndPending = false;
}

} // namespace

namespace exec {

void jmpAbs(Impl &c, const Decoded &d) {
    c.fast.active = false; // a jump in a vector ends the fast interrupt without stacking
    jumpTo(c, d, d.op & 0xFFF);
}
void jmpEa(Impl &c, const Decoded &d) {
    c.fast.active = false;
    jumpTo(c, d, eaTarget(c, d));
}
void jccAbs(Impl &c, const Decoded &d) {
    if (c.condition((d.op >> 12) & 0xF)) {
        c.fast.active = false;
        jumpTo(c, d, d.op & 0xFFF);
    }
}
void jccEa(Impl &c, const Decoded &d) {
    const std::uint16_t target = eaTarget(c, d); // Rn is updated whether or not the jump is taken
    if (c.condition(d.op & 0xF)) {
        c.fast.active = false;
        jumpTo(c, d, target);
    }
}
void jsrAbs(Impl &c, const Decoded &d) {
    callTo(c, d.op & 0xFFF);
}
void jsrEa(Impl &c, const Decoded &d) {
    callTo(c, eaTarget(c, d));
}
void jsccAbs(Impl &c, const Decoded &d) {
    if (c.condition((d.op >> 12) & 0xF))
        callTo(c, d.op & 0xFFF);
}
void jsccEa(Impl &c, const Decoded &d) {
    const std::uint16_t target = eaTarget(c, d);
    if (c.condition(d.op & 0xF))
        callTo(c, target);
}
void rts(Impl &c, const Decoded &) {
    std::uint16_t h, l;
    c.pop(h, l);
    c.r.pc = h;
    c.jumped = true;
}
void rti(Impl &c, const Decoded &) {
    std::uint16_t h, l;
    c.pop(h, l);
    c.r.pc = h;
    c.setSr(l);
    c.jumped = true;
}

void doEa(Impl &c, const Decoded &d) {
    doLoop<Count::Memory>(c, d);
}
void doAa(Impl &c, const Decoded &d) {
    doLoop<Count::Absolute>(c, d);
}
void doImm(Impl &c, const Decoded &d) {
    doLoop<Count::Immediate>(c, d);
}
void doReg(Impl &c, const Decoded &d) {
    doLoop<Count::Register>(c, d);
}
void enddo(Impl &c, const Decoded &) {
    const std::uint16_t stackedLf = c.r.ssl[c.r.sp & 0xF] & sr::LF;
    std::uint16_t h, l;
    c.pop(h, l);
    c.pop(h, l);
    c.r.la = h;
    c.r.lc = l;
    c.r.sr = static_cast<std::uint16_t>((c.r.sr & ~sr::LF) | stackedLf);
    c.laWritten();
}
void repEa(Impl &c, const Decoded &d) {
    repeat<Count::Memory>(c, d);
}
void repAa(Impl &c, const Decoded &d) {
    repeat<Count::Absolute>(c, d);
}
void repImm(Impl &c, const Decoded &d) {
    repeat<Count::Immediate>(c, d);
}
void repReg(Impl &c, const Decoded &d) {
    repeat<Count::Register>(c, d);
}

// ANDI/ORI: EE 00 MR, 01 CCR, 10 OMR (11 is refused at decode time).
void andi(Impl &c, const Decoded &d) {
    const unsigned imm = (d.op >> 8) & 0xFF;
    switch (d.op & 3) {
    case 0:
        c.setSr(static_cast<std::uint16_t>(c.r.sr & ((imm << 8) | 0xFF)));
        break;
    case 1:
        c.setSr(static_cast<std::uint16_t>(c.r.sr & (0xFF00 | imm)));
        break;
    default:
        c.setOmr(static_cast<std::uint8_t>(c.r.omr & imm));
        break;
    }
}
void ori(Impl &c, const Decoded &d) {
    const unsigned imm = (d.op >> 8) & 0xFF;
    switch (d.op & 3) {
    case 0:
        c.setSr(static_cast<std::uint16_t>(c.r.sr | (imm << 8)));
        break;
    case 1:
        c.setSr(static_cast<std::uint16_t>(c.r.sr | imm));
        break;
    default:
        c.setOmr(static_cast<std::uint8_t>(c.r.omr | imm));
        break;
    }
}

void nop(Impl &, const Decoded &) {}
void resetPeripherals(Impl &c, const Decoded &) {
    c.resetPeripherals();
}
void stop(Impl &c, const Decoded &) {
    c.state = RunState::Stopped;
    c.raiseAttention();
}
void wait(Impl &c, const Decoded &) {
    c.state = RunState::Waiting;
    c.raiseAttention();
}
void swi(Impl &c, const Decoded &) {
    c.request(Interrupt::Swi);
}
void illegal(Impl &c, const Decoded &) {
    c.request(Interrupt::Illegal);
}

} // namespace exec
} // namespace dsp56k
