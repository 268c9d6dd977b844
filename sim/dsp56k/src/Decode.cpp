// Turns an instruction word into its pre-decoded form: handler, length, time and field checks.
#include "CoreImpl.h"

namespace dsp56k {
namespace {

constexpr unsigned kAbsoluteEa = 0x30, kImmediateEa = 0x34;

enum class EaUse {
    Read,        // every mode, immediate included
    ReadWrite,   // every mode but immediate
    NoExtension, // register-indirect modes only (the extension word holds something else)
};

bool eaValid(unsigned mmmrrr, EaUse use) {
    if ((mmmrrr >> 3) != 6)
        return true;
    if (use == EaUse::NoExtension)
        return false;
    return mmmrrr == kAbsoluteEa || (mmmrrr == kImmediateEa && use == EaUse::Read);
}
bool eaHasExtension(unsigned mmmrrr) {
    return (mmmrrr >> 3) == 6;
}
// +2 clocks for an extension word or the pre-computed (Rn+Nn) and -(Rn) modes
unsigned eaClocks(unsigned mmmrrr) {
    const unsigned mmm = mmmrrr >> 3;
    return (mmm == 5 || mmm == 6 || mmm == 7) ? 2 : 0;
}
bool controlRegister(unsigned ddddd) {
    return ddddd < 8 || ddddd >= 0x19;
}
bool moveRegister(unsigned code5) {
    return code5 >= 4;
}

struct Shape {
    bool valid = true;
    std::uint8_t words = 1;
    std::uint8_t clocks = 2;
};

Shape withEa(unsigned mmmrrr, EaUse use, unsigned baseClocks, bool twoWordsAnyway = false) {
    Shape s;
    s.valid = eaValid(mmmrrr, use);
    s.words = (twoWordsAnyway || eaHasExtension(mmmrrr)) ? 2 : 1;
    s.clocks = static_cast<std::uint8_t>(baseClocks + eaClocks(mmmrrr));
    return s;
}

Shape fixed(unsigned words, unsigned clocks, bool valid = true) {
    return Shape{valid, static_cast<std::uint8_t>(words), static_cast<std::uint8_t>(clocks)};
}

Shape shapeOf(Form form, Word op) {
    using enum Form;
    const unsigned ea = (op >> 8) & 0x3F;
    const bool write = op & 0x8000; // W: into the register / peripheral
    switch (form) {
    case MoveXY:
        return fixed(1, 2);
    case MoveXea:
    case MoveYea: {
        const unsigned code = ((op >> 17) & 0x18) | ((op >> 16) & 7);
        Shape s = withEa(ea, write ? EaUse::Read : EaUse::ReadWrite, 2);
        s.valid = s.valid && moveRegister(code);
        return s;
    }
    case MoveXaa:
    case MoveYaa:
        return fixed(1, 2, moveRegister(((op >> 17) & 0x18) | ((op >> 16) & 7)));
    case MoveLea:
        return withEa(ea, EaUse::ReadWrite, 2);
    case MoveLaa:
    case MoveNone:
    case MoveU:
        return fixed(1, 2);
    case MoveR:
        return fixed(1, 2, moveRegister((op >> 13) & 0x1F) && moveRegister((op >> 8) & 0x1F));
    case MoveI:
        return fixed(1, 2, moveRegister((op >> 16) & 0x1F));
    case MoveXR1:
    case MoveRY1:
        return withEa(ea, write ? EaUse::Read : EaUse::ReadWrite, 2);
    case MoveXR2:
    case MoveRY2:
        return withEa(ea, EaUse::ReadWrite, 2);
    case Andi:
    case Ori:
        return fixed(1, 2, (op & 3) != 3);
    case BchgEa:
    case BclrEa:
    case BsetEa:
    case BtstEa:
        return withEa(ea, EaUse::ReadWrite, 4);
    case BchgAa:
    case BclrAa:
    case BsetAa:
    case BtstAa:
    case BchgPp:
    case BclrPp:
    case BsetPp:
    case BtstPp:
        return fixed(1, 4);
    case BchgReg:
    case BclrReg:
    case BsetReg:
    case BtstReg:
        return fixed(1, 4, reg::valid(ea));
    case Div:
    case Norm:
    case Nop:
    case Enddo:
        return fixed(1, 2);
    case Tcc:
    case TccR: {
        const unsigned jjjd = (op >> 3) & 0xF;
        return fixed(1, 2, jjjd < 2 || jjjd >= 8);
    }
    case DoEa:
        return withEa(ea, EaUse::NoExtension, 6, true);
    case DoAa:
    case DoImm:
        return fixed(2, 6);
    case DoReg:
        return fixed(2, 6, reg::valid(ea) && ea != reg::SSH);
    case RepEa:
        return withEa(ea, EaUse::NoExtension, 4);
    case RepAa:
    case RepImm:
        return fixed(1, 4);
    case RepReg:
        return fixed(1, 4, reg::valid(ea));
    case JccAbs:
    case JmpAbs:
    case JsccAbs:
    case JsrAbs:
        return fixed(1, 4);
    case JccEa:
    case JmpEa:
    case JsccEa:
    case JsrEa:
        return withEa(ea, EaUse::ReadWrite, 4);
    case JclrEa:
    case JsetEa:
    case JsclrEa:
    case JssetEa:
        return withEa(ea, EaUse::NoExtension, 6, true);
    case JclrAa:
    case JsetAa:
    case JsclrAa:
    case JssetAa:
    case JclrPp:
    case JsetPp:
    case JsclrPp:
    case JssetPp:
        return fixed(2, 6);
    case JclrReg:
    case JsetReg:
    case JsclrReg:
    case JssetReg:
        return fixed(2, 6, reg::valid(ea));
    case Lua:
        return fixed(1, 4);
    case MovecEa: {
        Shape s = withEa(ea, write ? EaUse::Read : EaUse::ReadWrite, 2);
        s.valid = s.valid && controlRegister(op & 0x1F);
        return s;
    }
    case MovecAa:
    case MovecImm:
        return fixed(1, 2, controlRegister(op & 0x1F));
    case MovecReg:
        return fixed(1, 2, controlRegister(op & 0x1F) && reg::valid(ea));
    case MovemEa: {
        Shape s = withEa(ea, EaUse::ReadWrite, 6);
        s.valid = s.valid && reg::valid(op & 0x3F);
        return s;
    }
    case MovemAa:
        return fixed(1, 6, reg::valid(op & 0x3F));
    case MovepMem:
        return withEa(ea, write ? EaUse::Read : EaUse::ReadWrite, 4);
    case MovepP:
        return withEa(ea, EaUse::ReadWrite, 6);
    case MovepReg:
        return fixed(1, 4, reg::valid(ea));
    case Rti:
    case Rts:
    case Reset:
        return fixed(1, 4);
    case Swi:
    case Illegal:
        return fixed(1, 8);
    case Stop:
    case Wait:
        return fixed(1, 2);
    case Unknown:
    default:
        return fixed(1, 8, false);
    }
}

bool parallel(Form f) {
    return f <= Form::MoveRY2;
}

} // namespace

Decoded decodeInstruction(Word op, Word ext) {
    Decoded d;
    d.op = op & 0xFFFFFF;
    d.form = decodeForm(d.op);
    const Shape s = shapeOf(d.form, d.op);
    d.words = s.words;
    d.ext = s.words == 2 ? (ext & 0xFFFFFF) : 0;
    d.clocks = s.clocks;
    d.valid = true;
    bool ok = s.valid;
    if (ok && parallel(d.form)) {
        d.alu = aluHandler(static_cast<std::uint8_t>(d.op & 0xFF));
        ok = d.alu != nullptr;
    }
    if (!ok) {
        d.form = Form::Unknown;
        d.exec = &execIllegal;
        d.words = 1;
        d.ext = 0;
        d.clocks = 8;
        return d;
    }
    d.exec = execHandler(d.form, d.op);
    return d;
}

unsigned instructionWords(Word opcode) {
    return decodeInstruction(opcode, 0).words;
}

} // namespace dsp56k
