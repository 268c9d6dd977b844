// The DSP56001 instruction forms as the manual's bit patterns, and the table-driven decoder.
#pragma once

#include "dsp56k/Bus.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace dsp56k {

// Every instruction form the decoder knows; parallel-move classes first.
enum class Form : std::uint8_t {
    // parallel move classes (bits 7-0 are the data ALU opcode)
    MoveXY,
    MoveLea,
    MoveLaa,
    MoveXea,
    MoveXaa,
    MoveYea,
    MoveYaa,
    MoveNone,
    MoveU,
    MoveR,
    MoveI,
    MoveXR1,
    MoveRY1,
    MoveXR2,
    MoveRY2,
    // non-parallel instructions
    Andi,
    Ori,
    BchgEa,
    BchgAa,
    BchgPp,
    BchgReg,
    BclrEa,
    BclrAa,
    BclrPp,
    BclrReg,
    BsetEa,
    BsetAa,
    BsetPp,
    BsetReg,
    BtstEa,
    BtstAa,
    BtstPp,
    BtstReg,
    Div,
    DoEa,
    DoAa,
    DoImm,
    DoReg,
    Enddo,
    Illegal,
    JccAbs,
    JccEa,
    JclrEa,
    JclrAa,
    JclrPp,
    JclrReg,
    JmpAbs,
    JmpEa,
    JsccAbs,
    JsccEa,
    JsclrEa,
    JsclrAa,
    JsclrPp,
    JsclrReg,
    JsetEa,
    JsetAa,
    JsetPp,
    JsetReg,
    JsrAbs,
    JsrEa,
    JssetEa,
    JssetAa,
    JssetPp,
    JssetReg,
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
    RepEa,
    RepAa,
    RepImm,
    RepReg,
    Reset,
    Rti,
    Rts,
    Stop,
    Swi,
    Tcc,
    TccR,
    Wait,
    Unknown // matches nothing: illegal instruction
};

struct BitPattern {
    std::uint32_t mask = 0;
    std::uint32_t value = 0;
};

// "0000101111DDDDDD0110bbbb" -> mask/value of the fixed bits (bit 23 first).
constexpr BitPattern toBitPattern(std::string_view bits) {
    BitPattern p;
    for (char c : bits) {
        p.mask <<= 1;
        p.value <<= 1;
        if (c == '0' || c == '1') {
            p.mask |= 1;
            p.value |= (c == '1') ? 1 : 0;
        }
    }
    return p;
}

struct FormPattern {
    std::string_view bits; // bit 23 ... bit 0, field letters as in the manual
    std::uint32_t mask;    // the manual's mask/value columns, checked against bits below
    std::uint32_t value;
    Form form;
};

// Order matters: the first matching row wins (the L: class before X:/Y:, U and R before I).
inline constexpr std::array kFormPatterns = {
    FormPattern{"1wmmeeffWrrMMRRRkkkkkkkk", 0x800000, 0x800000, Form::MoveXY},
    FormPattern{"0100L0LLW1MMMRRRkkkkkkkk", 0xF44000, 0x404000, Form::MoveLea},
    FormPattern{"0100L0LLW0aaaaaakkkkkkkk", 0xF44000, 0x400000, Form::MoveLaa},
    FormPattern{"01dd0dddW1MMMRRRkkkkkkkk", 0xC84000, 0x404000, Form::MoveXea},
    FormPattern{"01dd0dddW0aaaaaakkkkkkkk", 0xC84000, 0x400000, Form::MoveXaa},
    FormPattern{"01dd1dddW1MMMRRRkkkkkkkk", 0xC84000, 0x484000, Form::MoveYea},
    FormPattern{"01dd1dddW0aaaaaakkkkkkkk", 0xC84000, 0x480000, Form::MoveYaa},
    FormPattern{"0010000000000000kkkkkkkk", 0xFFFF00, 0x200000, Form::MoveNone},
    FormPattern{"00100000010MMRRRkkkkkkkk", 0xFFE000, 0x204000, Form::MoveU},
    FormPattern{"001000eeeeedddddkkkkkkkk", 0xFC0000, 0x200000, Form::MoveR},
    FormPattern{"001dddddiiiiiiiikkkkkkkk", 0xE00000, 0x200000, Form::MoveI},
    FormPattern{"0001ffdfW0MMMRRRkkkkkkkk", 0xF04000, 0x100000, Form::MoveXR1},
    FormPattern{"0001deffW1MMMRRRkkkkkkkk", 0xF04000, 0x104000, Form::MoveRY1},
    FormPattern{"0000100d00MMMRRRkkkkkkkk", 0xFEC000, 0x080000, Form::MoveXR2},
    FormPattern{"0000100d10MMMRRRkkkkkkkk", 0xFEC000, 0x088000, Form::MoveRY2},

    FormPattern{"00000000iiiiiiii101110EE", 0xFF00FC, 0x0000B8, Form::Andi},
    FormPattern{"00000000iiiiiiii111110EE", 0xFF00FC, 0x0000F8, Form::Ori},
    FormPattern{"0000101101MMMRRR0S0bbbbb", 0xFFC0A0, 0x0B4000, Form::BchgEa},
    FormPattern{"0000101100aaaaaa0S0bbbbb", 0xFFC0A0, 0x0B0000, Form::BchgAa},
    FormPattern{"0000101110pppppp0S0bbbbb", 0xFFC0A0, 0x0B8000, Form::BchgPp},
    FormPattern{"0000101111DDDDDD010bbbbb", 0xFFC0E0, 0x0BC040, Form::BchgReg},
    FormPattern{"0000101001MMMRRR0S0bbbbb", 0xFFC0A0, 0x0A4000, Form::BclrEa},
    FormPattern{"0000101000aaaaaa0S0bbbbb", 0xFFC0A0, 0x0A0000, Form::BclrAa},
    FormPattern{"0000101010pppppp0S0bbbbb", 0xFFC0A0, 0x0A8000, Form::BclrPp},
    FormPattern{"0000101011DDDDDD010bbbbb", 0xFFC0E0, 0x0AC040, Form::BclrReg},
    FormPattern{"0000101001MMMRRR0S1bbbbb", 0xFFC0A0, 0x0A4020, Form::BsetEa},
    FormPattern{"0000101000aaaaaa0S1bbbbb", 0xFFC0A0, 0x0A0020, Form::BsetAa},
    FormPattern{"0000101010pppppp0S1bbbbb", 0xFFC0A0, 0x0A8020, Form::BsetPp},
    FormPattern{"0000101011DDDDDD011bbbbb", 0xFFC0E0, 0x0AC060, Form::BsetReg},
    FormPattern{"0000101101MMMRRR0S1bbbbb", 0xFFC0A0, 0x0B4020, Form::BtstEa},
    FormPattern{"0000101100aaaaaa0S1bbbbb", 0xFFC0A0, 0x0B0020, Form::BtstAa},
    FormPattern{"0000101110pppppp0S1bbbbb", 0xFFC0A0, 0x0B8020, Form::BtstPp},
    FormPattern{"0000101111DDDDDD011bbbbb", 0xFFC0E0, 0x0BC060, Form::BtstReg},
    FormPattern{"000000011000000001JJd000", 0xFFFFC7, 0x018040, Form::Div},
    FormPattern{"0000011001MMMRRR0S000000", 0xFFC0BF, 0x064000, Form::DoEa},
    FormPattern{"0000011000aaaaaa0S000000", 0xFFC0BF, 0x060000, Form::DoAa},
    FormPattern{"00000110iiiiiiii1000hhhh", 0xFF00F0, 0x060080, Form::DoImm},
    FormPattern{"0000011011DDDDDD00000000", 0xFFC0FF, 0x06C000, Form::DoReg},
    FormPattern{"000000000000000010001100", 0xFFFFFF, 0x00008C, Form::Enddo},
    FormPattern{"000000000000000000000101", 0xFFFFFF, 0x000005, Form::Illegal},
    FormPattern{"00001110CCCCaaaaaaaaaaaa", 0xFF0000, 0x0E0000, Form::JccAbs},
    FormPattern{"0000101011MMMRRR1010CCCC", 0xFFC0F0, 0x0AC0A0, Form::JccEa},
    FormPattern{"0000101001MMMRRR1S0bbbbb", 0xFFC0A0, 0x0A4080, Form::JclrEa},
    FormPattern{"0000101000aaaaaa1S0bbbbb", 0xFFC0A0, 0x0A0080, Form::JclrAa},
    FormPattern{"0000101010pppppp1S0bbbbb", 0xFFC0A0, 0x0A8080, Form::JclrPp},
    FormPattern{"0000101011DDDDDD000bbbbb", 0xFFC0E0, 0x0AC000, Form::JclrReg},
    FormPattern{"000011000000aaaaaaaaaaaa", 0xFFF000, 0x0C0000, Form::JmpAbs},
    FormPattern{"0000101011MMMRRR10000000", 0xFFC0FF, 0x0AC080, Form::JmpEa},
    FormPattern{"00001111CCCCaaaaaaaaaaaa", 0xFF0000, 0x0F0000, Form::JsccAbs},
    FormPattern{"0000101111MMMRRR1010CCCC", 0xFFC0F0, 0x0BC0A0, Form::JsccEa},
    FormPattern{"0000101101MMMRRR1S0bbbbb", 0xFFC0A0, 0x0B4080, Form::JsclrEa},
    FormPattern{"0000101100aaaaaa1S0bbbbb", 0xFFC0A0, 0x0B0080, Form::JsclrAa},
    FormPattern{"0000101110pppppp1S0bbbbb", 0xFFC0A0, 0x0B8080, Form::JsclrPp},
    FormPattern{"0000101111DDDDDD000bbbbb", 0xFFC0E0, 0x0BC000, Form::JsclrReg},
    FormPattern{"0000101001MMMRRR1S1bbbbb", 0xFFC0A0, 0x0A40A0, Form::JsetEa},
    FormPattern{"0000101000aaaaaa1S1bbbbb", 0xFFC0A0, 0x0A00A0, Form::JsetAa},
    FormPattern{"0000101010pppppp1S1bbbbb", 0xFFC0A0, 0x0A80A0, Form::JsetPp},
    FormPattern{"0000101011DDDDDD001bbbbb", 0xFFC0E0, 0x0AC020, Form::JsetReg},
    FormPattern{"000011010000aaaaaaaaaaaa", 0xFFF000, 0x0D0000, Form::JsrAbs},
    FormPattern{"0000101111MMMRRR10000000", 0xFFC0FF, 0x0BC080, Form::JsrEa},
    FormPattern{"0000101101MMMRRR1S1bbbbb", 0xFFC0A0, 0x0B40A0, Form::JssetEa},
    FormPattern{"0000101100aaaaaa1S1bbbbb", 0xFFC0A0, 0x0B00A0, Form::JssetAa},
    FormPattern{"0000101110pppppp1S1bbbbb", 0xFFC0A0, 0x0B80A0, Form::JssetPp},
    FormPattern{"0000101111DDDDDD001bbbbb", 0xFFC0E0, 0x0BC020, Form::JssetReg},
    FormPattern{"00000100010MMRRR0001dddd", 0xFFE0F0, 0x044010, Form::Lua},
    FormPattern{"00000101W1MMMRRR0s1ddddd", 0xFF40A0, 0x054020, Form::MovecEa},
    FormPattern{"00000101W0aaaaaa0s1ddddd", 0xFF40A0, 0x050020, Form::MovecAa},
    FormPattern{"00000100W1eeeeee101ddddd", 0xFF40E0, 0x0440A0, Form::MovecReg},
    FormPattern{"00000101iiiiiiii101ddddd", 0xFF00E0, 0x0500A0, Form::MovecImm},
    FormPattern{"00000111W1MMMRRR10dddddd", 0xFF40C0, 0x074080, Form::MovemEa},
    FormPattern{"00000111W0aaaaaa00dddddd", 0xFF40C0, 0x070000, Form::MovemAa},
    FormPattern{"0000100sW1MMMRRR1Spppppp", 0xFE4080, 0x084080, Form::MovepMem},
    FormPattern{"0000100sW1MMMRRR01pppppp", 0xFE40C0, 0x084040, Form::MovepP},
    FormPattern{"0000100sW1dddddd00pppppp", 0xFE40C0, 0x084000, Form::MovepReg},
    FormPattern{"000000000000000000000000", 0xFFFFFF, 0x000000, Form::Nop},
    FormPattern{"0000000111011RRR0001d101", 0xFFF8F7, 0x01D815, Form::Norm},
    FormPattern{"0000011001MMMRRR0S100000", 0xFFC0BF, 0x064020, Form::RepEa},
    FormPattern{"0000011000aaaaaa0S100000", 0xFFC0BF, 0x060020, Form::RepAa},
    FormPattern{"00000110iiiiiiii1010hhhh", 0xFF00F0, 0x0600A0, Form::RepImm},
    FormPattern{"0000011011dddddd00100000", 0xFFC0FF, 0x06C020, Form::RepReg},
    FormPattern{"000000000000000010000100", 0xFFFFFF, 0x000084, Form::Reset},
    FormPattern{"000000000000000000000100", 0xFFFFFF, 0x000004, Form::Rti},
    FormPattern{"000000000000000000001100", 0xFFFFFF, 0x00000C, Form::Rts},
    FormPattern{"000000000000000010000111", 0xFFFFFF, 0x000087, Form::Stop},
    FormPattern{"000000000000000000000110", 0xFFFFFF, 0x000006, Form::Swi},
    FormPattern{"00000010CCCC00000JJJD000", 0xFF0F87, 0x020000, Form::Tcc},
    FormPattern{"00000011CCCC0ttt0JJJDTTT", 0xFF0880, 0x030000, Form::TccR},
    FormPattern{"000000000000000010000110", 0xFFFFFF, 0x000086, Form::Wait},
};

// Every row's bit string must give exactly the manual's mask and value.
consteval bool formPatternsConsistent() {
    for (const auto &f : kFormPatterns) {
        if (f.bits.size() != 24)
            return false;
        const BitPattern p = toBitPattern(f.bits);
        if (p.mask != f.mask || p.value != f.value)
            return false;
    }
    return true;
}
static_assert(formPatternsConsistent(), "an opcode bit string disagrees with its mask/value");
static_assert(toBitPattern("0000101111DDDDDD011bbbbb").mask == 0xFFC0E0);

// The form of an instruction word, through a table indexed by bits 23-8 built once.
Form decodeForm(Word opcode);

} // namespace dsp56k
