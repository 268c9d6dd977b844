// The Pellix card: FIFO flags and overflow, control-register lines, the auto-address
// signature, and the address programming that waits for a power cycle.
#include "PellixCard.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

namespace {

using namespace sim;

// Drives a simulated card by port reads and writes and by direct pixel pushes, then checks its
// flags, its FIFO words, the calls it makes on the cable and the states it hands to the store
// callback. The recording cable and the stored list sit in the shared fixture and take what the
// card sends out. FIFO tests set control bit 0 before they fill it, since the FIFO is held empty
// while that bit is low. The auto-address tests start the same fixture at 0x300 and feed it a bit
// sequence whose address counts only from the next power cycle.
class RecordingCable final : public CardCable {
public:
    uint8_t HostRead(unsigned reg) override { return static_cast<uint8_t>(0x40 + reg); }
    void HostWrite(unsigned reg, uint8_t value) override { writes.push_back({reg, value}); }
    void SetDspReset(bool held) override { resetLine.push_back(held); }
    void FifoStatusChanged() override { ++statusChanges; }

    std::vector<std::pair<unsigned, uint8_t>> writes;
    // One entry for each call, not each change of level, so a repeated call with the same level
    // also fails a comparison.
    std::vector<bool> resetLine;
    int statusChanges = 0;
};

constexpr uint16_t Base = 0x220;

class PellixCardTest : public ::testing::Test {
protected:
    explicit PellixCardTest(CardState state = {})
        : card(cable, state, [this](const CardState &s) { stored.push_back(s); }) {}

    uint8_t Status() { return card.Read(Base + card::FifoStatus); }
    // Both bits go out in one write because a write replaces the whole control register; leaving
    // out ControlDspRun here would put the DSP back in reset.
    void RunFifo() { card.Write(Base + card::Control, card::ControlFifoRun | card::ControlDspRun); }

    // Members are built in this order. The card calls SetDspReset during its own construction, so
    // the cable must exist before it, and the stored list must outlive the callback that appends
    // to it.
    RecordingCable cable;
    std::vector<CardState> stored;
    PellixCard card;
};

struct FlagCase {
    size_t words;
    uint8_t status; // bits 7, 6, 5
};

TEST_F(PellixCardTest, FifoStatusFlagsFollowTheFillLevel) {
    const FlagCase cases[] = {
        {0, 0x80 | 0x20},           // not full, empty, below half
        {1, 0x80 | 0x40 | 0x20},    //
        {2047, 0x80 | 0x40 | 0x20}, // one short of half full
        {2048, 0x80 | 0x40},        // half full: bit 5 clear
        {4095, 0x80 | 0x40},        //
        {4096, 0x40},               // full: bit 7 clear
    };
    // One card serves the whole table, so each case drops the words left by the one before.
    // Without the reset pulse the 2047 case would start from one word and reach 2048, where bit 5
    // clears.
    for (const FlagCase &c : cases) {
        RunFifo();
        card.Write(Base + card::Control, card::ControlDspRun); // FIFO reset pulse
        RunFifo();
        for (size_t i = 0; i < c.words; ++i) {
            card.PushPixel(static_cast<uint16_t>(i));
        }
        EXPECT_EQ(Status() & 0xE0, c.status) << c.words << " words";
    }
}

TEST_F(PellixCardTest, OverflowLosesTheWordAndStaysReportedUntilFifoReset) {
    RunFifo();
    // 4099 pushes for 4096 places: words 0 to 4095 stay and the last three are lost, so an
    // overflow costs the newest words and leaves the waiting ones alone.
    for (uint32_t i = 0; i < PixelFifo::Capacity + 3; ++i) {
        card.PushPixel(static_cast<uint16_t>(i));
    }
    EXPECT_TRUE(card.Fifo().Overflowed());
    EXPECT_EQ(card.ReadFifoWord(), 0);
    EXPECT_EQ(card.ReadFifoWord(), 1);
    EXPECT_EQ(Status() & card::StatusNotFull, 0) << "draining must not hide the lost words";
    for (uint32_t i = 2; i < PixelFifo::Capacity; ++i) {
        ASSERT_EQ(card.ReadFifoWord(), i);
    }
    EXPECT_EQ(Status() & card::StatusNotEmpty, 0);
    // Bits 6 and 7 both clear mark a drained FIFO that has lost words; without a loss an empty one
    // shows bit 7 set.
    EXPECT_EQ(Status() & card::StatusNotFull, 0);

    card.Write(Base + card::Control, card::ControlDspRun); // bit 0 low: reset
    RunFifo();
    EXPECT_EQ(Status() & 0xE0, 0x80 | 0x20);
}

TEST_F(PellixCardTest, CableHearsOfAPushExactlyWhenTheStatusRegisterChanged) {
    RunFifo();
    for (uint32_t i = 0; i < PixelFifo::Capacity + 2; ++i) {
        const uint8_t before = card.FifoStatus();
        const int heard = cable.statusChanges;
        card.PushPixel(static_cast<uint16_t>(i));
        ASSERT_EQ(cable.statusChanges - heard, card.FifoStatus() != before ? 1 : 0) << i;
    }
}

TEST_F(PellixCardTest, BlockPushesTakeWhatWordPushesTake) {
    // In blocks that end where the flags change, across the ring's end, into an overflow, and
    // with the injected limit of words a fill.
    for (const uint32_t limit : {UINT32_MAX, 5000u}) {
        RecordingCable wordCable, blockCable;
        PellixCard words(wordCable, CardState{}), blocks(blockCable, CardState{});
        for (PellixCard *c : {&words, &blocks}) {
            c->LimitPixelsPerFill(limit);
            c->Write(Base + card::Control, card::ControlFifoRun | card::ControlDspRun);
        }
        std::vector<uint16_t> sink(3000);
        uint16_t next = 0;
        for (int round = 0; round < 5; ++round) {
            const uint32_t count = 1700;
            std::vector<uint16_t> block(count);
            for (uint16_t &word : block) {
                word = next++;
                words.PushPixel(word);
            }
            for (uint32_t at = 0; at < count;) {
                // The block ends with the push that changes the flags, so it holds at most one
                // change and one call to the cable. Round 1 starts at 1700 words: 348 pushes reach
                // 2048, then the other 1352 follow. The added one also keeps the loop moving when
                // the very next push changes the status.
                const uint32_t take = std::min(count - at, blocks.PushesKeepingStatus() + 1);
                blocks.PushPixels(block.data() + at, take);
                at += take;
            }
            ASSERT_EQ(blocks.FifoStatus(), words.FifoStatus()) << round;
            ASSERT_EQ(blockCable.statusChanges, wordCable.statusChanges) << round;
            if (round == 1) { // drain some, so that later pushes wrap around the ring
                words.ReadFifoWords(sink.data(), 3000);
                std::vector<uint16_t> other(3000);
                blocks.ReadFifoWords(other.data(), 3000);
                ASSERT_EQ(other, sink);
            }
        }
        // After the read 400 words wait. Without a limit 5100 more come, 5500 for 4096 places;
        // with the limit of 5000 only 1600 more are taken, and 2000 fit.
        EXPECT_EQ(words.Fifo().Overflowed(), limit == UINT32_MAX) << "8500 words, 3000 read";
        EXPECT_EQ(blocks.Fifo().Overflowed(), words.Fifo().Overflowed());
        std::vector<uint16_t> fromWords(4096), fromBlocks(4096);
        // With the limit only 2000 words wait, so the other 2096 reads repeat the output latch and
        // must agree too.
        words.ReadFifoWords(fromWords.data(), 4096);
        blocks.ReadFifoWords(fromBlocks.data(), 4096);
        EXPECT_EQ(fromBlocks, fromWords) << "limit " << limit;
    }
}

TEST_F(PellixCardTest, BlockReadsGiveWhatWordReadsGiveAcrossTheRingsEnd) {
    PellixCard words(cable, CardState{});
    for (PellixCard *c : {&card, &words}) {
        c->Write(Base + card::Control, card::ControlFifoRun | card::ControlDspRun);
        for (uint32_t i = 0; i < 3000; ++i) {
            c->PushPixel(static_cast<uint16_t>(i));
        }
        std::vector<uint16_t> drained(2000);
        c->ReadFifoWords(drained.data(), 2000); // the oldest word moves to index 2000
        // The write place goes from 3000 to 5500: 1096 words fill the ring to its end and 1404
        // start over at the front. Values from 10000 up tell them from the first batch.
        for (uint32_t i = 0; i < 2500; ++i) {
            c->PushPixel(static_cast<uint16_t>(10000 + i)); // wraps past the ring's end
        }
    }
    // 3500 waiting; read 3600: the last 100 repeat the output latch, as word reads do.
    std::vector<uint8_t> block(2 * 3600 + 1);
    card.ReadFifoWords(block.data() + 1, 3600); // unaligned, as the port layer allows
    for (uint32_t i = 0; i < 3600; ++i) {
        const uint16_t word = words.ReadFifoWord();
        ASSERT_EQ(block[1 + 2 * i] | block[2 + 2 * i] << 8, word) << i;
    }
    EXPECT_EQ(card.Fifo().Count(), 0u);
    EXPECT_EQ(card.ReadFifoWord(), words.ReadFifoWord()) << "the latch holds the same word";
}

TEST_F(PellixCardTest, FifoHeldEmptyWhileControlBitZeroIsLow) {
    card.Write(Base + card::Control, card::ControlDspRun);
    // This word is dropped, not kept until the FIFO runs: if it were kept, the last read below
    // would give the second 7 instead of 8.
    card.PushPixel(7);
    EXPECT_TRUE(card.Fifo().Empty());
    RunFifo();
    card.PushPixel(7);
    card.PushPixel(8);
    EXPECT_EQ(card.Read(Base + card::FifoData), 7); // a byte read takes a whole word
    EXPECT_EQ(card.ReadFifoWord(), 8);
}

TEST_F(PellixCardTest, ControlRegisterDrivesDspResetGateAndReadsBack) {
    ASSERT_EQ(cable.resetLine, std::vector<bool>{true}); // held from power-up
    card.Write(Base + card::Control, card::ControlDspRun);
    card.Write(Base + card::Control, card::ControlDspRun | card::ControlGate); // no edge
    card.Write(Base + card::Control, card::ControlGate);
    EXPECT_EQ(cable.resetLine, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(card.Read(Base + card::Control), card::ControlGate);

    EXPECT_FALSE(card.GateOpen()) << "the gate register has not been written";
    // The gate needs both its control bit and the gate register; either alone leaves it closed.
    card.Write(Base + card::Gate, 0xFF);
    EXPECT_TRUE(card.GateOpen());
    card.Write(Base + card::Control, 0);
    EXPECT_FALSE(card.GateOpen());

    card.Write(Base + card::Adc, 0x20);
    EXPECT_EQ(card.AdcRegister(), 0x20);
}

TEST_F(PellixCardTest, HostPortAtOffsetsEightToFifteen) {
    for (uint16_t reg = 0; reg < 8; ++reg) {
        EXPECT_EQ(card.Read(Base + 8 + reg), 0x40 + reg);
        card.Write(Base + 8 + reg, static_cast<uint8_t>(reg * 3));
    }
    ASSERT_EQ(cable.writes.size(), 8u);
    EXPECT_EQ(cable.writes[7], (std::pair<unsigned, uint8_t>{7, 21}));
}

TEST_F(PellixCardTest, FixedModeIgnoresAnAddressSequence) {
    card.Write(Base + 3, 0x10);
    // These bits program 0x220 in auto mode, so the mode alone accounts for the refusal.
    for (uint8_t bit : {0, 1, 0, 0, 0, 1, 0, 0}) {
        card.Write(Base + 7, bit);
    }
    card.Write(Base + 3, 0);
    EXPECT_FALSE(card.State().programmedAddress);
    EXPECT_TRUE(stored.empty());
}

class AutoAddressTest : public PellixCardTest {
protected:
    AutoAddressTest() : PellixCardTest(CardState{AddressMode::Auto, 0x300, {}}) {}

    // Opens the sequence at offset 3, sends one bit a write at offset 7 and closes with zero at
    // offset 3. The order matters: bits sent without the opening write are ignored.
    void Program(const std::vector<uint8_t> &bits, uint8_t begin = 0x10) {
        card.Write(0x303, begin);
        for (uint8_t bit : bits) {
            card.Write(0x307, bit);
        }
        card.Write(0x303, 0x00);
    }
};

TEST_F(AutoAddressTest, EveryPortOfTheWindowShowsTheSignature) {
    for (uint16_t port = 0x300; port < 0x310; ++port) {
        ASSERT_TRUE(card.Decodes(port));
        // At offsets 8 to 15 the cable would answer 0x40 to 0x47, so the signature there shows
        // that host port reads stop at the card in auto mode.
        const uint8_t value = card.Read(port);
        EXPECT_TRUE(value == 0x5A || value == 0xA5) << std::hex << port;
    }
    EXPECT_FALSE(card.Decodes(0x2FF));
    EXPECT_FALSE(card.Decodes(0x310));
    EXPECT_TRUE(cable.writes.empty());
}

struct ProgramCase {
    const char *name;
    // Five address bits come first, bit 4 to bit 8 from the lowest up, then the trailer 1, 0, 0.
    // With 0, 0, 1, 0, 1 bits 6 and 8 add 0x40 and 0x100 to 0x200, which gives 0x340.
    std::vector<uint8_t> bits;
    uint16_t programmed; // 0: the sequence is not taken
};

TEST_F(AutoAddressTest, AddressSequenceIsTakenOnlyWhenWellFormed) {
    const ProgramCase cases[] = {
        {"0x340", {0, 0, 1, 0, 1, 1, 0, 0}, 0x340},
        {"0x220", {0, 1, 0, 0, 0, 1, 0, 0}, 0x220},
        {"0x3F0", {1, 1, 1, 1, 1, 1, 0, 0}, 0x3F0},
        {"trailer padded with a ninth 0", {1, 0, 0, 1, 0, 1, 0, 0, 0}, 0x290},
        {"no trailer", {0, 0, 1, 0, 1}, 0},
        {"wrong trailer", {0, 0, 1, 0, 1, 0, 0, 0}, 0},
        {"ninth bit not 0", {0, 0, 1, 0, 1, 1, 0, 0, 1}, 0},
        {"ten bits", {0, 0, 1, 0, 1, 1, 0, 0, 0, 0}, 0},
        {"a value that is no bit", {0, 0, 2, 0, 1, 1, 0, 0}, 0},
    };
    for (const ProgramCase &c : cases) {
        card.AdoptState(CardState{AddressMode::Auto, 0x300, {}});
        stored.clear();
        Program(c.bits);
        if (c.programmed) {
            ASSERT_TRUE(card.State().programmedAddress) << c.name;
            EXPECT_EQ(*card.State().programmedAddress, c.programmed) << c.name;
            ASSERT_EQ(stored.size(), 1u) << c.name;
            EXPECT_EQ(stored.back(), card.State()) << c.name;
        } else {
            EXPECT_FALSE(card.State().programmedAddress) << c.name;
            EXPECT_TRUE(stored.empty()) << c.name;
        }
        EXPECT_EQ(card.State().mode, AddressMode::Auto) << "effective only after a power cycle";
        EXPECT_EQ(card.State().address, 0x300);
    }
}

TEST_F(AutoAddressTest, BitsWithoutTheOpeningWriteAreIgnored) {
    for (uint8_t bit : {0, 0, 1, 0, 1, 1, 0, 0}) {
        card.Write(0x307, bit);
    }
    card.Write(0x303, 0);
    EXPECT_FALSE(card.State().programmedAddress);
}

TEST_F(AutoAddressTest, PowerCycleBringsTheProgrammedAddressInFixedMode) {
    Program({0, 0, 1, 0, 1, 1, 0, 0}); // 0x340
    card.PowerCycle();
    // The programmed address has become the card's address, and its own slot is empty again.
    EXPECT_EQ(card.State(), (CardState{AddressMode::Fixed, 0x340, {}}));
    EXPECT_EQ(stored.back(), card.State());
    EXPECT_TRUE(card.Decodes(0x340));
    EXPECT_FALSE(card.Decodes(0x300));
    EXPECT_EQ(card.Read(0x341) & 0xE0, 0x80 | 0x20) << "an empty FIFO, not the signature";
    EXPECT_EQ(cable.resetLine.back(), true);
}

TEST_F(AutoAddressTest, PowerCycleWithoutProgrammingStaysInAutoMode) {
    card.PowerCycle();
    EXPECT_EQ(card.State(), (CardState{AddressMode::Auto, 0x300, {}}));
}

} // namespace
