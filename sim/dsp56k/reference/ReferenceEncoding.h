// The reference model's view of the instruction encodings: the non-parallel instructions of the
// notes' section 5.5 as their mask and value columns, and the parallel-class test of 5.1.
#pragma once

#include <cstdint>

namespace dsp56k::reference {

// The non-parallel instructions of 5.5 with the notes' mask and value columns, in their order.
enum class K {
    Andi,
    Ori,
    Bit,
    // All four bit-tested jumps share this kind. Row::variant then says which bit value jumps and
    // whether the jump also pushes a return address.
    BitJump,
    Div,
    Do,
    Enddo,
    Illegal,
    JccAbs,
    JccEa,
    JmpAbs,
    JmpEa,
    JsccAbs,
    JsccEa,
    JsrAbs,
    JsrEa,
    // Its row has Opnd::None although it computes an address: the mode field here has only two
    // bits, so the instruction decodes it itself.
    Lua,
    MovecEa,
    MovecAa,
    MovecReg,
    MovecImm,
    MovemEa,
    MovemAa,
    MovepMem,
    MovepP,
    MovepReg,
    Nop,
    Norm,
    Rep,
    Reset,
    Rti,
    Rts,
    Stop,
    Swi,
    Tcc,
    // The form that also copies one address register to another when the condition holds; the
    // accumulator part is the same as in Tcc.
    TccR,
    Wait
};
// Says how the common operand of a row is found before the instruction runs: Ea by the six mode
// and register bits, Aa as a short address 0 to 63, Pp as 0xFFC0 plus those six bits, Reg as a
// register code, Imm from the word itself. None leaves the fields to the instruction.
enum class Opnd { None, Ea, Aa, Pp, Reg, Imm };
// A word belongs to the row when its bits under mask equal value; the bits outside mask are the
// instruction's fields. For 0x060A83 the mask 0xFF00F0 leaves 0x060080, which is DO with an
// immediate count.
struct Row {
    std::uint32_t mask, value;
    K kind;
    Opnd operand;
    // In bit jumps the low bit is the bit value that jumps and the next bit makes it a call. Rows
    // of other kinds hold 0.
    int variant; // bit ops: 0 chg 1 clr 2 set 3 tst; bit jumps: 0 jclr 1 jset 2 jsclr 3 jsset
};
inline constexpr Row kRows[] = {
    {0xFF00FC, 0x0000B8, K::Andi, Opnd::None, 0},
    {0xFF00FC, 0x0000F8, K::Ori, Opnd::None, 0},
    {0xFFC0A0, 0x0B4000, K::Bit, Opnd::Ea, 0},
    {0xFFC0A0, 0x0B0000, K::Bit, Opnd::Aa, 0},
    {0xFFC0A0, 0x0B8000, K::Bit, Opnd::Pp, 0},
    {0xFFC0E0, 0x0BC040, K::Bit, Opnd::Reg, 0},
    {0xFFC0A0, 0x0A4000, K::Bit, Opnd::Ea, 1},
    {0xFFC0A0, 0x0A0000, K::Bit, Opnd::Aa, 1},
    {0xFFC0A0, 0x0A8000, K::Bit, Opnd::Pp, 1},
    {0xFFC0E0, 0x0AC040, K::Bit, Opnd::Reg, 1},
    {0xFFC0A0, 0x0A4020, K::Bit, Opnd::Ea, 2},
    {0xFFC0A0, 0x0A0020, K::Bit, Opnd::Aa, 2},
    {0xFFC0A0, 0x0A8020, K::Bit, Opnd::Pp, 2},
    {0xFFC0E0, 0x0AC060, K::Bit, Opnd::Reg, 2},
    {0xFFC0A0, 0x0B4020, K::Bit, Opnd::Ea, 3},
    {0xFFC0A0, 0x0B0020, K::Bit, Opnd::Aa, 3},
    {0xFFC0A0, 0x0B8020, K::Bit, Opnd::Pp, 3},
    {0xFFC0E0, 0x0BC060, K::Bit, Opnd::Reg, 3},
    {0xFFFFC7, 0x018040, K::Div, Opnd::None, 0},
    {0xFFC0BF, 0x064000, K::Do, Opnd::Ea, 0},
    {0xFFC0BF, 0x060000, K::Do, Opnd::Aa, 0},
    {0xFF00F0, 0x060080, K::Do, Opnd::Imm, 0},
    {0xFFC0FF, 0x06C000, K::Do, Opnd::Reg, 0},
    {0xFFFFFF, 0x00008C, K::Enddo, Opnd::None, 0},
    {0xFFFFFF, 0x000005, K::Illegal, Opnd::None, 0},
    {0xFF0000, 0x0E0000, K::JccAbs, Opnd::None, 0},
    {0xFFC0F0, 0x0AC0A0, K::JccEa, Opnd::Ea, 0},
    {0xFFC0A0, 0x0A4080, K::BitJump, Opnd::Ea, 0},
    {0xFFC0A0, 0x0A0080, K::BitJump, Opnd::Aa, 0},
    {0xFFC0A0, 0x0A8080, K::BitJump, Opnd::Pp, 0},
    {0xFFC0E0, 0x0AC000, K::BitJump, Opnd::Reg, 0},
    {0xFFF000, 0x0C0000, K::JmpAbs, Opnd::None, 0},
    {0xFFC0FF, 0x0AC080, K::JmpEa, Opnd::Ea, 0},
    {0xFF0000, 0x0F0000, K::JsccAbs, Opnd::None, 0},
    {0xFFC0F0, 0x0BC0A0, K::JsccEa, Opnd::Ea, 0},
    {0xFFC0A0, 0x0B4080, K::BitJump, Opnd::Ea, 2},
    {0xFFC0A0, 0x0B0080, K::BitJump, Opnd::Aa, 2},
    {0xFFC0A0, 0x0B8080, K::BitJump, Opnd::Pp, 2},
    {0xFFC0E0, 0x0BC000, K::BitJump, Opnd::Reg, 2},
    {0xFFC0A0, 0x0A40A0, K::BitJump, Opnd::Ea, 1},
    {0xFFC0A0, 0x0A00A0, K::BitJump, Opnd::Aa, 1},
    {0xFFC0A0, 0x0A80A0, K::BitJump, Opnd::Pp, 1},
    {0xFFC0E0, 0x0AC020, K::BitJump, Opnd::Reg, 1},
    {0xFFF000, 0x0D0000, K::JsrAbs, Opnd::None, 0},
    {0xFFC0FF, 0x0BC080, K::JsrEa, Opnd::Ea, 0},
    {0xFFC0A0, 0x0B40A0, K::BitJump, Opnd::Ea, 3},
    {0xFFC0A0, 0x0B00A0, K::BitJump, Opnd::Aa, 3},
    {0xFFC0A0, 0x0B80A0, K::BitJump, Opnd::Pp, 3},
    {0xFFC0E0, 0x0BC020, K::BitJump, Opnd::Reg, 3},
    {0xFFE0F0, 0x044010, K::Lua, Opnd::None, 0},
    {0xFF40A0, 0x054020, K::MovecEa, Opnd::Ea, 0},
    {0xFF40A0, 0x050020, K::MovecAa, Opnd::Aa, 0},
    {0xFF40E0, 0x0440A0, K::MovecReg, Opnd::Reg, 0},
    {0xFF00E0, 0x0500A0, K::MovecImm, Opnd::Imm, 0},
    {0xFF40C0, 0x074080, K::MovemEa, Opnd::Ea, 0},
    {0xFF40C0, 0x070000, K::MovemAa, Opnd::Aa, 0},
    {0xFE4080, 0x084080, K::MovepMem, Opnd::Ea, 0},
    {0xFE40C0, 0x084040, K::MovepP, Opnd::Ea, 0},
    {0xFE40C0, 0x084000, K::MovepReg, Opnd::Reg, 0},
    {0xFFFFFF, 0x000000, K::Nop, Opnd::None, 0},
    {0xFFF8F7, 0x01D815, K::Norm, Opnd::None, 0},
    {0xFFC0BF, 0x064020, K::Rep, Opnd::Ea, 0},
    {0xFFC0BF, 0x060020, K::Rep, Opnd::Aa, 0},
    {0xFF00F0, 0x0600A0, K::Rep, Opnd::Imm, 0},
    {0xFFC0FF, 0x06C020, K::Rep, Opnd::Reg, 0},
    {0xFFFFFF, 0x000084, K::Reset, Opnd::None, 0},
    {0xFFFFFF, 0x000004, K::Rti, Opnd::None, 0},
    {0xFFFFFF, 0x00000C, K::Rts, Opnd::None, 0},
    {0xFFFFFF, 0x000087, K::Stop, Opnd::None, 0},
    {0xFFFFFF, 0x000006, K::Swi, Opnd::None, 0},
    {0xFF0F87, 0x020000, K::Tcc, Opnd::None, 0},
    {0xFF0880, 0x030000, K::TccR, Opnd::None, 0},
    {0xFFFFFF, 0x000086, K::Wait, Opnd::None, 0},
};

// Expects a 24-bit word, since the masks ignore anything above bit 23. The scan stops at the first
// match, so a new row that overlaps an older one is hidden by it or hides it, depending on its
// place.
inline const Row *findRow(std::uint32_t op) {
    for (const Row &r : kRows)
        if ((op & r.mask) == r.value)
            return &r;
    // Callers that dereference the result must have ruled this case out first.
    return nullptr;
}

// Needs op already cut to 24 bits: the shifts below compare whole leading fields, and a stray
// higher bit would make them fail.
inline bool isParallel(std::uint32_t op) { // 5.1
    if (op & 0x800000)
        return true;
    if ((op >> 22) == 1 || (op >> 21) == 1 || (op >> 20) == 1)
        return true;
    // Bit 14 splits this group: 0x080000 is a parallel move, while 0x084000 is a MOVEP and is
    // looked up in kRows.
    return (op >> 17) == 4 && !(op & 0x4000);
}

} // namespace dsp56k::reference
