// The electronics unit's registers as the DSP reaches them: the stalls that pace the
// firmware, the converter's pacing and resolution, the FIFO path, CARD_STATUS, reset
// values and the external RAM.
#include "ConverterOptions.h"
#include "RampScene.h"
#include "UnitBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace sim;
using simtest::UnitBench;

// Drives the electronics unit through the bench as the DSP would, by register writes and reads,
// and compares the stall in microseconds and the values that come back. Charge comes from a ramp
// scene, so a converted number tells which pixel was read. Most tests share one fixture, while the
// converter tests build wider CCDs of their own. State carries over between the accesses of a
// test, so their order matters.
const CcdGeometry UnitCcd{8, 6, 2, 1};

class ElectronicsUnitTest : public ::testing::Test {
protected:
    // A ramp pixel holds row + 2 x column electrons: row 0 reads 0, 2, 4 and so on after its two
    // pre-scan pixels.
    UnitBench bench{UnitCcd, std::make_unique<RampScene>(UnitCcd)};
};

struct StallCase {
    const char *name;
    uint32_t states, delay; // PCLK_STATES, PCLK_DELAY
    uint16_t address;
    uint32_t value;
    double microseconds;
};

TEST_F(ElectronicsUnitTest, StallingRegistersHoldTheWriteForTheOperationsTime) {
    // A row takes states x delay, so 6 x 42 = 252 us and three rows 756 us. The clear ignores the
    // value written: 99 still costs the 6 rows of UnitCcd, 1512 us.
    const StallCase cases[] = {
        {"shift 3 rows at 6 x 42 us", 6, 42, io::PclkShift, 3, 3 * 252.0},
        {"shift at 0 us a state: 1 us a row", 6, 0, io::PclkShift, 4, 4.0},
        {"shift 0 rows", 6, 42, io::PclkShift, 0, 0.0},
        {"dump 2 rows at 2 x 3 us", 2, 3, io::PclkDump, 2, 12.0},
        {"clear: the parallel size in rows", 6, 42, io::CcdClear, 99, 6 * 252.0},
        {"discard 10 pixels", 6, 42, io::SclkDiscard, 10, 10.0},
        {"5 ms timer", 6, 42, io::TimerMs, 5, 5000.0},
        {"largest ms timer", 6, 42, io::TimerMs, 0xFFFFFF, 0xFFFFFF * 1000.0},
        {"7 us timer", 6, 42, io::TimerUs, 7, 7.0},
        {"0 timer", 6, 42, io::TimerMs, 0, 0.0},
        {"shutter does not stall", 6, 42, io::Shutter, 1, 0.0},
    };
    for (const StallCase &c : cases) {
        // The bench is shared by all cases, so both pacing registers are set again each time and
        // no case inherits the previous one's.
        bench.Write(io::PclkStates, c.states);
        bench.Write(io::PclkDelay, c.delay);
        EXPECT_DOUBLE_EQ(bench.Write(c.address, c.value), c.microseconds) << c.name;
    }
}

TEST_F(ElectronicsUnitTest, ConverterIsPacedByTheCardsAdcRegister) {
    // Each converter's value, and one that selects no clock: the slowest then.
    std::vector<std::pair<uint8_t, double>> clocks; // register value, microseconds a pixel
    for (const brantis::ConverterOption &option : brantis::ConverterOptions)
        clocks.emplace_back(option.AdcRegister, option.PixelTimeNs / 1000.0);
    // Guards the premise of the next line: should 0x11 ever become a real converter's value, the
    // test stops here instead of expecting the wrong pixel time.
    ASSERT_EQ(brantis::FindConverterClock(0x11), nullptr);
    clocks.emplace_back(0x11, brantis::SlowestPixelTimeNs() / 1000.0);
    for (const auto &[adcRegister, pixelTime] : clocks) {
        bench.card.Write(0x220 + card::Adc, adcRegister);
        bench.Write(io::TimerMs, 1); // the converter has long been idle
        // No stall can be negative, so a read that failed to report one would not pass for 0.
        double stall = -1;
        bench.Read(io::AdcRead, &stall);
        EXPECT_EQ(stall, 0.0) << "first read completes at once";
        bench.Read(io::AdcRead, &stall);
        // The wait counts from the previous read, not from this one, which is why the stall falls
        // 0.1 us short of a full pixel time.
        EXPECT_DOUBLE_EQ(stall, pixelTime - 0.1) << "one pixel time after the previous read";
        // Truncating and adding 1 gives a whole number of microseconds above the pixel time: 2.5
        // would become 3.
        bench.Write(io::TimerUs, static_cast<uint32_t>(pixelTime) + 1);
        bench.Read(io::AdcRead, &stall);
        EXPECT_EQ(stall, 0.0) << "that moment has passed";
    }
}

TEST(ElectronicsUnitConverterTest, ResolutionClipsAndPreampOffReadsZero) {
    // Two rows of a 2048-column ramp summed: column c holds 2c + (1 + 2c) = 4c + 1; the last
    // four binned give 4 x (2044 + 2045 + 2046 + 2047) + 4 = 32732 electrons = codes.
    const CcdGeometry wide{2048, 4, 0, 0};
    // 32732 lies above the 12-bit and 14-bit limits, so those modes clip to their largest code,
    // while it fits in 16 bits unchanged.
    const std::pair<uint32_t, uint32_t> modes[] = {
        {12, 4095}, {14, 16383}, {16, 32732}, {13, 32732} /* other values: 16 bits */};
    for (const auto &[bits, expected] : modes) {
        // Reading uses up the charge, so each mode starts with a new CCD.
        UnitBench bench{wide, std::make_unique<RampScene>(wide)};
        bench.Write(io::AdcMode, bits);
        bench.Write(io::PclkShift, 2);
        bench.Write(io::SclkDiscard, 2044);
        bench.Write(io::SclkBin, 4);
        EXPECT_EQ(bench.Read(io::AdcRead), expected) << bits << " bits";
    }
    UnitBench bench{wide, std::make_unique<RampScene>(wide)};
    bench.Write(io::PclkShift, 1);
    // Skips column 0. The three reads below then take columns 1, 2 and 3 of row 0, which hold 2, 4
    // and 6 electrons; the 4 is lost while the preamplifier is off.
    bench.Write(io::SclkDiscard, 1);
    EXPECT_EQ(bench.Read(io::AdcRead), 2u);
    bench.Write(io::Preamp, 0);
    EXPECT_EQ(bench.Read(io::AdcRead), 0u) << "column 2 converted without the preamplifier";
    bench.Write(io::Preamp, 1);
    EXPECT_EQ(bench.Read(io::AdcRead), 6u) << "the pixel was clocked out all the same";
}

TEST(ElectronicsUnitConverterTest, RoundingToACodeIsThatOfTheLibrary) {
    const double largest = 4095;
    // Covers halves, their nearest neighbours and both ends of the range. Adding 0.5 and
    // truncating would turn 0.49999999999999994 into 1, because the sum itself rounds up to 1.0;
    // rounding halves to even would turn 2.5 into 2 instead of 3. 4095.5 rounds to 4096 and must
    // be clamped back.
    const double inputs[] = {-1e9,   -2.5,   -0.5,   -0.49999999999999994,
                             -0.0,   0.0,    0.25,   0.49999999999999994,
                             0.5,    1.5,    2.5,    2.4999999999999996,
                             1000.5, 4094.4, 4094.5, 4094.499999999999,
                             4095,   4095.2, 4095.5, 1e9};
    for (const double code : inputs) {
        EXPECT_EQ(RoundToCode(code, largest),
                  static_cast<uint32_t>(std::clamp(std::round(code), 0.0, largest)))
            << code;
    }
}

TEST_F(ElectronicsUnitTest, ResetRestoresRegistersAndKeepsTheCharge) {
    // Every register gets a value other than the one expected after the reset, so a register left
    // alone would show.
    bench.Write(io::SclkBin, 3);
    bench.Write(io::AdcMode, 12);
    bench.Write(io::Preamp, 0);
    bench.Write(io::PclkStates, 1);
    bench.Write(io::PclkDelay, 1);
    bench.Write(io::Shutter, 1);
    bench.Write(io::Preflash, 1);
    bench.Write(io::Mpp, 3);
    bench.Write(io::PclkShift, 1); // row 0 waits in the serial register
    bench.unit.Reset(bench.clock);
    EXPECT_EQ(bench.unit.SerialBinning(), 1u);
    EXPECT_EQ(bench.unit.AdcBits(), 16u);
    EXPECT_TRUE(bench.unit.PreampOn());
    EXPECT_EQ(bench.unit.Mpp(), 0u);
    EXPECT_FALSE(bench.head.ShutterOpen());
    EXPECT_FALSE(bench.head.PreflashLit());
    // The stall of 252 us shows that 6 states and 42 us are back. The dump drains row 1 from the
    // image and leaves row 0 in the serial register.
    EXPECT_DOUBLE_EQ(bench.Write(io::PclkDump, 1), 6 * 42.0);
    // Passes two pre-scan pixels and column 0. Were the binning still 3, the read below would sum
    // 2 + 4 + 6 = 12.
    bench.Write(io::SclkDiscard, 3);
    EXPECT_EQ(bench.Read(io::AdcRead), 2u) << "row 0, column 1 survived the reset";
}

TEST_F(ElectronicsUnitTest, FifoPathAndCardStatus) {
    EXPECT_EQ(bench.Read(io::CardStatus), io::CardFifoEmpty);
    bench.Write(io::FifoData, 0xABCDEF);
    EXPECT_EQ(bench.card.Fifo().Count(), 1u);
    EXPECT_EQ(bench.card.ReadFifoWord(), 0xCDEF) << "the low 16 bits go down the cable";
    // The word read above left the FIFO empty, so this loop, running to Capacity inclusive, fills
    // it and writes one word too many.
    for (size_t i = 0; i <= PixelFifo::Capacity; ++i) {
        bench.Write(io::FifoData, 1);
    }
    EXPECT_EQ(bench.Read(io::CardStatus), io::CardFifoOverflowed);
    bench.card.Write(0x220 + card::Gate, 0xFF);
    bench.card.Write(0x220 + card::Control, card::ControlDspRun | card::ControlGate); // FIFO reset
    // Compares the whole status word, so it also proves that the reset cleared the overflow flag
    // raised above.
    EXPECT_EQ(bench.Read(io::CardStatus), io::CardGateOpen | io::CardFifoEmpty);
    bench.Write(io::FifoData, 1);
    EXPECT_TRUE(bench.card.Fifo().Empty()) << "a FIFO held in reset takes nothing";
}

TEST_F(ElectronicsUnitTest, ExternalRamHoldsXAndYApartAndUnusedAddressesReadZero) {
    dsp56k::BusCycle cycle;
    bench.unit.write(dsp56k::Space::X, 0x0200, 0x123456, cycle);
    bench.unit.write(dsp56k::Space::Y, 0x0200, 0x654321, cycle);
    // The value has 25 bits; the RAM keeps the low 24, so 0xFFFFFF is read back from its last
    // address.
    bench.unit.write(dsp56k::Space::Y, 0x1FFF, 0x1FFFFFF, cycle);
    EXPECT_EQ(bench.unit.read(dsp56k::Space::X, 0x0200, cycle), 0x123456u);
    EXPECT_EQ(bench.unit.read(dsp56k::Space::Y, 0x0200, cycle), 0x654321u);
    EXPECT_EQ(bench.unit.read(dsp56k::Space::Y, 0x1FFF, cycle), 0xFFFFFFu);
    EXPECT_EQ(bench.unit.read(dsp56k::Space::X, 0x2000, cycle), 0u);
    EXPECT_EQ(bench.unit.read(dsp56k::Space::Y, 0xFFD5, cycle), 0u);
    EXPECT_EQ(bench.unit.read(dsp56k::Space::Y, io::Shutter, cycle), 0u);
    // One cycle object went through every access above, so a wait added by any of them would show
    // here.
    EXPECT_EQ(cycle.waitClocks, 0u);
}

} // namespace
