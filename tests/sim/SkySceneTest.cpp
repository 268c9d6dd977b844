// The sky scene's statistics as the converter sees them: bias and read noise in the
// pre-scan, dark current growing with time, stars only with the shutter open, and the
// same frames for the same seed.
#include "SkyScene.h"
#include "UnitBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using namespace sim;
using simtest::UnitBench;

const CcdGeometry Field{160, 120, 12, 4};

struct Statistics {
    double mean = 0;
    double sigma = 0;
    double maximum = 0;
};

// Over the given columns of every row.
Statistics Measure(const std::vector<std::vector<uint32_t>> &frame, uint32_t first,
                   uint32_t count) {
    std::vector<double> values;
    for (const auto &row : frame) {
        values.insert(values.end(), row.begin() + first, row.begin() + first + count);
    }
    Statistics s;
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    for (double v : values) {
        s.sigma += (v - s.mean) * (v - s.mean);
        s.maximum = std::max(s.maximum, v);
    }
    s.sigma = std::sqrt(s.sigma / (values.size() - 1));
    return s;
}

// A frame after `seconds` of integration with the shutter open or closed.
std::vector<std::vector<uint32_t>> Expose(UnitBench &bench, double seconds, bool open) {
    bench.Write(io::CcdClear, 1);
    bench.Write(io::Shutter, open ? 1 : 0);
    bench.Wait(seconds);
    bench.Write(io::Shutter, 0);
    return bench.ReadFrame();
}

class SkySceneTest : public ::testing::Test {
protected:
    UnitBench bench{Field, std::make_unique<SkyScene>(Field, 7)};
    const SkyParameters sky = SkyParameters{};
    const double bias = sky.response.biasCode;
    const double gain = sky.response.electronsPerCode;
};

TEST_F(SkySceneTest, PreScanShowsBiasAndReadNoise) {
    const Statistics preScan = Measure(Expose(bench, 0.0, false), 0, Field.preScan);
    const double readNoise = sky.response.readNoiseElectrons / gain; // codes
    EXPECT_NEAR(preScan.mean, bias, 0.5);
    EXPECT_NEAR(preScan.sigma, readNoise, 0.1 * readNoise);
}

TEST_F(SkySceneTest, DarkCurrentGrowsWithTimeAndDarkFramesHoldNoStars) {
    const double times[] = {10.0, 100.0, 400.0};
    for (double seconds : times) {
        const auto frame = Expose(bench, seconds, false);
        const Statistics image = Measure(frame, Field.preScan, Field.serialSize);
        const double dark = sky.darkElectronsPerSecond * seconds / gain; // codes
        EXPECT_NEAR(image.mean - bias, dark, 0.05 * dark + 0.2) << seconds << " s";
        // Shot and read noise only: no pixel far out.
        const double noise = std::hypot(std::sqrt(sky.darkElectronsPerSecond * seconds),
                                        sky.response.readNoiseElectrons) /
                             gain;
        EXPECT_LT(image.maximum - image.mean, 6 * noise) << seconds << " s";
    }
}

TEST_F(SkySceneTest, StarsAndSkyAppearOnlyWithTheShutterOpen) {
    const double seconds = 2.0;
    const Statistics dark = Measure(Expose(bench, seconds, false), Field.preScan, Field.serialSize);
    const auto lightFrame = Expose(bench, seconds, true);
    const Statistics light = Measure(lightFrame, Field.preScan, Field.serialSize);
    EXPECT_GT(light.mean - dark.mean, sky.skyElectronsPerSecond * seconds / gain * 0.9);
    EXPECT_GT(light.maximum - light.mean, 100 * dark.sigma) << "at least one star";
    // The pre-scan sees no light.
    EXPECT_NEAR(Measure(lightFrame, 0, Field.preScan).mean, bias, 0.5);
}

TEST_F(SkySceneTest, PreflashAddsItsLightBehindAClosedShutter) {
    bench.Write(io::CcdClear, 1);
    bench.Write(io::Preflash, 1);
    bench.Wait(0.5);
    bench.Write(io::Preflash, 0);
    const Statistics image = Measure(bench.ReadFrame(), Field.preScan, Field.serialSize);
    const double expected = sky.preflashElectronsPerSecond * 0.5 / gain;
    EXPECT_NEAR(image.mean - bias, expected, 0.05 * expected);
}

TEST(SkySceneSeedTest, SameSeedSameFramesOtherSeedOtherField) {
    auto frameFor = [](uint64_t seed) {
        UnitBench bench{Field, std::make_unique<SkyScene>(Field, seed)};
        return Expose(bench, 1.0, true);
    };
    EXPECT_EQ(frameFor(3), frameFor(3));
    EXPECT_NE(frameFor(3), frameFor(4));
}

} // namespace
