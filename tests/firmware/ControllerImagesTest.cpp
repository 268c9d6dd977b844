// Each controller image boots as the driver boots it, comes up idle and ready, and reads
// frames at its converter's bit depth and pixel time, on the simulated camera's real unit.
#include "ControllerFixture.h"

#include <algorithm>
#include <vector>

namespace brantis::firmware::test {
namespace {

// A region of the CCD with its binning, in unbinned pixels.
struct Region {
    unsigned serialStart, serialCount, serialBin;
    unsigned parallelStart, parallelCount, parallelBin;
};

// The list the driver builds for one frame with the shutter kept closed and no clearing
// (the ramp needs none), with its lead, trail and rows-after discards.
std::vector<ListEntry> ReadoutList(const sim::CcdGeometry &ccd, const Region &region) {
    const auto u16 = [](long value) { return static_cast<std::uint16_t>(value); };
    const long lead = region.serialStart + ccd.preScan;
    const long trail =
        long(ccd.serialSize) + ccd.postScan - lead - long(region.serialCount) * region.serialBin;
    const long rowsAfter = long(ccd.parallelSize) - region.parallelStart -
                           long(region.parallelCount) * region.parallelBin;
    std::vector<ListEntry> list{{opExposureCount, 5},
                                {opSerialBinning, u16(region.serialBin)},
                                {opReadoutSpeed, 37},
                                {opExpose, 1}};
    if (region.parallelStart != 0)
        list.push_back({opParallelDiscard, u16(region.parallelStart)});
    list.push_back({opSerialDiscard, u16(ccd.SerialLength() * 5)});
    list.push_back({opRepeat, u16(region.parallelCount)});
    list.push_back({opParallelBin, u16(region.parallelBin)});
    if (lead != 0)
        list.push_back({opSerialDiscard, u16(lead)});
    list.push_back({opSerialRead, u16(region.serialCount)});
    if (trail > 0)
        list.push_back({opSerialDiscard, u16(trail)});
    list.push_back({opEndRepeat});
    if (rowsAfter > 0)
        list.push_back({opParallelDiscard, u16(rowsAfter)});
    return list;
}

// What the frame must hold: binned ramp sums in readout order, clipped by the converter.
std::vector<std::uint16_t> ExpectedFrame(const Region &region, unsigned adcBits) {
    std::vector<std::uint16_t> frame;
    for (unsigned row = 0; row < region.parallelCount; ++row)
        for (unsigned pixel = 0; pixel < region.serialCount; ++pixel) {
            float charge = 0;
            for (unsigned r = 0; r < region.parallelBin; ++r)
                for (unsigned c = 0; c < region.serialBin; ++c)
                    charge +=
                        sim::RampScene::Value(region.parallelStart + row * region.parallelBin + r,
                                              region.serialStart + pixel * region.serialBin + c);
            frame.push_back(
                static_cast<std::uint16_t>(std::min(charge, float((1u << adcBits) - 1))));
        }
    return frame;
}

// Wide enough for the ramp to reach 4095, so binned sums cross every converter's range.
constexpr sim::CcdGeometry WideCcd{2060, 20, 6, 3};

class ControllerImagesTest : public ControllerFixture,
                             public ::testing::TestWithParam<ImageOption> {
protected:
    ControllerImagesTest() : ControllerFixture(WideCcd) {}
};

TEST_P(ControllerImagesTest, BootsToIdleAndReadyAndTakesTheConfiguration) {
    const ImageOption &option = GetParam();
    ASSERT_EQ(*option.bytes, FindImageOption(option.name[0])->ProgramWords * 3u);

    startController(option, {.parallelDelay = 17, .parallelStates = 4});
    // Idle means asleep in WAIT with nothing pending: the simulator can skip the time.
    dsp56k::Core &dsp = unit.Dsp();
    EXPECT_EQ(dsp.run(dsp.clock() + ClocksPerMillisecond).reason, dsp56k::StopReason::Waiting);
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(host.cvr() & CvrHc, 0) << "HC must be clear once taken";
    EXPECT_EQ(unit.Electronics().AdcBits(), option.adcBits);
    EXPECT_EQ(log.Last(sim::io::PclkDelay), 17u);
    EXPECT_EQ(log.Last(sim::io::PclkStates), 4u);
    EXPECT_EQ(unit.Electronics().Mpp(), 0u);
}

TEST_P(ControllerImagesTest, FramesShowTheOptionsBitDepthAndPixelTime) {
    const ImageOption &option = GetParam();
    startController(option);
    // Eight rows and two columns a pixel: sums from 72 to about 65400, so each converter's
    // clipping shows and 16 bits keep every value.
    const Region region{.serialStart = 10,
                        .serialCount = 1020,
                        .serialBin = 2,
                        .parallelStart = 3,
                        .parallelCount = 2,
                        .parallelBin = 8};
    const std::vector<ListEntry> list = ReadoutList(WideCcd, region);
    const std::vector<std::uint16_t> expected = ExpectedFrame(region, option.adcBits);

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        log.Clear();
        host.startList(list, true);
        EXPECT_EQ(host.readFrame(expected.size()), expected);
        host.waitIdle();
        EXPECT_FALSE(host.fifoHasData());
        EXPECT_FALSE(host.fifoOverflowed());

        // Within a row the converter runs back to back at its pixel time.
        const std::vector<std::uint64_t> &done = log.Conversions();
        ASSERT_EQ(done.size(), expected.size());
        for (std::size_t i = 1; i < region.serialCount; ++i)
            ASSERT_EQ(done[i] - done[i - 1], option.pixelTimeUs * ClocksPerMicrosecond)
                << "pixel " << i;
        // Clear the CCD again so the second frame reads the same ramp.
        host.startList({{opClear}}, false);
        host.waitIdle();
    }
}

INSTANTIATE_TEST_SUITE_P(AllOptions, ControllerImagesTest, ::testing::ValuesIn(ImageOptions),
                         [](const auto &image) { return "DSPProgram" + image.param.name; });

} // namespace
} // namespace brantis::firmware::test
