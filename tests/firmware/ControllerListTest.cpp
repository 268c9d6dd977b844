// The controller program's command lists and host commands, observed on the camera head:
// each opcode's effect, nested repeats, exposure timing, the delays it was given, and the
// readout handshake with the PC.
#include "ControllerFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace brantis::firmware::test {
namespace {

constexpr const ImageOption &Option200kHz = ImageOptions[2];

class ControllerListTest : public ControllerFixture, public ::testing::Test {
protected:
    void SetUp() override {
        startController(Option200kHz, settings);
        unit.clearLog(); // only what the test's own lists do
    }

    // Runs a list that reads no pixels and waits until the controller is idle again.
    void runToIdle(const std::vector<ListEntry> &list) {
        host.sendAndRunList(list);
        host.waitIdle();
    }

    // Clock of the n-th write (0-based) to a register in this test's log.
    std::uint64_t writeClock(UnitRegister reg, std::size_t n = 0) const {
        for (const RegisterWrite &write : unit.writes())
            if (write.reg == reg && n-- == 0)
                return write.clock;
        ADD_FAILURE() << "register $" << std::hex << static_cast<unsigned>(reg) << " not written";
        return 0;
    }

    ControllerSettings settings{
        .shutterCloseDelay = 30, .shutterOpenDelay = 20, .preampOnDelay = 40};
};

// One list (or host command) and the state of the head it must leave.
struct EffectCase {
    std::string name;
    std::vector<ListEntry> list;
    std::function<void(const UnitStandIn &)> check;
};

TEST_F(ControllerListTest, EachOpcodeActsOnTheHead) {
    const EffectCase cases[] = {
        {"clear", {{opClear}}, [](const UnitStandIn &u) { EXPECT_EQ(u.clears, 1u); }},
        {"parallel discard",
         {{opParallelDiscard, 7}},
         [](const UnitStandIn &u) {
             EXPECT_EQ(u.rowsDumped, 7u);
             EXPECT_EQ(u.rowsShifted, 0u);
         }},
        {"parallel bin",
         {{opParallelBin, 3}},
         [](const UnitStandIn &u) {
             EXPECT_EQ(u.rowsShifted, 3u);
             EXPECT_EQ(u.rowsDumped, 0u);
         }},
        {"serial discard",
         {{opSerialDiscard, 11}},
         [](const UnitStandIn &u) { EXPECT_EQ(u.serialDiscarded, 11u); }},
        {"serial binning",
         {{opSerialBinning, 4}},
         [](const UnitStandIn &u) { EXPECT_EQ(u.serialBinning, 4u); }},
        {"readout speed",
         {{opReadoutSpeed, 0xB5}},
         [](const UnitStandIn &u) { EXPECT_EQ(u.videoSpeed, 0xB5u); }},
        {"shutter open",
         {{opShutterOpen}},
         [](const UnitStandIn &u) { EXPECT_TRUE(u.shutterOpen); }},
        {"shutter open then close",
         {{opShutterOpen}, {opShutterClose}},
         [](const UnitStandIn &u) { EXPECT_FALSE(u.shutterOpen); }},
        {"preamplifier off",
         {{opPreampOff}},
         [](const UnitStandIn &u) { EXPECT_FALSE(u.preampOn); }},
        {"preamplifier off then on",
         {{opPreampOff}, {opPreampOn}},
         [](const UnitStandIn &u) { EXPECT_TRUE(u.preampOn); }},
        {"preflash",
         {{opPreflash, 25}},
         [](const UnitStandIn &u) {
             EXPECT_FALSE(u.preflashLit);
             EXPECT_NEAR(double(u.preflashClocks), 25.0 * ClocksPerMillisecond, 100.0);
         }},
        {"exposure count alone",
         {{opExposureCount, 900}},
         [](const UnitStandIn &u) { EXPECT_TRUE(u.writes().empty()); }},
        {"serial read of no pixels",
         {{opSerialRead, 0}},
         [](const UnitStandIn &u) {
             EXPECT_EQ(u.pixelsRead, 0u);
             EXPECT_TRUE(u.fifoEmpty());
         }},
        {"opcode this controller does not offer",
         {{ListOpcode(8), 5}, {opParallelBin, 2}},
         [](const UnitStandIn &u) { EXPECT_EQ(u.rowsShifted, 2u); }},
        {"unknown opcode with parameter bit 15 set",
         {{ListOpcode(0xC8), 0x8001}, {opParallelBin, 2}},
         [](const UnitStandIn &u) { EXPECT_EQ(u.rowsShifted, 2u); }},
        {"skipped block holding a repeat count above 32767",
         {{opRepeat, 0},
          {opRepeat, 0x9000},
          {opParallelBin, 5},
          {opEndRepeat},
          {opEndRepeat},
          {opParallelBin, 1}},
         [](const UnitStandIn &u) { EXPECT_EQ(u.rowsShifted, 1u); }},
        {"end repeat without a block",
         {{opEndRepeat}, {opParallelBin, 1}},
         [](const UnitStandIn &u) { EXPECT_EQ(u.rowsShifted, 1u); }},
    };
    for (const EffectCase &c : cases) {
        SCOPED_TRACE(c.name);
        unit = UnitStandIn(unit.geometry());
        runToIdle(c.list);
        c.check(unit);
    }
}

TEST_F(ControllerListTest, SerialReadPushesEachPixelAndHoldsBusyUntilTheFifoIsRead) {
    host.sendAndRunList({{opParallelBin, 1}, {opSerialDiscard, 4}, {opSerialRead, 5}});
    host.runFor(50 * ClocksPerMillisecond);
    // Readout over, pixels still in the card: HF3 says so and HF2 keeps the PC off.
    EXPECT_EQ(host.isr() & (IsrHf2 | IsrHf3), IsrHf2 | IsrHf3);
    std::vector<std::uint16_t> pixels;
    while (!unit.fifoEmpty())
        pixels.push_back(unit.popFifo());
    EXPECT_EQ(pixels, (std::vector<std::uint16_t>{0, 2, 4, 6, 8})); // row 0 of the ramp
    host.runFor(ClocksPerMillisecond);
    EXPECT_TRUE(host.idle());
}

TEST_F(ControllerListTest, FrameNeverReadDoesNotBlockTheNextList) {
    // The PC gives up on a frame: its pixels stay in the card's FIFO.
    host.sendAndRunList({{opParallelBin, 1}, {opSerialRead, 8}});
    host.runFor(10 * ClocksPerMillisecond);
    ASSERT_EQ(host.isr() & (IsrHf2 | IsrHf3), IsrHf2 | IsrHf3);
    ASSERT_FALSE(unit.fifoEmpty());

    // A clear as the driver's ClearCcd sends it: no FIFO reset at all.
    unit.clearLog();
    host.sendList({{opClear}});
    host.waitIdle();
    host.hostCommand(hcRunList);
    host.waitIdle();
    EXPECT_EQ(unit.clears, 1u);
    // A frame list as long as the driver's: its entries do not all fit in the host port, so
    // they must be taken before the FIFO reset that follows them.
    host.sendAndRunList({{opExposureCount, 1},
                         {opSerialBinning, 1},
                         {opReadoutSpeed, 37},
                         {opExpose, 1},
                         {opParallelDiscard, 3},
                         {opParallelBin, 1},
                         {opSerialRead, 4}});
    EXPECT_EQ(host.readFrame(4).size(), 4u);
    host.waitIdle();
    EXPECT_EQ(unit.rowsDumped, 3u);
    EXPECT_EQ(unit.pixelsRead, 12u);
}

TEST_F(ControllerListTest, HalfSentListIsDroppedWhenTheNextCommandComes) {
    // The PC gives up after two entries (a time-out); its next list begins with command 28.
    const auto sendHalfList = [&] {
        host.hostCommand(hcBeginList);
        host.sendWord(std::uint32_t{5} << 8 | opParallelBin);
        host.sendWord(std::uint32_t{5} << 8 | opParallelBin);
        host.runFor(ClocksPerMillisecond);
    };
    sendHalfList();
    host.sendAndRunList({{opParallelDiscard, 2}});
    host.waitIdle();
    EXPECT_EQ(unit.rowsShifted, 0u);
    EXPECT_EQ(unit.rowsDumped, 2u);

    // Run straight after a half list: nothing of it runs.
    sendHalfList();
    host.hostCommand(hcRunList);
    host.waitIdle();
    EXPECT_EQ(unit.rowsShifted, 0u);
}

TEST_F(ControllerListTest, ListWithoutPixelsEndsWithoutTheReadoutFlag) {
    host.sendAndRunList({{opParallelBin, 1}, {opSerialDiscard, 10}});
    std::uint8_t seen = 0;
    for (int poll = 0; poll < 100 && !host.idle(); ++poll) {
        seen |= host.isr();
        host.runFor(10 * ClocksPerMicrosecond);
    }
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(seen & IsrHf3, 0);
}

TEST_F(ControllerListTest, NestedRepeatsRunTheirBlocksInOrder) {
    // 3 x (shift a row, 2 x (read 2), discard 1); a block repeated 0 times is skipped with
    // the blocks nested in it; then one dump.
    host.sendAndRunList({{opRepeat, 3},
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
                         {opParallelDiscard, 1}});
    const std::vector<std::uint16_t> frame = host.readFrame(100);
    host.waitIdle();

    std::vector<UnitRegister> order;
    for (const RegisterWrite &write : unit.writes())
        if (write.reg != UnitRegister::FifoData && write.reg != UnitRegister::CardStatus)
            order.push_back(write.reg);
    using R = UnitRegister;
    const std::vector<R> row{R::PclkShift, R::SclkDiscard};
    std::vector<R> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), row.begin(), row.end());
    expected.push_back(R::PclkDump);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(unit.pixelsRead, 12u);
    EXPECT_EQ(frame.size(), 12u);
    EXPECT_EQ(unit.rowsShifted, 3u);
    EXPECT_EQ(unit.rowsDumped, 1u);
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
        unit.clearLog();
        runToIdle(
            {{opExposureCount, c.count}, {opShutterOpen}, {opExpose, c.scale}, {opShutterClose}});
        const double openMs =
            double(writeClock(UnitRegister::Shutter, 1) - writeClock(UnitRegister::Shutter, 0)) /
            ClocksPerMillisecond;
        const double exposureMs = openMs - settings.shutterOpenDelay;
        EXPECT_NEAR(exposureMs, c.milliseconds, c.milliseconds * 0.01 + 0.01);
    }
}

TEST_F(ControllerListTest, WaitsTheDelaysItWasGiven) {
    struct Case {
        const char *name;
        std::vector<ListEntry> list; // the action, then a marker write
        UnitRegister action, marker;
        double milliseconds;
    };
    const Case cases[] = {
        {"shutter open delay",
         {{opShutterOpen}, {opReadoutSpeed, 1}},
         UnitRegister::Shutter,
         UnitRegister::VideoSpeed,
         20},
        {"shutter close delay",
         {{opShutterClose}, {opReadoutSpeed, 1}},
         UnitRegister::Shutter,
         UnitRegister::VideoSpeed,
         30},
        {"preamplifier on delay",
         {{opPreampOn}, {opReadoutSpeed, 1}},
         UnitRegister::Preamp,
         UnitRegister::VideoSpeed,
         40},
        {"preamplifier off: no delay",
         {{opPreampOff}, {opReadoutSpeed, 1}},
         UnitRegister::Preamp,
         UnitRegister::VideoSpeed,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unit.clearLog();
        runToIdle(c.list);
        const double ms =
            double(writeClock(c.marker) - writeClock(c.action)) / ClocksPerMillisecond;
        EXPECT_NEAR(ms, c.milliseconds, 0.01);
    }

    // New delays replace the old ones.
    host.hostCommand(hcShutterOpenDelay, 3);
    unit.clearLog();
    runToIdle({{opShutterOpen}, {opReadoutSpeed, 1}});
    EXPECT_NEAR(double(writeClock(UnitRegister::VideoSpeed) - writeClock(UnitRegister::Shutter)) /
                    ClocksPerMillisecond,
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
        EXPECT_EQ(unit.mpp, c.mppAfter);
    }
}

TEST_F(ControllerListTest, ListLongerThanTheBufferIsTakenButNotRun) {
    std::vector<ListEntry> list(4000, ListEntry{opParallelBin, 1});
    runToIdle(list);
    EXPECT_EQ(unit.rowsShifted, 0u);
    // The next list that fits runs normally.
    runToIdle({{opParallelBin, 2}});
    EXPECT_EQ(unit.rowsShifted, 2u);
}

TEST_F(ControllerListTest, RunningBeforeAnyListDoesNothing) {
    host.runList();
    host.waitIdle();
    EXPECT_TRUE(unit.writes().empty());
}

} // namespace
} // namespace brantis::firmware::test
