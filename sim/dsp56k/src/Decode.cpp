// Turns an instruction word into its pre-decoded form from its row of the instruction table:
// handler, length and time with the effective address's share, and the field checks.
#include "CoreImpl.h"
#include "Handlers.h"

namespace dsp56k {
namespace {

bool eaValid(unsigned mmmrrr, EaRule rule, Word op) {
    if ((mmmrrr >> 3) != 6)
        return true;
    if (rule == EaRule::ByDirection)
        rule = (op & 0x8000) ? EaRule::Any : EaRule::Memory;
    switch (rule) {
    case EaRule::Any:
        return mmmrrr == kAbsoluteEa || mmmrrr == kImmediateEa;
    case EaRule::Memory:
        return mmmrrr == kAbsoluteEa;
    default:
        return false;
    }
}

// Extension word and time of the MMMRRR modes: absolute and immediate add a word, and they and
// the pre-computed (Rn+Nn) and -(Rn) add 2 clocks.
unsigned eaExtraWords(unsigned mmmrrr) {
    return (mmmrrr >> 3) == 6 ? 1 : 0;
}
unsigned eaExtraClocks(unsigned mmmrrr) {
    const unsigned mmm = mmmrrr >> 3;
    return (mmm == 5 || mmm == 6 || mmm == 7) ? 2 : 0;
}

bool moveRegister(unsigned code5) {
    return code5 >= 4; // 00000-00011 are no registers
}
bool controlRegister(unsigned ddddd) {
    return ddddd < 8 || ddddd >= 0x19; // M0-M7, SR, OMR, SP, SSH, SSL, LA, LC
}

bool fieldsValid(FieldCheck check, Word op) {
    switch (check) {
    case FieldCheck::None:
        return true;
    case FieldCheck::MoveReg:
        return moveRegister(((op >> 17) & 0x18) | ((op >> 16) & 7));
    case FieldCheck::MoveRegPair:
        return moveRegister((op >> 13) & 0x1F) && moveRegister((op >> 8) & 0x1F);
    case FieldCheck::MoveImmReg:
        return moveRegister((op >> 16) & 0x1F);
    case FieldCheck::EE:
        return (op & 3) != 3;
    case FieldCheck::Reg6:
        return reg::valid((op >> 8) & 0x3F);
    case FieldCheck::Reg6NotSsh:
        return reg::valid((op >> 8) & 0x3F) && ((op >> 8) & 0x3F) != reg::SSH;
    case FieldCheck::Reg6Low:
        return reg::valid(op & 0x3F);
    case FieldCheck::Control:
        return controlRegister(op & 0x1F);
    case FieldCheck::ControlReg6:
        return controlRegister(op & 0x1F) && reg::valid((op >> 8) & 0x3F);
    case FieldCheck::TransferPair: {
        const unsigned jjjd = (op >> 3) & 0xF;
        return jjjd < 2 || jjjd >= 8;
    }
    }
    return false;
}

} // namespace

Decoded decodeInstruction(Word op, Word ext) {
    Decoded d;
    d.op = op & 0xFFFFFF;
    d.valid = true;
    const InstructionForm *f = findForm(d.op);
    const unsigned ea = (d.op >> 8) & 0x3F;
    bool ok = f && fieldsValid(f->check, d.op);
    if (ok && f->ea != EaRule::None)
        ok = eaValid(ea, f->ea, d.op);
    if (ok && f->parallel) {
        d.alu = aluHandler(static_cast<std::uint8_t>(d.op & 0xFF));
        ok = d.alu != nullptr;
    }
    if (!ok) { // unassigned: the illegal-instruction interrupt, in ILLEGAL's time
        d.form = Form::Unknown;
        d.exec = variantOf<&exec::illegal>(Variant::Chained);
        d.alu = nullptr;
        d.clocks = 8;
        return d;
    }
    d.form = f->form;
    d.words = f->words;
    d.clocks = f->clocks;
    if (f->ea != EaRule::None) {
        d.words = static_cast<std::uint8_t>(d.words + eaExtraWords(ea));
        d.clocks = static_cast<std::uint8_t>(d.clocks + eaExtraClocks(ea));
    }
    d.ext = d.words == 2 ? (ext & 0xFFFFFF) : 0;
    d.exec = handlerFor(*f, d.op, Variant::Chained);
    return d;
}

ExecFn aloneHandler(const Decoded &d) {
    const InstructionForm *row = d.form == Form::Unknown ? nullptr : findForm(d.op);
    return row ? handlerFor(*row, d.op, Variant::Alone) : &exec::illegal;
}

unsigned instructionWords(Word opcode) {
    return decodeInstruction(opcode, 0).words;
}

} // namespace dsp56k
