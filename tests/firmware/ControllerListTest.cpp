// The controller program's command lists and host commands, observed on the simulated
// camera's unit and head: each opcode's effect, nested repeats, exposure timing, the delays it
// was given, and the readout handshake with the PC.
#include "ControllerFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace brantis::firmware::test {
namespace {

namespace io = sim::io;

// The image of the 200 kHz converter at 14 bits.
const ImageOption &Image200kHz() {
    return ImageOf(FindConverterOption(2, 14)->ProgramImage);
}

class ControllerListTest : public ControllerFixture, public ::testing::Test {
protected:
    void SetUp() override {
        startController(Image200kHz(), settings);
        log.Clear(); // only what the test's own lists do
    }

    // Runs a list that reads no pixels and waits until the controller is idle again.
    void runToIdle(const std::vector<ListEntry> &list) {
        host.startList(list, false);
        host.waitIdle();
    }

    // Clock of the n-th write (0-based) to a register in this test's log.
    std::uint64_t writeClock(std::uint16_t reg, std::size_t n = 0) const {
        const auto clock = log.ClockOf(reg, n);
        if (!clock)
            ADD_FAILURE() << "register $" << std::hex << reg << " not written";
        return clock.value_or(0);
    }

    ControllerSettings settings{
        .shutterCloseDelay = 30, .shutterOpenDelay = 20, .preampOnDelay = 40};
};

// One list and the state of the unit and head it must leave.
struct EffectCase {
    std::string name;
    std::vector<ListEntry> list;
    std::function<void()> check;
};

TEST_F(ControllerListTest, EachOpcodeActsOnTheHead) {
    const sim::ElectronicsUnit &electronics = unit.Electronics();
    const sim::CameraHead &head = unit.Head();
    const EffectCase cases[] = {
        {"clear", {{opClear}}, [&] { EXPECT_EQ(log.Count(io::CcdClear), 1u); }},
        {"parallel discard",
         {{opParallelDiscard, 7}},
         [&] {
             EXPECT_EQ(log.Total(io::PclkDump), 7u);
             EXPECT_EQ(log.Total(io::PclkShift), 0u);
         }},
        {"parallel bin",
         {{opParallelBin, 3}},
         [&] {
             EXPECT_EQ(log.Total(io::PclkShift), 3u);
             EXPECT_EQ(log.Total(io::PclkDump), 0u);
         }},
        {"serial discard",
         {{opSerialDiscard, 11}},
         [&] { EXPECT_EQ(log.Total(io::SclkDiscard), 11u); }},
        {"serial binning",
         {{opSerialBinning, 4}},
         [&] { EXPECT_EQ(electronics.SerialBinning(), 4u); }},
        {"readout speed",
         {{opReadoutSpeed, 0xB5}},
         [&] { EXPECT_EQ(electronics.VideoSpeed(), 0xB5u); }},
        {"shutter open", {{opShutterOpen}}, [&] { EXPECT_TRUE(head.ShutterOpen()); }},
        {"shutter open then close",
         {{opShutterOpen}, {opShutterClose}},
         [&] { EXPECT_FALSE(head.ShutterOpen()); }},
        {"preamplifier off", {{opPreampOff}}, [&] { EXPECT_FALSE(electronics.PreampOn()); }},
        {"preamplifier off then on",
         {{opPreampOff}, {opPreampOn}},
         [&] { EXPECT_TRUE(electronics.PreampOn()); }},
        {"preflash",
         {{opPreflash, 25}},
         [&] {
             EXPECT_FALSE(head.PreflashLit());
             ASSERT_EQ(log.Count(io::Preflash), 2u);
             EXPECT_NEAR(double(writeClock(io::Preflash, 1) - writeClock(io::Preflash, 0)),
                         25.0 * ClocksPerMillisecond, 100.0);
         }},
        {"exposure count alone",
         {{opExposureCount, 900}},
         [&] { EXPECT_TRUE(log.Writes().empty()); }},
        {"serial read of no pixels",
         {{opSerialRead, 0}},
         [&] {
             EXPECT_TRUE(log.Conversions().empty());
             EXPECT_FALSE(host.fifoHasData());
         }},
        {"opcode this controller does not offer",
         {{ListOpcode(8), 5}, {opParallelBin, 2}},
         [&] { EXPECT_EQ(log.Total(io::PclkShift), 2u); }},
        {"unknown opcode with parameter bit 15 set",
         {{ListOpcode(0xC8), 0x8001}, {opParallelBin, 2}},
         [&] { EXPECT_EQ(log.Total(io::PclkShift), 2u); }},
        {"skipped block holding a repeat count above 32767",
         {{opRepeat, 0},
          {opRepeat, 0x9000},
          {opParallelBin, 5},
          {opEndRepeat},
          {opEndRepeat},
          {opParallelBin, 1}},
         [&] { EXPECT_EQ(log.Total(io::PclkShift), 1u); }},
        {"end repeat without a block",
         {{opEndRepeat}, {opParallelBin, 1}},
         [&] { EXPECT_EQ(log.Total(io::PclkShift), 1u); }},
    };
    for (const EffectCase &c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        runToIdle(c.list);
        c.check();
    }
}

TEST_F(ControllerListTest, SerialReadPushesEachPixelAndHoldsBusyUntilTheFifoIsRead) {
    host.startList({{opParallelBin, 1}, {opSerialDiscard, 4}, {opSerialRead, 5}}, true);
    runFor(50'000);
    // Readout over, pixels still in the card: HF3 says so and HF2 keeps the PC off.
    EXPECT_EQ(host.isr() & (IsrHf2 | IsrHf3), IsrHf2 | IsrHf3);
    std::vector<std::uint16_t> pixels;
    while (host.fifoHasData())
        pixels.push_back(host.readFifoWord());
    EXPECT_EQ(pixels, (std::vector<std::uint16_t>{0, 2, 4, 6, 8})); // row 0 of the ramp
    runFor(1000);
    EXPECT_TRUE(host.idle());
}

TEST_F(ControllerListTest, FrameNeverReadDoesNotBlockTheNextList) {
    // The PC gives up on a frame: its pixels stay in the card's FIFO.
    host.startList({{opParallelBin, 1}, {opSerialRead, 8}}, true);
    runFor(10'000);
    ASSERT_EQ(host.isr() & (IsrHf2 | IsrHf3), IsrHf2 | IsrHf3);
    ASSERT_TRUE(host.fifoHasData());

    // A clear as the driver's ClearCcd sends it: no FIFO reset at all.
    log.Clear();
    host.startList({{opClear}}, false);
    host.waitIdle();
    EXPECT_EQ(log.Count(io::CcdClear), 1u);
    // A frame list as long as the driver's: its entries do not all fit in the host port, so
    // they must be taken before the FIFO reset that follows them.
    host.startList({{opExposureCount, 1},
                    {opSerialBinning, 1},
                    {opReadoutSpeed, 37},
                    {opExpose, 1},
                    {opParallelDiscard, 3},
                    {opParallelBin, 1},
                    {opSerialRead, 4}},
                   true);
    EXPECT_EQ(host.readFrame(4).size(), 4u);
    host.waitIdle();
    EXPECT_EQ(log.Total(io::PclkDump), 3u);
    EXPECT_EQ(log.Conversions().size(), 4u);
}

TEST_F(ControllerListTest, HalfSentListIsDroppedWhenTheNextCommandComes) {
    // The PC gives up after two entries (a time-out); its next list begins with command 28.
    const auto sendHalfList = [&] {
        host.hostCommand(hcBeginList);
        host.sendWord(std::uint32_t{5} << 8 | opParallelBin);
        host.sendWord(std::uint32_t{5} << 8 | opParallelBin);
        runFor(1000);
    };
    sendHalfList();
    runToIdle({{opParallelDiscard, 2}});
    EXPECT_EQ(log.Total(io::PclkShift), 0u);
    EXPECT_EQ(log.Total(io::PclkDump), 2u);

    // Run straight after a half list: nothing of it runs.
    sendHalfList();
    host.hostCommand(hcRunList);
    host.waitIdle();
    EXPECT_EQ(log.Total(io::PclkShift), 0u);
}

TEST_F(ControllerListTest, ListWithoutPixelsEndsWithoutTheReadoutFlag) {
    host.startList({{opParallelBin, 1}, {opSerialDiscard, 10}}, false);
    std::uint8_t seen = 0;
    for (int poll = 0; poll < 100 && !host.idle(); ++poll) {
        seen |= host.isr();
        runFor(10);
    }
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(seen & IsrHf3, 0);
}

TEST_F(ControllerListTest, NestedRepeatsRunTheirBlocksInOrder) {
    // 3 x (shift a row, 2 x (read 2), discard 1); a block repeated 0 times is skipped with
    // the blocks nested in it; then one dump.
    host.startList({{opRepeat, 3},
                    {opParallelBin, 1},
                    {opRepeat, 2},
                    {opSerialRead, 2},
                    {opEndRepeat},
                    {opSerialDiscard, 1},
                    {opEndRepeat},
                    {opRepeat, 0},
                    {opParallelBin, 5},
                    {opRepeat, 2},
                    {opParallelBin, 1},
                    {opEndRepeat},
                    {opEndRepeat},
                    {opParallelDiscard, 1}},
                   true);
    const std::vector<std::uint16_t> frame = host.readFrame(100);
    host.waitIdle();

    std::vector<std::uint16_t> order;
    for (const sim::RegisterWrite &write : log.Writes())
        if (write.address != io::FifoData)
            order.push_back(write.address);
    const std::vector<std::uint16_t> row{io::PclkShift, io::SclkDiscard};
    std::vector<std::uint16_t> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), row.begin(), row.end());
    expected.push_back(io::PclkDump);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(log.Conversions().size(), 12u);
    EXPECT_EQ(frame.size(), 12u);
    EXPECT_EQ(log.Total(io::PclkShift), 3u);
    EXPECT_EQ(log.Total(io::PclkDump), 1u);
}

TEST_F(ControllerListTest, ExposureLastsCountTimesScaleMilliseconds) {
    struct Case {
        std::uint16_t count, scale;
        double milliseconds;
    };
    // Scale 0 must not turn into a 65536-pass hardware loop.
    const Case cases[] = {{1, 1, 1},          {100, 1, 100}, {1000, 1, 1000}, {50000, 2, 100000},
                          {40000, 8, 320000}, {0, 1, 0},     {7, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.scale));
        log.Clear();
        runToIdle(
            {{opExposureCount, c.count}, {opShutterOpen}, {opExpose, c.scale}, {opShutterClose}});
        const double openMs =
            double(writeClock(io::Shutter, 1) - writeClock(io::Shutter, 0)) / ClocksPerMillisecond;
        const double exposureMs = openMs - settings.shutterOpenDelay;
        EXPECT_NEAR(exposureMs, c.milliseconds, c.milliseconds * 0.01 + 0.01);
    }
}

TEST_F(ControllerListTest, WaitsTheDelaysItWasGiven) {
    struct Case {
        const char *name;
        std::vector<ListEntry> list; // the action, then a marker write
        std::uint16_t action, marker;
        double milliseconds;
    };
    const Case cases[] = {
        {"shutter open delay",
         {{opShutterOpen}, {opReadoutSpeed, 1}},
         io::Shutter,
         io::VideoSpeed,
         20},
        {"shutter close delay",
         {{opShutterClose}, {opReadoutSpeed, 1}},
         io::Shutter,
         io::VideoSpeed,
         30},
        {"preamplifier on delay",
         {{opPreampOn}, {opReadoutSpeed, 1}},
         io::Preamp,
         io::VideoSpeed,
         40},
        {"preamplifier off: no delay",
         {{opPreampOff}, {opReadoutSpeed, 1}},
         io::Preamp,
         io::VideoSpeed,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        runToIdle(c.list);
        const double ms =
            double(writeClock(c.marker) - writeClock(c.action)) / ClocksPerMillisecond;
        EXPECT_NEAR(ms, c.milliseconds, 0.01);
    }

    // New delays replace the old ones.
    host.hostCommand(hcShutterOpenDelay, 3);
    log.Clear();
    runToIdle({{opShutterOpen}, {opReadoutSpeed, 1}});
    EXPECT_NEAR(double(writeClock(io::VideoSpeed) - writeClock(io::Shutter)) / ClocksPerMillisecond,
                3.0, 0.01);
}

TEST_F(ControllerListTest, MppCommandsSwitchTheirBitOnly) {
    struct Case {
        unsigned command;
        std::uint32_t mppAfter;
    };
    const Case sequence[] = {{hcMppExposureOn, 2}, {hcMppClockingOn, 3},  {hcMppExposureOff, 1},
                             {hcMppExposureOn, 3}, {hcMppClockingOff, 2}, {hcMppExposureOff, 0}};
    for (const Case &c : sequence) {
        SCOPED_TRACE(c.command);
        host.hostCommand(c.command);
        host.waitIdle();
        EXPECT_EQ(unit.Electronics().Mpp(), c.mppAfter);
    }
}

TEST_F(ControllerListTest, ListLongerThanTheBufferIsTakenButNotRun) {
    std::vector<ListEntry> list(4000, ListEntry{opParallelBin, 1});
    runToIdle(list);
    EXPECT_EQ(log.Total(io::PclkShift), 0u);
    // The next list that fits runs normally.
    runToIdle({{opParallelBin, 2}});
    EXPECT_EQ(log.Total(io::PclkShift), 2u);
}

TEST_F(ControllerListTest, RunningBeforeAnyListDoesNothing) {
    host.runList(true);
    host.waitIdle();
    EXPECT_TRUE(log.Writes().empty());
}

} // namespace
} // namespace brantis::firmware::test
