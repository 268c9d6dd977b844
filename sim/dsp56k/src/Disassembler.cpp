// Disassembler: a56 syntax for every decoded form (used by the tests and the trace option).
#include "CoreImpl.h"

#include <cstdio>
#include <string>

namespace dsp56k {
namespace {

constexpr const char *kReg6[64] = {
    "?",  "?",  "?",  "?",  "x0", "x1", "y0",  "y1", "a0",  "b0",  "a2", "b2", "a1",
    "b1", "a",  "b",  "r0", "r1", "r2", "r3",  "r4", "r5",  "r6",  "r7", "n0", "n1",
    "n2", "n3", "n4", "n5", "n6", "n7", "m0",  "m1", "m2",  "m3",  "m4", "m5", "m6",
    "m7", "?",  "?",  "?",  "?",  "?",  "?",   "?",  "?",   "?",   "?",  "?",  "?",
    "?",  "?",  "?",  "?",  "?",  "sr", "omr", "sp", "ssh", "ssl", "la", "lc"};
constexpr const char *kCond[16] = {"cc", "ge", "ne", "pl", "nn", "ec", "lc", "gt",
                                   "cs", "lt", "eq", "mi", "nr", "es", "ls", "le"};
constexpr const char *kLReg[8] = {"a10", "b10", "x", "y", "a", "b", "ab", "ba"};
constexpr const char *kXyX[4] = {"x0", "x1", "a", "b"};
constexpr const char *kXyY[4] = {"y0", "y1", "a", "b"};
constexpr const char *kMulPair[8] = {"x0,x0", "y0,y0", "x1,x0", "y1,y0",
                                     "x0,y1", "y0,x0", "x1,y0", "y1,x1"};

std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%x", v);
    return buf;
}

std::string rn(const char *kind, unsigned n) {
    return std::string(kind) + std::to_string(n);
}

// MMMRRR effective address; long = the extension word.
std::string ea(unsigned mmmrrr, Word ext, bool longImmediateMarker = false) {
    const unsigned n = mmmrrr & 7;
    const std::string r = rn("r", n), nn = rn("n", n);
    switch (mmmrrr >> 3) {
    case 0:
        return "(" + r + ")-" + nn;
    case 1:
        return "(" + r + ")+" + nn;
    case 2:
        return "(" + r + ")-";
    case 3:
        return "(" + r + ")+";
    case 4:
        return "(" + r + ")";
    case 5:
        return "(" + r + "+" + nn + ")";
    case 7:
        return "-(" + r + ")";
    default:
        if (n == 4)
            return (longImmediateMarker ? "#>" : "#") + hex(ext);
        return hex(ext);
    }
}

std::string space(bool y) {
    return y ? "y:" : "x:";
}
// Memory operand "x:ea" or the immediate "#>value" on its own.
std::string memOperand(bool y, unsigned mmmrrr, Word ext, bool marker = true) {
    if (mmmrrr == 0x34)
        return ea(mmmrrr, ext, marker);
    return space(y) + ea(mmmrrr, ext);
}
std::string postUpdate(unsigned mm, unsigned n) {
    static constexpr unsigned kMmToMmm[4] = {4, 1, 2, 3}; // XY: (Rn) (Rn)+Nn (Rn)- (Rn)+
    return ea(kMmToMmm[mm & 3] << 3 | n, 0);
}

std::string aluText(unsigned byte) {
    const bool b = byte & 0x08;
    const std::string d = b ? "b" : "a", other = b ? "a" : "b";
    if (byte & 0x80) {
        static constexpr const char *kOps[4] = {"mpy", "mpyr", "mac", "macr"};
        return std::string(kOps[byte & 3]) + " " + ((byte & 4) ? "-" : "") +
               kMulPair[(byte >> 4) & 7] + "," + d;
    }
    const unsigned jjj = (byte >> 4) & 7, kkk = byte & 7;
    if (jjj >= 4) {
        static constexpr const char *kOps[8] = {"add", "tfr", "or",  "eor",
                                                "sub", "cmp", "and", "cmpm"};
        static constexpr const char *kSrc[4] = {"x0", "y0", "x1", "y1"};
        return std::string(kOps[kkk]) + " " + kSrc[jjj - 4] + "," + d;
    }
    if (jjj >= 2) {
        const bool y = jjj == 3;
        const std::string s = y ? "y" : "x";
        switch (kkk) {
        case 0:
            return "add " + s + "," + d;
        case 1:
            return "adc " + s + "," + d;
        case 2:
            return (y ? "asl " : "asr ") + d;
        case 3:
            return (y ? "lsl " : "lsr ") + d;
        case 4:
            return "sub " + s + "," + d;
        case 5:
            return "sbc " + s + "," + d;
        case 6:
            return (y ? "neg " : "abs ") + d;
        default:
            return (y ? "rol " : "ror ") + d;
        }
    }
    if (jjj == 0) {
        static constexpr const char *kOps[8] = {"",  "tfr", "addr", "tst",
                                                "?", "cmp", "subr", "cmpm"};
        if (kkk == 0)
            return "";
        if (kkk == 3)
            return "tst " + d;
        return std::string(kOps[kkk]) + " " + other + "," + d;
    }
    static constexpr const char *kOps[8] = {"add", "rnd", "addl", "clr", "sub", "?", "subl", "not"};
    if (kkk == 1 || kkk == 3 || kkk == 7)
        return std::string(kOps[kkk]) + " " + d;
    return std::string(kOps[kkk]) + " " + other + "," + d;
}

std::string moveText(Form form, Word op, Word ext) {
    const unsigned field = (op >> 8) & 0x3F;
    const bool w = op & 0x8000;
    switch (form) {
    case Form::MoveXY: {
        const unsigned xn = (op >> 8) & 7, yn = ((op >> 13) & 3) | ((xn & 4) ? 0 : 4);
        const std::string xm = "x:" + postUpdate(op >> 11, xn),
                          ym = "y:" + postUpdate(op >> 20, yn);
        const std::string xr = kXyX[(op >> 18) & 3], yr = kXyY[(op >> 16) & 3];
        return (w ? xm + "," + xr : xr + "," + xm) + " " +
               ((op & 0x400000) ? ym + "," + yr : yr + "," + ym);
    }
    case Form::MoveXea:
    case Form::MoveYea:
    case Form::MoveXaa:
    case Form::MoveYaa: {
        const std::string r = kReg6[((op >> 17) & 0x18) | ((op >> 16) & 7)];
        const bool y = op & 0x80000;
        const std::string m = (form == Form::MoveXaa || form == Form::MoveYaa)
                                  ? space(y) + "<" + hex(field)
                                  : memOperand(y, field, ext);
        return w ? m + "," + r : r + "," + m;
    }
    case Form::MoveLea:
    case Form::MoveLaa: {
        const std::string r = kLReg[((op >> 17) & 4) | ((op >> 16) & 3)];
        const std::string m = "l:" + (form == Form::MoveLaa ? "<" + hex(field) : ea(field, ext));
        return w ? m + "," + r : r + "," + m;
    }
    case Form::MoveNone:
        return "";
    case Form::MoveU:
        return postUpdate(op >> 11, (op >> 8) & 7);
    case Form::MoveR:
        return std::string(kReg6[(op >> 13) & 0x1F]) + "," + kReg6[(op >> 8) & 0x1F];
    case Form::MoveI:
        return "#" + hex((op >> 8) & 0xFF) + "," + kReg6[(op >> 16) & 0x1F];
    case Form::MoveXR1: {
        const std::string r = kXyX[(op >> 18) & 3];
        const std::string m = memOperand(false, field, ext);
        return (w ? m + "," + r : r + "," + m) + " " + ((op & 0x20000) ? "b," : "a,") +
               ((op & 0x10000) ? "y1" : "y0");
    }
    case Form::MoveRY1: {
        const std::string r = kXyY[(op >> 16) & 3];
        const std::string m = memOperand(true, field, ext);
        return std::string((op & 0x80000) ? "b," : "a,") + ((op & 0x40000) ? "x1" : "x0") + " " +
               (w ? m + "," + r : r + "," + m);
    }
    case Form::MoveXR2: {
        const std::string d = (op & 0x10000) ? "b" : "a";
        return d + ",x:" + ea(field, ext) + " x0," + d;
    }
    default: { // MoveRY2
        const std::string d = (op & 0x10000) ? "b" : "a";
        return "y0," + d + " " + d + ",y:" + ea(field, ext);
    }
    }
}

std::string bitOperandText(Form form, Word op, Word ext, int kind) {
    const unsigned field = (op >> 8) & 0x3F;
    const bool y = op & 0x40;
    switch (kind) {
    case 0:
        return space(y) + ea(field, ext);
    case 1:
        return space(y) + "<" + hex(field);
    case 2:
        return space(y) + "<<" + hex(0xFFC0 | field);
    default:
        (void)form;
        return kReg6[field];
    }
}

std::string nonParallel(Form form, Word op, Word ext) {
    using enum Form;
    const unsigned field = (op >> 8) & 0x3F;
    const std::string bitNo = "#" + std::to_string(op & 0x1F);
    const auto formIndex = static_cast<unsigned>(form);
    // bit instructions: four operand kinds in a row (ea, aa, pp, register)
    struct Family {
        Form first;
        const char *name;
        bool jump;
    };
    static constexpr Family kFamilies[] = {
        {BchgEa, "bchg", false}, {BclrEa, "bclr", false},  {BsetEa, "bset", false},
        {BtstEa, "btst", false}, {JclrEa, "jclr", true},   {JsclrEa, "jsclr", true},
        {JsetEa, "jset", true},  {JssetEa, "jsset", true},
    };
    for (const Family &f : kFamilies) {
        const unsigned first = static_cast<unsigned>(f.first);
        if (formIndex >= first && formIndex < first + 4) {
            std::string s = std::string(f.name) + " " + bitNo + "," +
                            bitOperandText(form, op, ext, static_cast<int>(formIndex - first));
            if (f.jump)
                s += "," + hex(ext);
            return s;
        }
    }
    static constexpr const char *kEE[4] = {"mr", "ccr", "omr", "?"};
    const std::string ctrl = kReg6[0x20 | (op & 0x1F)];
    switch (form) {
    case Andi:
    case Ori:
        return std::string(form == Andi ? "andi #" : "ori #") + hex((op >> 8) & 0xFF).substr(0) +
               "," + kEE[op & 3];
    case Div: {
        static constexpr const char *kJJ[4] = {"x0", "y0", "x1", "y1"};
        return std::string("div ") + kJJ[(op >> 4) & 3] + "," + ((op & 8) ? "b" : "a");
    }
    case DoEa:
        return "do " + space(op & 0x40) + ea(field, 0) + "," + hex(ext + 1);
    case DoAa:
        return "do " + space(op & 0x40) + "<" + hex(field) + "," + hex(ext + 1);
    case DoImm:
        return "do #" + hex(((op & 0xF) << 8) | ((op >> 8) & 0xFF)) + "," + hex(ext + 1);
    case DoReg:
        return std::string("do ") + kReg6[field] + "," + hex(ext + 1);
    case RepEa:
        return "rep " + space(op & 0x40) + ea(field, ext);
    case RepAa:
        return "rep " + space(op & 0x40) + "<" + hex(field);
    case RepImm:
        return "rep #" + hex(((op & 0xF) << 8) | ((op >> 8) & 0xFF));
    case RepReg:
        return std::string("rep ") + kReg6[field];
    case Enddo:
        return "enddo";
    case Illegal:
        return "illegal";
    case JccAbs:
        return std::string("j") + kCond[(op >> 12) & 0xF] + " <" + hex(op & 0xFFF);
    case JccEa:
        return std::string("j") + kCond[op & 0xF] + " " + ea(field, ext);
    case JmpAbs:
        return "jmp <" + hex(op & 0xFFF);
    case JmpEa:
        return "jmp " + ea(field, ext);
    case JsccAbs:
        return std::string("js") + kCond[(op >> 12) & 0xF] + " <" + hex(op & 0xFFF);
    case JsccEa:
        return std::string("js") + kCond[op & 0xF] + " " + ea(field, ext);
    case JsrAbs:
        return "jsr <" + hex(op & 0xFFF);
    case JsrEa:
        return "jsr " + ea(field, ext);
    case Lua:
        return "lua " + ea(((op >> 11) & 3) << 3 | ((op >> 8) & 7), 0) + "," +
               rn((op & 8) ? "n" : "r", op & 7);
    case MovecEa: {
        const std::string m = memOperand(op & 0x40, field, ext, false);
        return "movec " + ((op & 0x8000) ? m + "," + ctrl : ctrl + "," + m);
    }
    case MovecAa: {
        const std::string m = space(op & 0x40) + "<" + hex(field);
        return "movec " + ((op & 0x8000) ? m + "," + ctrl : ctrl + "," + m);
    }
    case MovecReg:
        return "movec " +
               ((op & 0x8000) ? std::string(kReg6[field]) + "," + ctrl : ctrl + "," + kReg6[field]);
    case MovecImm:
        return "movec #" + hex((op >> 8) & 0xFF) + "," + ctrl;
    case MovemEa:
    case MovemAa: {
        const std::string m = "p:" + (form == MovemAa ? "<" + hex(field) : ea(field, ext));
        const std::string r = kReg6[op & 0x3F];
        return "movem " + ((op & 0x8000) ? m + "," + r : r + "," + m);
    }
    case MovepMem:
    case MovepP:
    case MovepReg: {
        const std::string pp = space(op & 0x10000) + "<<" + hex(0xFFC0 | (op & 0x3F));
        std::string other;
        if (form == MovepMem)
            other = memOperand(op & 0x40, field, ext, false);
        else if (form == MovepP)
            other = "p:" + ea(field, ext);
        else
            other = kReg6[field];
        return "movep " + ((op & 0x8000) ? other + "," + pp : pp + "," + other);
    }
    case Nop:
        return "nop";
    case Norm:
        return "norm " + rn("r", (op >> 8) & 7) + "," + ((op & 8) ? "b" : "a");
    case Reset:
        return "reset";
    case Rti:
        return "rti";
    case Rts:
        return "rts";
    case Stop:
        return "stop";
    case Swi:
        return "swi";
    case Wait:
        return "wait";
    case Tcc:
    case TccR: {
        static constexpr const char *kSrc[8] = {"?", "?", "?", "?", "x0", "y0", "x1", "y1"};
        const unsigned jjjd = (op >> 3) & 0xF;
        const bool b = jjjd & 1;
        const std::string s = (jjjd >> 1) == 0 ? (b ? "a" : "b") : kSrc[jjjd >> 1];
        std::string t =
            std::string("t") + kCond[(op >> 12) & 0xF] + " " + s + "," + (b ? "b" : "a");
        if (form == TccR)
            t += " " + rn("r", (op >> 8) & 7) + "," + rn("r", op & 7);
        return t;
    }
    default:
        return "dc " + hex(op);
    }
}

} // namespace

std::string disassemble(Word opcode, Word extension) {
    const Decoded d = decodeInstruction(opcode, extension);
    if (d.form == Form::Unknown)
        return "dc " + hex(opcode & 0xFFFFFF);
    if (d.form > Form::MoveRY2)
        return nonParallel(d.form, d.op, d.ext);
    const std::string alu = aluText(d.op & 0xFF);
    const std::string move = moveText(d.form, d.op, d.ext);
    if (alu.empty())
        return move.empty() ? "move" : "move " + move;
    return move.empty() ? alu : alu + " " + move;
}

} // namespace dsp56k
