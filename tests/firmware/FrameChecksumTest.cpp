// Whole frames of the controller images on the simulated camera, pinned down to the last bit:
// a checksum of every pixel and the DSP's clock when the controller is idle again, for the
// ramp and for seeded skies. Any change to the emulator or the unit that moves a pixel or a
// clock (a stall, a wait state, a converter timing) shows here; a deliberate change of the
// scenes or the firmware updates the values.
#include "CardPortHost.h"
#include "ControllerFixture.h"
#include "Scene.h"
#include "SimulatedUnit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brantis::firmware::test {
namespace {

struct FrameCase {
    const char *name;
    const char *scene;
    std::uint64_t seed;
    const ImageOption &image;
    std::uint8_t adcRegister; // the card's ADC register value for the image's converter
    std::uint16_t bin;        // serial and parallel
    std::uint64_t checksum;   // FNV-1a of the pixels, little end first
    std::uint64_t idleClock;  // DSP clocks since power-up once the controller is idle again
};

void PrintTo(const FrameCase &frame, std::ostream *out) {
    *out << frame.name;
}

std::uint64_t Checksum(const std::vector<std::uint16_t> &pixels) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const std::uint16_t pixel : pixels)
        for (const unsigned byte : {pixel & 0xFFu, pixel >> 8u & 0xFFu})
            hash = (hash ^ byte) * 0x100000001B3u;
    return hash;
}

class FrameChecksumTest : public ::testing::TestWithParam<FrameCase> {};

// A frame as the driver asks for it: exposure with the shutter open, the CCD flushed, then
// every binned row with its lead and trail discarded.
TEST_P(FrameChecksumTest, FrameAndClocksAreThoseOfTheReference) {
    const FrameCase &c = GetParam();
    sim::UnitOptions options;
    options.geometry = FrameCcd;
    options.scene = sim::MakeScene(c.scene, FrameCcd, c.seed);
    options.timeFactor = 0;
    sim::SimulatedUnit unit(std::move(options));
    CardPortHost host(unit, CardBase);
    host.initController(c.image.image, *c.image.bytes, c.adcRegister);
    host.waitIdle();

    const unsigned columns = FrameCcd.serialSize / c.bin, rows = FrameCcd.parallelSize / c.bin;
    std::vector<ListEntry> list{{opExposureCount, 30}, {opSerialBinning, c.bin},
                                {opReadoutSpeed, 37},  {opShutterOpen},
                                {opExpose, 1},         {opShutterClose}};
    AppendBinnedFrame(list, FrameCcd, c.bin);
    host.startList(list, true);
    const std::vector<std::uint16_t> frame = host.readFrame(std::size_t{columns} * rows);
    host.waitIdle();
    ASSERT_EQ(frame.size(), std::size_t{columns} * rows);
    EXPECT_EQ(Checksum(frame), c.checksum) << std::hex << "0x" << Checksum(frame);
    EXPECT_EQ(unit.Clock(), c.idleClock);
}

const FrameCase Frames[] = {
    {"Ramp500kHz", "ramp", 1, ImageOptions[4], 0x05, 1, 0x9014FAAAC8688905, 3717542},
    {"SkyBinned500kHz", "sky", 1, ImageOptions[4], 0x05, 2, 0xE73326CFD4379B7D, 2259338},
    {"Sky40kHz", "sky", 7, ImageOptions[0], 0x3F, 1, 0xA4F7433FBB62DBCA, 25736220},
};

INSTANTIATE_TEST_SUITE_P(Reference, FrameChecksumTest, ::testing::ValuesIn(Frames),
                         [](const auto &instance) { return std::string(instance.param.name); });

} // namespace
} // namespace brantis::firmware::test
