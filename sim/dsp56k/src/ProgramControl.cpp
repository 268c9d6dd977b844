// Non-parallel instructions: bit operations, jumps, loops, control-register moves, MOVEM/MOVEP.
#include "AguArithmetic.h"
#include "DataAlu.h"

namespace dsp56k {
namespace {

constexpr unsigned kImmediateEa = 0x34;

std::uint16_t ppAddress(Word op) {
    return static_cast<std::uint16_t>(0xFFC0 | (op & 0x3F));
}

// Operand of the bit-manipulation and bit-test-jump family.
enum class Operand { Ea, Aa, Pp, Reg, Imm };

struct BitOperand {
    bool memory = true;
    bool ySpace = false;
    std::uint16_t addr = 0;
    unsigned code = 0;
};

template <Operand O> BitOperand bitOperand(Impl &c, const Decoded &d) {
    BitOperand o;
    const unsigned field = (d.op >> 8) & 0x3F;
    o.ySpace = d.op & 0x40;
    if constexpr (O == Operand::Ea) {
        std::uint16_t newR = 0;
        o.addr = c.effectiveAddress(field, d.ext, newR);
        c.r.r[field & 7] = newR;
    } else if constexpr (O == Operand::Aa) {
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

template <BitOp B, Operand O> void bitManipulate(Impl &c, const Decoded &d) {
    const BitOperand o = bitOperand<O>(c, d);
    const Word v = readOperand(c, o);
    const Word bit = Word{1} << (d.op & 0x1F);
    const bool wasSet = (v & bit) != 0;
    c.setCcr(sr::C, wasSet ? sr::C : 0);
    if constexpr (B == BitOp::Change)
        writeOperand(c, o, v ^ bit);
    else if constexpr (B == BitOp::Clear)
        writeOperand(c, o, v & ~bit);
    else if constexpr (B == BitOp::Set)
        writeOperand(c, o, v | bit);
}

template <bool JumpIfSet, bool Subroutine, Operand O> void bitJump(Impl &c, const Decoded &d) {
    const BitOperand o = bitOperand<O>(c, d);
    const Word v = readOperand(c, o);
    const bool set = (v >> (d.op & 0x1F)) & 1;
    if (set != JumpIfSet)
        return;
    const std::uint16_t target = static_cast<std::uint16_t>(d.ext);
    if constexpr (Subroutine) {
        c.pushReturn(c.r.pc);
    } else if (target == c.curPc &&
               c.spinDetection) { // polling itself: only an outside event can change the bit
        c.spinning = true;
        c.attention = true;
    }
    c.r.pc = target;
    c.jumped = true;
}

void jumpTo(Impl &c, std::uint16_t target) {
    if (target == c.curPc && !c.fastIrq && c.spinDetection) {
        c.spinning = true;
        c.attention = true;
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

void jmpAbs(Impl &c, const Decoded &d) {
    if (c.fastIrq)
        c.fastIrq = false; // a jump in a vector ends the fast interrupt without stacking
    jumpTo(c, d.op & 0xFFF);
}
void jmpEa(Impl &c, const Decoded &d) {
    c.fastIrq = false;
    jumpTo(c, eaTarget(c, d));
}
void jccAbs(Impl &c, const Decoded &d) {
    if (c.condition((d.op >> 12) & 0xF)) {
        c.fastIrq = false;
        jumpTo(c, d.op & 0xFFF);
    }
}
void jccEa(Impl &c, const Decoded &d) {
    const std::uint16_t target = eaTarget(c, d);
    if (c.condition(d.op & 0xF)) {
        c.fastIrq = false;
        jumpTo(c, target);
    }
}
void callTo(Impl &c, std::uint16_t target) {
    c.pushReturn(c.r.pc);
    c.r.pc = target;
    c.jumped = true;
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

// Loop count operands of DO and REP.
template <Operand O> std::uint16_t loopCount(Impl &c, const Decoded &d) {
    if constexpr (O == Operand::Reg) {
        return static_cast<std::uint16_t>(c.readReg((d.op >> 8) & 0x3F));
    } else if constexpr (O == Operand::Imm) { // hhhh iiiiiiii
        return static_cast<std::uint16_t>(((d.op & 0xF) << 8) | ((d.op >> 8) & 0xFF));
    } else {
        const BitOperand o = bitOperand<O>(c, d);
        return static_cast<std::uint16_t>(c.readMem(o.ySpace, o.addr));
    }
}

template <Operand O> void doLoop(Impl &c, const Decoded &d) {
    const std::uint16_t count = loopCount<O>(c, d);
    c.push(c.r.la, c.r.lc);
    c.r.lc = count;
    c.push(c.r.pc, c.r.sr);
    c.r.la = static_cast<std::uint16_t>(d.ext);
    c.r.sr |= sr::LF;
}

void enddo(Impl &c, const Decoded &) {
    const std::uint16_t stackedLf = c.r.ssl[c.r.sp & 0xF] & sr::LF;
    std::uint16_t h, l;
    c.pop(h, l);
    c.pop(h, l);
    c.r.la = h;
    c.r.lc = l;
    c.r.sr = static_cast<std::uint16_t>((c.r.sr & ~sr::LF) | stackedLf);
}

template <Operand O> void repeat(Impl &c, const Decoded &d) {
    const std::uint16_t count = loopCount<O>(c, d);
    const std::uint16_t saved = c.r.lc;
    const std::uint16_t at = c.r.pc;
    Decoded scratch;
    const Decoded next = c.fetch(at, scratch); // a copy: the instruction may rewrite P memory
    c.curPc = at;
    // A REP after REP cannot be repeated (undefined on the chip): it runs once, so that two
    // counts of 65536 never hold the emulator for 2^32 instructions in one step.
    const bool repeatable = next.form != Form::RepEa && next.form != Form::RepAa &&
                            next.form != Form::RepImm && next.form != Form::RepReg;
    // The repetitions are counted here rather than in LC, which the program sees counting down:
    // a repeated DO or MOVEC that writes LC (undefined on the chip) must not restart the count.
    std::uint32_t remaining = !repeatable ? 1u : count == 0 ? 65536u : count;
    do {
        c.r.lc = static_cast<std::uint16_t>(remaining);
        ++c.instrSerial;
        c.r.pc = static_cast<std::uint16_t>(at + next.words);
        next.exec(c, next);
        c.clk += next.clocks;
    } while (--remaining != 0);
    c.r.lc = saved;
    c.spinning = false;
}

void lua(Impl &c, const Decoded &d) {
    const std::uint16_t v = c.postUpdated(d.op >> 11, (d.op >> 8) & 7);
    const unsigned dddd = d.op & 0xF;
    if (dddd & 8)
        c.r.n[dddd & 7] = v;
    else
        c.r.r[dddd & 7] = v;
}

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

void movecRegister(Impl &c, const Decoded &d) {
    const unsigned other = (d.op >> 8) & 0x3F;
    if (d.op & 0x8000)
        c.writeReg(controlCode(d.op), c.readReg(other));
    else
        c.writeReg(other, c.readReg(controlCode(d.op)));
}

void movecImmediate(Impl &c, const Decoded &d) {
    c.writeReg(controlCode(d.op), (d.op >> 8) & 0xFF);
}

template <bool Absolute> void movem(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F;
    std::uint16_t addr = static_cast<std::uint16_t>(field), newR = 0;
    if constexpr (!Absolute) {
        addr = c.effectiveAddress(field, d.ext, newR);
        c.r.r[field & 7] = newR;
    }
    const unsigned code = d.op & 0x3F;
    if (d.op & 0x8000)
        c.writeReg(code, c.readP(addr));
    else
        c.writeP(addr, c.readReg(code));
}

void movepMemory(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F;
    const bool ppY = d.op & 0x10000, eaY = d.op & 0x40;
    std::uint16_t newR = 0;
    const std::uint16_t addr = c.effectiveAddress(field, d.ext, newR);
    c.r.r[field & 7] = newR;
    if (d.op & 0x8000) {
        const Word v = field == kImmediateEa ? d.ext : c.readMem(eaY, addr);
        c.writeMem(ppY, ppAddress(d.op), v);
    } else {
        c.writeMem(eaY, addr, c.readMem(ppY, ppAddress(d.op)));
    }
}

void movepProgram(Impl &c, const Decoded &d) {
    const unsigned field = (d.op >> 8) & 0x3F;
    const bool ppY = d.op & 0x10000;
    std::uint16_t newR = 0;
    const std::uint16_t addr = c.effectiveAddress(field, d.ext, newR);
    c.r.r[field & 7] = newR;
    if (d.op & 0x8000)
        c.writeMem(ppY, ppAddress(d.op), c.readP(addr));
    else
        c.writeP(addr, c.readMem(ppY, ppAddress(d.op)));
}

void movepRegister(Impl &c, const Decoded &d) {
    const bool ppY = d.op & 0x10000;
    const unsigned code = (d.op >> 8) & 0x3F;
    if (d.op & 0x8000)
        c.writeMem(ppY, ppAddress(d.op), c.readReg(code));
    else
        c.writeReg(code, c.readMem(ppY, ppAddress(d.op)));
}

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

// Tcc JJJD: transfer source and destination accumulator.
void transferIf(Impl &c, const Decoded &d) {
    if (!c.condition((d.op >> 12) & 0xF))
        return;
    const unsigned jjjd = (d.op >> 3) & 0xF;
    const bool destB = jjjd & 1;
    std::int64_t v;
    switch (jjjd >> 1) {
    case 0:
        v = destB ? c.r.a : c.r.b;
        break;
    case 4:
        v = Impl::accFrom24(c.r.x0);
        break;
    case 5:
        v = Impl::accFrom24(c.r.y0);
        break;
    case 6:
        v = Impl::accFrom24(c.r.x1);
        break;
    default:
        v = Impl::accFrom24(c.r.y1);
        break;
    }
    c.acc(destB) = v;
    if (d.form == Form::TccR)
        c.r.r[d.op & 7] = c.r.r[(d.op >> 8) & 7];
}

void nop(Impl &, const Decoded &) {}
void divide(Impl &c, const Decoded &d) {
    aluDivide(c, d.op);
}
void normalize(Impl &c, const Decoded &d) {
    aluNormalize(c, d.op);
}
void resetInstruction(Impl &c, const Decoded &) {
    c.resetPeripherals();
}
void stop(Impl &c, const Decoded &) {
    c.stopped = true;
    c.attention = true;
}
void wait(Impl &c, const Decoded &) {
    c.waiting = true;
    c.attention = true;
}
void swi(Impl &c, const Decoded &) {
    c.swiRequest = true;
    c.updateRequests();
}

} // namespace

void execIllegal(Impl &c, const Decoded &) {
    c.illegalRequest = true;
    c.updateRequests();
}

ExecFn parallelHandler(Form form, Word op);

ExecFn execHandler(Form form, Word op) {
    using enum Form;
    if (ExecFn f = parallelHandler(form, op))
        return f;
    switch (form) {
    case Andi:
        return &andi;
    case Ori:
        return &ori;
    case BchgEa:
        return &bitManipulate<BitOp::Change, Operand::Ea>;
    case BchgAa:
        return &bitManipulate<BitOp::Change, Operand::Aa>;
    case BchgPp:
        return &bitManipulate<BitOp::Change, Operand::Pp>;
    case BchgReg:
        return &bitManipulate<BitOp::Change, Operand::Reg>;
    case BclrEa:
        return &bitManipulate<BitOp::Clear, Operand::Ea>;
    case BclrAa:
        return &bitManipulate<BitOp::Clear, Operand::Aa>;
    case BclrPp:
        return &bitManipulate<BitOp::Clear, Operand::Pp>;
    case BclrReg:
        return &bitManipulate<BitOp::Clear, Operand::Reg>;
    case BsetEa:
        return &bitManipulate<BitOp::Set, Operand::Ea>;
    case BsetAa:
        return &bitManipulate<BitOp::Set, Operand::Aa>;
    case BsetPp:
        return &bitManipulate<BitOp::Set, Operand::Pp>;
    case BsetReg:
        return &bitManipulate<BitOp::Set, Operand::Reg>;
    case BtstEa:
        return &bitManipulate<BitOp::Test, Operand::Ea>;
    case BtstAa:
        return &bitManipulate<BitOp::Test, Operand::Aa>;
    case BtstPp:
        return &bitManipulate<BitOp::Test, Operand::Pp>;
    case BtstReg:
        return &bitManipulate<BitOp::Test, Operand::Reg>;
    case Div:
        return &divide;
    case DoEa:
        return &doLoop<Operand::Ea>;
    case DoAa:
        return &doLoop<Operand::Aa>;
    case DoImm:
        return &doLoop<Operand::Imm>;
    case DoReg:
        return &doLoop<Operand::Reg>;
    case Enddo:
        return &enddo;
    case Illegal:
        return &execIllegal;
    case JccAbs:
        return &jccAbs;
    case JccEa:
        return &jccEa;
    case JclrEa:
        return &bitJump<false, false, Operand::Ea>;
    case JclrAa:
        return &bitJump<false, false, Operand::Aa>;
    case JclrPp:
        return &bitJump<false, false, Operand::Pp>;
    case JclrReg:
        return &bitJump<false, false, Operand::Reg>;
    case JmpAbs:
        return &jmpAbs;
    case JmpEa:
        return &jmpEa;
    case JsccAbs:
        return &jsccAbs;
    case JsccEa:
        return &jsccEa;
    case JsclrEa:
        return &bitJump<false, true, Operand::Ea>;
    case JsclrAa:
        return &bitJump<false, true, Operand::Aa>;
    case JsclrPp:
        return &bitJump<false, true, Operand::Pp>;
    case JsclrReg:
        return &bitJump<false, true, Operand::Reg>;
    case JsetEa:
        return &bitJump<true, false, Operand::Ea>;
    case JsetAa:
        return &bitJump<true, false, Operand::Aa>;
    case JsetPp:
        return &bitJump<true, false, Operand::Pp>;
    case JsetReg:
        return &bitJump<true, false, Operand::Reg>;
    case JsrAbs:
        return &jsrAbs;
    case JsrEa:
        return &jsrEa;
    case JssetEa:
        return &bitJump<true, true, Operand::Ea>;
    case JssetAa:
        return &bitJump<true, true, Operand::Aa>;
    case JssetPp:
        return &bitJump<true, true, Operand::Pp>;
    case JssetReg:
        return &bitJump<true, true, Operand::Reg>;
    case Lua:
        return &lua;
    case MovecEa:
        return &movecMemory<false>;
    case MovecAa:
        return &movecMemory<true>;
    case MovecReg:
        return &movecRegister;
    case MovecImm:
        return &movecImmediate;
    case MovemEa:
        return &movem<false>;
    case MovemAa:
        return &movem<true>;
    case MovepMem:
        return &movepMemory;
    case MovepP:
        return &movepProgram;
    case MovepReg:
        return &movepRegister;
    case Nop:
        return &nop;
    case Norm:
        return &normalize;
    case RepEa:
        return &repeat<Operand::Ea>;
    case RepAa:
        return &repeat<Operand::Aa>;
    case RepImm:
        return &repeat<Operand::Imm>;
    case RepReg:
        return &repeat<Operand::Reg>;
    case Reset:
        return &resetInstruction;
    case Rti:
        return &rti;
    case Rts:
        return &rts;
    case Stop:
        return &stop;
    case Swi:
        return &swi;
    case Tcc:
    case TccR:
        return &transferIf;
    case Wait:
        return &wait;
    default:
        return &execIllegal;
    }
}

} // namespace dsp56k
