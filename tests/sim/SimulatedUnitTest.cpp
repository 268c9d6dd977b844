// The simulated camera at the port level: the card's window on the ISA bus, the
// auto-address search and programming as the configuration program does them, and the
// state handed to the state file.
#include "SimulatedUnit.h"

#include <gtest/gtest.h>

namespace {

using namespace sim;

// Drives a simulated unit through its port calls and compares the bus's answers with the card
// states handed to the callback. MakeUnit builds the unit with a callback that appends to the
// test's Recorder. The callback holds a reference, so the Recorder must outlive the unit; the
// tests declare it first for that reason. FindAutoAddressedCard and ChangeCardAddress play the
// host, and a programmed address shows on the bus after PowerCycle.
struct Recorder {
    std::vector<CardState> states;
};

std::unique_ptr<SimulatedUnit> MakeUnit(CardState card, Recorder &recorder) {
    UnitOptions options;
    options.geometry = CcdGeometry{16, 8, 2, 2};
    options.scene = MakeScene("ramp", options.geometry, 1);
    options.timeFactor = 0;
    options.card = card;
    options.cardStateChanged = [&recorder](const CardState &s) { recorder.states.push_back(s); };
    return std::make_unique<SimulatedUnit>(std::move(options));
}

// The configuration program's search: the lowest base whose sixteen ports show the signature.
uint16_t FindAutoAddressedCard(platform::PortIO &ports) {
    // Steps through 32 bases, as many as the five-bit address code can name. Zero is not one of
    // them, so it can stand for "not found".
    for (uint16_t base = 0x200; base <= 0x3F0; base += 0x10) {
        ports.ReadByte(base);
        bool signature = true;
        for (uint16_t offset = 0; offset < 16 && signature; ++offset) {
            const uint8_t value = ports.ReadByte(base + offset);
            signature = value == 0x5A || value == 0xA5;
        }
        if (signature) {
            return base;
        }
    }
    return 0;
}

void ChangeCardAddress(platform::PortIO &ports, uint16_t base, uint16_t address) {
    ports.WriteByte(base + 3, 0x10);
    // The mask drops the 0x200 bit: 0x340 gives 0x34, then 0x14, sent lowest bit first as 0, 0, 1,
    // 0, 1.
    const uint16_t code = (address >> 4) & 0x1F;
    for (int bit = 0; bit < 5; ++bit) {
        ports.WriteByte(base + 7, (code >> bit) & 1);
    }
    // These three bits bring the sequence to eight.
    for (uint8_t trailer : {1, 0, 0}) {
        ports.WriteByte(base + 7, trailer);
    }
    ports.WriteByte(base + 3, 0);
}

TEST(SimulatedUnitTest, OnlyTheCardsWindowAnswersOnTheBus) {
    Recorder recorder;
    auto unit = MakeUnit(CardState{}, recorder);
    EXPECT_EQ(unit->ReadByte(0x21F), 0xFF);
    EXPECT_EQ(unit->ReadByte(0x230), 0xFF);
    EXPECT_EQ(unit->ReadByte(0x221) & 0xE0, 0x80 | 0x20) << "FIFO status: empty";
    // Preset to other values, so 0xFFFF can come only from the read.
    uint16_t words[2] = {1, 2};
    unit->ReadWords(0x300, words, 2);
    EXPECT_EQ(words[0], 0xFFFF);
    EXPECT_EQ(FindAutoAddressedCard(*unit), 0) << "a card in fixed mode is not found";
}

TEST(SimulatedUnitTest, CardFoundInAutoModeTakesItsNewAddressAtThePowerCycle) {
    Recorder recorder;
    auto unit = MakeUnit(CardState{AddressMode::Auto, 0x2A0, {}}, recorder);
    ASSERT_EQ(FindAutoAddressedCard(*unit), 0x2A0);
    ChangeCardAddress(*unit, 0x2A0, 0x340);
    // One notification for the whole sequence, not one per bit.
    ASSERT_EQ(recorder.states.size(), 1u);
    EXPECT_EQ(recorder.states[0], (CardState{AddressMode::Auto, 0x2A0, 0x340}));
    EXPECT_EQ(FindAutoAddressedCard(*unit), 0x2A0) << "still in auto mode until the power cycle";

    unit->PowerCycle();
    EXPECT_EQ(recorder.states.back(), (CardState{AddressMode::Fixed, 0x340, {}}));
    EXPECT_EQ(FindAutoAddressedCard(*unit), 0);
    EXPECT_EQ(unit->ReadByte(0x2A1), 0xFF);
    EXPECT_EQ(unit->ReadByte(0x341) & 0xE0, 0x80 | 0x20);
}

TEST(SimulatedUnitTest, PortAccessesAdvanceSimulatedTimeByOneBusCycle) {
    Recorder recorder;
    auto unit = MakeUnit(CardState{}, recorder);
    unit->ReadByte(0x221);
    // Taken after a first read, so the difference covers exactly the 100 reads below: 2000 clocks.
    const uint64_t start = unit->Clock();
    for (int i = 0; i < 100; ++i) {
        unit->ReadByte(0x221);
    }
    EXPECT_EQ(unit->Clock() - start, 100u * 20) << "1 us = 20 DSP clocks each";
}

} // namespace
