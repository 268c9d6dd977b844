// The 64K-entry decode table agrees with a plain first-match scan of the opcode patterns.
#include "OpcodeTable.h"

#include <gtest/gtest.h>

#include <random>

namespace dsp56k::test {
namespace {

// Compares decodeForm() with a slow search in which the first matching pattern wins, so the order
// of instructionForms() matters wherever patterns overlap. One test runs both over many words,
// which cannot show an error in the patterns themselves; the other therefore ties decodeForm() to
// fixed words and forms.
Form firstMatch(Word op) {
    for (const auto &f : instructionForms())
        if (f.matches(op))
            return f.form;
    return Form::Unknown;
}

TEST(DecodeTable, AgreesWithAScanOfThePatterns) {
    // every non-parallel word with a low byte from a spread of values, then random words
    for (Word hi = 0; hi < 0x1000; ++hi)
        for (Word lo :
             {0x00u, 0x05u, 0x20u, 0x45u, 0x84u, 0x8Cu, 0xA3u, 0xB8u, 0xC0u, 0xF9u, 0xFFu}) {
            const Word op = (hi << 12 & 0x0FF000) | (hi & 0xF) << 8 | lo;
            ASSERT_EQ(decodeForm(op), firstMatch(op)) << std::hex << op;
        }
    // The seed is fixed and the generator's sequence is set by the standard, so a failing word
    // turns up again in the next run. The mask cuts its 32 bits to a 24-bit word.
    std::mt19937 random(56001);
    for (int i = 0; i < 200000; ++i) {
        const Word op = random() & 0xFFFFFF;
        ASSERT_EQ(decodeForm(op), firstMatch(op)) << std::hex << op;
    }
}

TEST(DecodeTable, KnownWordsDecodeToTheirForms) {
    // Some rows are close neighbours: 0x060A80 and 0x060AA0 differ in bit 5 alone, yet one is
    // DoImm and the other RepImm.
    const struct {
        Word op;
        Form form;
    } rows[] = {
        {0xF098D2, Form::MoveXY},  {0x44D800, Form::MoveXea},  {0x48D900, Form::MoveLea},
        {0x204B00, Form::MoveU},   {0x208E00, Form::MoveR},    {0x44F400, Form::MoveXea},
        {0x109800, Form::MoveXR1}, {0x185C00, Form::MoveRY1},  {0x081800, Form::MoveXR2},
        {0x0AA980, Form::JclrPp},  {0x0ACE65, Form::BsetReg},  {0x084E2B, Form::MovepReg},
        {0x08D96B, Form::MovepP},  {0x060A80, Form::DoImm},    {0x06FF8F, Form::DoImm},
        {0x060AA0, Form::RepImm},  {0x0502BA, Form::MovecImm}, {0x04CEBF, Form::MovecReg},
        {0x07D884, Form::MovemEa}, {0x044811, Form::Lua},      {0x01DB1D, Form::Norm},
        {0x03074B, Form::TccR},    {0x018058, Form::Div},      {0x00FCB8, Form::Andi},
        {0x0003F8, Form::Ori},     {0x0F2123, Form::JsccAbs},  {0x0AF0A8, Form::JccEa},
        {0x000004, Form::Rti},     {0x000087, Form::Stop},     {0x000001, Form::Unknown},
    };
    for (const auto &row : rows)
        EXPECT_EQ(decodeForm(row.op), row.form) << std::hex << row.op;
}

} // namespace
} // namespace dsp56k::test
