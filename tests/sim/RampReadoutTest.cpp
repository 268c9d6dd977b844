// The ramp read out through the DSP emulator by the readout test program: unbinned and
// binned regions, converter clipping, FIFO overflow when the PC does not drain (and a unit
// that waits for the PC instead), and pacing against the wall clock.
#include "RampScene.h"
#include "ReadoutTestProgram.h"
#include "SimulatedUnit.h"
#include "UnitHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace sim;
using simtest::UnitHost;

const CcdGeometry Ccd{64, 40, 6, 3};

std::unique_ptr<SimulatedUnit> MakeUnit(double timeFactor = 0, bool fifoOverflows = true) {
    UnitOptions options;
    options.geometry = Ccd;
    options.scene = std::make_unique<RampScene>(Ccd);
    options.timeFactor = timeFactor;
    options.fifoOverflows = fifoOverflows;
    return std::make_unique<SimulatedUnit>(std::move(options));
}

// Boots the readout program, asks for two readouts of 2560 pixels at 2 us (5120 words for 4096
// places) and looks away for 50 ms, as a PC busy elsewhere; the region read.
ReadoutRegion StartTwoReadoutsAndLookAway(UnitHost &host) {
    host.Boot(ReadoutTestProgram, ReadoutTestProgramSize);
    host.SetAdcRegister(0x05);
    const ReadoutRegion region{0, 64, 1, 0, 40, 1, 16};
    host.ResetFifo();
    for (int frame = 0; frame < 2; ++frame) {
        for (uint32_t word : region.ProgramWords(Ccd)) {
            host.SendWord(word);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return region;
}

uint16_t ExpectedPixel(const ReadoutRegion &region, uint32_t binnedRow, uint32_t binnedColumn) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < region.parallelBin; ++i) {
        for (uint32_t j = 0; j < region.serialBin; ++j) {
            sum += static_cast<uint64_t>(
                RampScene::Value(region.parallelStart + binnedRow * region.parallelBin + i,
                                 region.serialStart + binnedColumn * region.serialBin + j));
        }
    }
    return static_cast<uint16_t>(std::min<uint64_t>(sum, (1u << region.adcBits) - 1));
}

class RampReadoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.Boot(ReadoutTestProgram, ReadoutTestProgramSize);
        host.SetAdcRegister(0x05); // 2 us a pixel
    }
    void Start(const ReadoutRegion &region) {
        host.ResetFifo();
        for (uint32_t word : region.ProgramWords(Ccd)) {
            host.SendWord(word);
        }
    }

    std::unique_ptr<SimulatedUnit> unit = MakeUnit();
    UnitHost host{*unit};
};

struct RegionCase {
    const char *name;
    ReadoutRegion region;
};

TEST_F(RampReadoutTest, RegionsReadAsTheRampSummedByTheirBinning) {
    const RegionCase cases[] = {
        {"full frame unbinned", {0, 64, 1, 0, 40, 1, 16}},
        {"full frame 2 x 2", {0, 32, 2, 0, 20, 2, 16}},
        {"sub-region 3 x 2", {5, 17, 3, 7, 11, 2, 14}},
        {"4 x 4 at 12 bits clips", {0, 16, 4, 0, 10, 4, 12}},
        {"one pixel at the far corner", {63, 1, 1, 39, 1, 1, 16}},
    };
    for (const RegionCase &c : cases) {
        Start(c.region);
        const std::vector<uint16_t> pixels = host.ReadPixels(c.region.Pixels());
        ASSERT_EQ(pixels.size(), c.region.Pixels()) << c.name;
        size_t wrong = 0;
        for (uint32_t row = 0; row < c.region.parallelCount; ++row) {
            for (uint32_t column = 0; column < c.region.serialCount; ++column) {
                const uint16_t got = pixels[row * c.region.serialCount + column];
                const uint16_t expected = ExpectedPixel(c.region, row, column);
                if (got != expected && wrong++ < 3) {
                    ADD_FAILURE() << c.name << ": row " << row << " column " << column << " read "
                                  << got << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << c.name;
        for (int poll = 0; poll < 1000 && host.Busy(); ++poll) {
        }
        EXPECT_FALSE(host.Busy()) << c.name << ": the program is idle again";
        EXPECT_EQ(host.FifoStatus() & 0xE0, 0x80 | 0x20) << c.name << ": nothing left over";
    }
}

TEST_F(RampReadoutTest, EveryFrameReadsTheSameRamp) {
    const ReadoutRegion region{0, 64, 1, 0, 40, 1, 16};
    Start(region);
    const std::vector<uint16_t> first = host.ReadPixels(region.Pixels());
    Start(region);
    EXPECT_EQ(host.ReadPixels(region.Pixels()), first);
}

TEST_F(RampReadoutTest, AHostThatDoesNotDrainTheFifoOverflowsIt) {
    const ReadoutRegion region{0, 64, 1, 0, 40, 1, 16}; // 2560 pixels
    Start(region);
    Start(region);      // the second readout's words wait in the host port
    unit->Idle(20'000); // 20 ms: both readouts done, 5120 pixels for 4096 places
    EXPECT_EQ(host.FifoStatus() & 0x80, 0) << "overflow shown";
    const std::vector<uint16_t> kept = host.ReadPixels(1);
    EXPECT_TRUE(kept.empty()) << "a reader that honours the flag stops at once";
    std::vector<uint16_t> words(4096);
    unit->ReadWords(0x220, words.data(), 4096);
    EXPECT_EQ(words[0], ExpectedPixel(region, 0, 0));
    EXPECT_EQ(words[2560], ExpectedPixel(region, 0, 0)) << "the second frame follows";
    EXPECT_EQ(words[4095], ExpectedPixel(region, 1535 / 64, 1535 % 64));
}

TEST_F(RampReadoutTest, PollingRunningFreeSeesHalfFullTheMomentItHappens) {
    // Running free, unchanged polls let the unit run ahead; it must stop at the change
    // (2048 words waiting), never overshoot towards an overflow.
    const ReadoutRegion region{0, 64, 1, 0, 40, 1, 16}; // 2560 pixels
    Start(region);
    bool half = false;
    for (int poll = 0; poll < 100'000 && !half; ++poll) {
        half = (host.FifoStatus() & 0x20) == 0;
    }
    ASSERT_TRUE(half);
    EXPECT_EQ(unit->Card().Fifo().Count(), 2048u);
    EXPECT_EQ(host.ReadPixels(region.Pixels()).size(), region.Pixels());
}

TEST_F(RampReadoutTest, APcDrainingWordByWordRunningFreeKeepsUp) {
    // A status poll and a word, over and over, as the driver takes a frame's tail: the polls
    // between words must not let the unit run ahead and fill the FIFO behind the PC's back.
    const ReadoutRegion region{0, 64, 1, 0, 40, 1, 16}; // 2560 pixels
    Start(region);
    Start(region); // two readouts: 5120 pixels, more than the FIFO holds
    std::vector<uint16_t> pixels;
    for (int poll = 0; poll < 1'000'000 && pixels.size() < 2 * region.Pixels(); ++poll) {
        const uint8_t status = host.FifoStatus();
        ASSERT_NE(status & 0x80, 0) << "overflowed after " << pixels.size() << " words";
        if (status & 0x40) {
            uint16_t word = 0;
            unit->ReadWords(0x220, &word, 1);
            pixels.push_back(word);
        }
    }
    ASSERT_EQ(pixels.size(), 2 * region.Pixels());
    EXPECT_EQ(pixels[2560], ExpectedPixel(region, 0, 0));
    EXPECT_EQ(pixels.back(), ExpectedPixel(region, 39, 63));
}

TEST(RampReadoutPacingTest, ReadoutTakesItsSimulatedTimeOverTheTimeFactorOfWallTime) {
    // 40 x 64 pixels at 25 us: 64 ms of converter time; at factor 4 at least 16 ms.
    auto unit = MakeUnit(4.0);
    UnitHost host{*unit};
    host.Boot(ReadoutTestProgram, ReadoutTestProgramSize);
    host.SetAdcRegister(0x3F);
    const ReadoutRegion region{0, 64, 1, 0, 40, 1, 16};
    const auto start = std::chrono::steady_clock::now();
    const uint64_t startClock = unit->Clock();
    host.ResetFifo();
    for (uint32_t word : region.ProgramWords(Ccd)) {
        host.SendWord(word);
    }
    const std::vector<uint16_t> pixels = host.ReadPixels(region.Pixels());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double simulated = static_cast<double>(unit->Clock() - startClock) / 20e6;
    ASSERT_EQ(pixels.size(), region.Pixels());
    EXPECT_GE(simulated, 2560 * 25e-6);
    EXPECT_GE(wall, 0.9 * 2560 * 25e-6 / 4.0) << "not faster than the factor allows";
}

TEST(RampReadoutPacingTest, APcThatLooksAwayDuringAReadoutFindsTheFifoOverflowed) {
    // At factor 1 the unit keeps converting while the PC sleeps: two readouts of 2560
    // pixels at 2 us take about 11 ms, and 5120 pixels do not fit into 4096 places.
    auto unit = MakeUnit(1.0);
    UnitHost host{*unit};
    StartTwoReadoutsAndLookAway(host);
    // Catching up is spread over accesses on a busy machine; a few reads get there.
    bool overflowed = false;
    for (int poll = 0; poll < 10000 && !overflowed; ++poll) {
        overflowed = !(host.FifoStatus() & 0x80);
    }
    EXPECT_TRUE(overflowed);
}

// Without FIFO overflow the unit waits for the PC: two readouts of 2560 pixels (5120 words for
// 4096 places) come whole to a PC that looked away, at factor 1 as running free.
class WaitingForThePcTest : public ::testing::TestWithParam<double> {};

TEST_P(WaitingForThePcTest, APcThatLooksAwayGetsEveryPixel) {
    auto unit = MakeUnit(GetParam(), false);
    UnitHost host{*unit};
    const ReadoutRegion region = StartTwoReadoutsAndLookAway(host);
    unit->Idle(20'000); // both readouts' converter time, and more
    EXPECT_EQ(unit->Card().Fifo().Count(), PixelFifo::Capacity - 1) << "one place left";
    EXPECT_NE(host.FifoStatus() & 0x80, 0) << "neither full nor overflowed";
    EXPECT_TRUE(host.Busy()) << "the second readout waits";

    const std::vector<uint16_t> pixels = host.ReadPixels(2 * region.Pixels());
    ASSERT_EQ(pixels.size(), 2 * region.Pixels());
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t pixel = i % region.Pixels();
        wrong += pixels[i] != ExpectedPixel(region, static_cast<uint32_t>(pixel / 64),
                                            static_cast<uint32_t>(pixel % 64));
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_NE(host.FifoStatus() & 0x80, 0) << "no word lost";
}

INSTANTIATE_TEST_SUITE_P(TimeFactors, WaitingForThePcTest, ::testing::Values(0.0, 1.0),
                         [](const auto &instance) {
                             return instance.param == 0 ? std::string("RunningFree")
                                                        : std::string("RealTime");
                         });

} // namespace
