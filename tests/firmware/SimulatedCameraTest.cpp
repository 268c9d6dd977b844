// The controller images on the whole simulated camera (card, emulated DSP, electronics
// unit, CCD with the ramp scene), driven through the card's ports as the driver drives them.
#include "CardPortHost.h"
#include "ControllerFixture.h"
#include "RampScene.h"
#include "SimulatedUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace brantis::firmware::test {
namespace {

// Wide enough that binned ramp sums cross every converter's range.
const sim::CcdGeometry RampCcd{.serialSize = 2048, .parallelSize = 20, .preScan = 6, .postScan = 3};

// The ramp camera, free of the wall clock: the unit's waits take no real time.
sim::UnitOptions RampCamera() {
    sim::UnitOptions options;
    options.geometry = RampCcd;
    options.scene = std::make_unique<sim::RampScene>(RampCcd);
    options.timeFactor = 0.0;
    return options;
}

class SimulatedCameraTest : public ::testing::TestWithParam<ImageOption> {
protected:
    SimulatedCameraTest() : unit(RampCamera()), host(unit, CardBase) {}

    void SetUp() override {
        const ImageOption &image = GetParam();
        host.initController(image.image, *image.bytes, image.adcRegister, ShutterOpenDelay,
                            ShutterCloseDelay);
        host.waitIdle();
    }

    // Simulated milliseconds a list takes from hcRunList until the host sees `bits` set
    // (or idle when bits is 0).
    double listMilliseconds(const std::vector<ListEntry> &list, std::uint8_t bits = 0) {
        host.startList(list, bits != 0);
        const std::uint64_t start = unit.Clock();
        if (bits == 0)
            host.waitIdle();
        else
            host.waitIsr(bits);
        return double(unit.Clock() - start) / ClocksPerMillisecond;
    }

    static constexpr std::uint16_t ShutterOpenDelay = 20, ShutterCloseDelay = 30;
    sim::SimulatedUnit unit;
    CardPortHost host;
};

TEST_P(SimulatedCameraTest, BootsIdleAndReadyWithTheOptionsResolution) {
    EXPECT_EQ(host.isr() & (IsrHf2 | IsrHf3), 0);
    EXPECT_EQ(unit.Electronics().AdcBits(), GetParam().adcBits);
    EXPECT_EQ(unit.Electronics().Mpp(), 0u);
}

// The list the driver builds for a frame with the shutter closed: preamplifier off for the
// exposure, two clearings, exposure, region with lead, trail and rows after.
TEST_P(SimulatedCameraTest, ReadsTheRampFrameAsTheDriverAsksForIt) {
    const unsigned bits = GetParam().adcBits;
    // Region: columns 4.., 1020 pixels of 2; rows 3.., 2 rows of 8. The trail is then 1.
    const unsigned serialStart = 4, serialCount = 1020, serialBin = 2;
    const unsigned parallelStart = 3, parallelCount = 2, parallelBin = 8;
    const std::uint16_t lead = serialStart + RampCcd.preScan;
    const std::uint16_t trail =
        RampCcd.serialSize + RampCcd.postScan - lead - serialCount * serialBin;
    const std::uint16_t rowsAfter =
        RampCcd.parallelSize - parallelStart - parallelCount * parallelBin;
    const std::vector<ListEntry> list{{opPreampOff},
                                      {opExposureCount, 140},
                                      {opSerialBinning, serialBin},
                                      {opReadoutSpeed, 37},
                                      {opRepeat, 2},
                                      {opParallelDiscard, std::uint16_t(RampCcd.parallelSize)},
                                      {opEndRepeat},
                                      {opExpose, 1},
                                      {opPreampOn},
                                      {opParallelDiscard, parallelStart},
                                      {opSerialDiscard, std::uint16_t(RampCcd.SerialLength() * 5)},
                                      {opRepeat, parallelCount},
                                      {opParallelBin, parallelBin},
                                      {opSerialDiscard, lead},
                                      {opSerialRead, serialCount},
                                      {opSerialDiscard, trail},
                                      {opEndRepeat},
                                      {opParallelDiscard, rowsAfter}};

    std::vector<std::uint16_t> expected;
    for (unsigned row = 0; row < parallelCount; ++row)
        for (unsigned pixel = 0; pixel < serialCount; ++pixel) {
            float charge = 0;
            for (unsigned r = 0; r < parallelBin; ++r)
                for (unsigned c = 0; c < serialBin; ++c)
                    charge += sim::RampScene::Value(parallelStart + row * parallelBin + r,
                                                    serialStart + pixel * serialBin + c);
            expected.push_back(
                static_cast<std::uint16_t>(std::min(charge, float((1u << bits) - 1))));
        }

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        host.startList(list, true);
        const std::vector<std::uint16_t> read = host.readFrame(expected.size());
        ASSERT_EQ(read.size(), expected.size());
        const auto [got, want] = std::mismatch(read.begin(), read.end(), expected.begin());
        EXPECT_TRUE(got == read.end())
            << "word " << (got - read.begin()) << " is " << *got << ", not " << *want;
        host.waitIdle();
    }
}

TEST_P(SimulatedCameraTest, ConvertsAtTheOptionsPixelTime) {
    const unsigned pixels = 1000;
    const double ms = listMilliseconds({{opParallelBin, 1}, {opSerialRead, pixels}}, IsrHf3);
    const double rowShift = 6 * 42 / 1000.0; // parallel states x parallel delay
    const double expected = rowShift + pixels * GetParam().pixelTimeUs / 1000.0;
    EXPECT_NEAR(ms, expected, expected * 0.01);
}

TEST_P(SimulatedCameraTest, ExposesForTheRequestedTime) {
    struct Case {
        std::uint16_t count, scale;
        double milliseconds;
    };
    for (const Case &c : {Case{250, 1, 250}, Case{50000, 2, 100000}}) {
        SCOPED_TRACE(c.milliseconds);
        const double closed = listMilliseconds({{opExposureCount, c.count}, {opExpose, c.scale}});
        EXPECT_NEAR(closed, c.milliseconds, c.milliseconds * 0.01);
        const double shuttered = listMilliseconds(
            {{opExposureCount, c.count}, {opShutterOpen}, {opExpose, c.scale}, {opShutterClose}});
        EXPECT_NEAR(shuttered - ShutterOpenDelay - ShutterCloseDelay, c.milliseconds,
                    c.milliseconds * 0.01);
        EXPECT_FALSE(unit.Head().ShutterOpen());
    }
}

TEST_P(SimulatedCameraTest, FrameNeverReadDoesNotBlockTheNextList) {
    host.startList({{opParallelBin, 1}, {opSerialRead, 100}}, true);
    host.waitIsr(IsrHf2 | IsrHf3); // readout over, frame left in the FIFO
    // A clear as the driver's ClearCcd sends it (no FIFO reset), then a frame read in full.
    host.startList({{opClear}}, false);
    host.waitIdle();
    host.startList(
        {{opParallelBin, 1}, {opSerialDiscard, std::uint16_t(RampCcd.preScan)}, {opSerialRead, 5}},
        true);
    const std::vector<std::uint16_t> row0{0, 2, 4, 6, 8}; // ramp row 0 after the clear
    EXPECT_EQ(host.readFrame(5), row0);
    host.waitIdle();
}

INSTANTIATE_TEST_SUITE_P(AllOptions, SimulatedCameraTest, ::testing::ValuesIn(ImageOptions),
                         [](const auto &image) { return "DSPProgram" + image.param.name; });

} // namespace
} // namespace brantis::firmware::test
