// The frames a calibration pipeline takes: biases with their column pattern, darks whose
// hot pixels and pattern subtract away and grow with exposure, flats that show the optics
// and correct the sky frames of the same seed, and the preflash LED.
#include "FlatScene.h"
#include "FrameStatistics.h"
#include "Optics.h"
#include "SkyScene.h"
#include "UnitBench.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sim;
using namespace simtest;

// Each test puts a seeded scene on a UnitBench, takes frames and compares statistics of the image
// area with figures worked out from the default parameters. Pixels are in codes: biasCode is
// subtracted first, then electronsPerCode converts between codes and electrons. Differences of two
// frames cancel what both share, which leaves either the noise or the light alone. The scenes all
// use seed 7, so fixed patterns repeat between frames and between benches.
const SceneParameters Defaults;
// Must stay below Defaults, which it copies from: objects at namespace scope in one file are
// initialised in order of definition.
const ConverterResponse Converter = Defaults.response;
constexpr double Saturated = 65535; // codes

// Leaves out the pre-scan columns, which sit at the bare bias level and would pull the image
// statistics towards it.
Image ImageArea(const Frame &frame) {
    return Crop(frame, StarField.preScan, StarField.serialSize);
}

// Per column, the mean over all rows.
std::vector<double> ColumnMeans(const Image &image) {
    std::vector<double> means(image.columns, 0.0);
    for (uint32_t row = 0; row < image.rows; ++row) {
        for (uint32_t column = 0; column < image.columns; ++column) {
            means[column] += image.At(row, column) / image.rows;
        }
    }
    return means;
}

// Means are removed and the scale divided out, so 1 means the same shape whatever the offset or
// gain. Both lists need equal length, and a constant list gives 0/0, which is NaN.
double Correlation(const std::vector<double> &a, const std::vector<double> &b) {
    const double ma = Mean(a), mb = Mean(b);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(CalibrationFramesTest, BiasFramesShowReadNoiseAndAFixedColumnPattern) {
    UnitBench bench{StarField, std::make_unique<SkyScene>(StarField, 7)};
    const Frame first = bench.Expose(0, false);
    const Frame second = bench.Expose(0, false);
    EXPECT_NEAR(Mean(Crop(first, 0, StarField.preScan).values), Converter.biasCode, 1.0)
        << "the pre-scan";
    const double readNoise = Converter.readNoiseElectrons / Converter.electronsPerCode; // codes
    // Subtracting cancels the column pattern, but two independent noises add in quadrature. A read
    // noise of 3 codes would show as 4.24 here, hence the division by the root of 2 below.
    const Level difference = ClippedLevel(Difference(ImageArea(first), ImageArea(second)).values);
    EXPECT_NEAR(difference.mean, 0, 0.1);
    EXPECT_NEAR(difference.sigma / std::sqrt(2.0), readNoise, 0.05 * readNoise);
    // Averaged down the columns the noise falls to 0.3 codes, and the pattern shows: about
    // 1 code RMS, the same in both frames.
    const std::vector<double> columns = ColumnMeans(ImageArea(first));
    const double spread = ClippedLevel(columns).sigma;
    EXPECT_GT(spread, 0.8);
    EXPECT_LT(spread, 1.4);
    // With noise of 0.3 on a pattern of 1, the expected correlation is 1 / (1 + 0.09), about 0.92,
    // so 0.8 leaves a margin.
    EXPECT_GT(Correlation(columns, ColumnMeans(ImageArea(second))), 0.8);
}

TEST(CalibrationFramesTest, DarkFramesOfOneSeedSubtractToPureNoise) {
    UnitBench bench{StarField, std::make_unique<SkyScene>(StarField, 7)};
    const double seconds = 60;
    const Image first = ImageArea(bench.Expose(seconds, false));
    const Image second = ImageArea(bench.Expose(seconds, false));
    // Each dark alone: hot pixels far out of its noise.
    const Level dark = ClippedLevel(first.values);
    size_t hot = 0;
    for (double code : first.values) {
        hot += code > dark.mean + 20 * dark.sigma;
    }
    EXPECT_GE(hot, 20u);
    // Their difference: every pixel within its own shot and read noise.
    std::vector<double> z;
    size_t outliers = 0;
    for (size_t i = 0; i < first.values.size(); ++i) {
        // A clipped pixel has lost its noise and would make the scatter look too small, so the
        // test stops on one.
        ASSERT_LT(std::max(first.values[i], second.values[i]), Saturated);
        // The average of both frames estimates the pixel's charge. Noise can take it below the
        // bias, and the floor at zero keeps the root below from a negative argument.
        const double electrons =
            std::max(0.0, (first.values[i] + second.values[i]) / 2 - Converter.biasCode) *
            Converter.electronsPerCode;
        // Shot noise has a variance equal to the electrons, and the factor 2 stands for the two
        // frames. With 100 electrons and a read noise of 5, sigma is the root of 2 * (100 + 25),
        // about 15.8 electrons.
        const double sigma =
            std::sqrt(2 * (electrons + std::pow(Converter.readNoiseElectrons, 2))) /
            Converter.electronsPerCode;
        z.push_back((first.values[i] - second.values[i]) / sigma);
        outliers += std::fabs(z.back()) > 5;
    }
    EXPECT_NEAR(Mean(z), 0, 0.02);
    double squares = 0;
    for (double v : z) {
        squares += v * v;
    }
    EXPECT_NEAR(std::sqrt(squares / z.size()), 1.0, 0.05);
    // Normal noise passes 5 sigma less than once in a million values, so a few hot pixels that
    // failed to repeat would exceed this allowance.
    EXPECT_LE(outliers, 3u);
}

TEST(CalibrationFramesTest, DarkCurrentAndHotPixelsGrowWithExposure) {
    UnitBench bench{StarField, std::make_unique<SkyScene>(StarField, 7)};
    const Image ten = ImageArea(bench.Expose(10, false));
    const Image hundred = ImageArea(bench.Expose(100, false));
    for (const auto &[dark, seconds] : {std::pair{&ten, 10.0}, std::pair{&hundred, 100.0}}) {
        const double electrons = Defaults.darkElectronsPerSecond * seconds;
        // The fixed 0.3 electrons keep the tolerance from shrinking to nothing when the short
        // exposure gathers little charge.
        EXPECT_NEAR((ClippedLevel(dark->values).mean - Converter.biasCode) *
                        Converter.electronsPerCode,
                    electrons, 0.05 * electrons + 0.3)
            << seconds << " s";
    }
    const double tenLevel = Median(ten.values), hundredLevel = Median(hundred.values);
    const double noise = ClippedLevel(hundred.values).sigma;
    double tenExcess = 0, hundredExcess = 0;
    size_t hot = 0;
    for (size_t i = 0; i < hundred.values.size(); ++i) {
        // Pixels are chosen in the long exposure, where they stand out best. Saturated ones are
        // left out because their clipped excess would pull the ratio below 10.
        if (hundred.values[i] > hundredLevel + 30 * noise && hundred.values[i] < Saturated) {
            tenExcess += ten.values[i] - tenLevel;
            hundredExcess += hundred.values[i] - hundredLevel;
            ++hot;
        }
    }
    EXPECT_GE(hot, 20u);
    // Sums are divided rather than averaging ratios per pixel, since a small excess at 10 s would
    // make single ratios very noisy.
    EXPECT_NEAR(hundredExcess / tenExcess, 10, 1) << "in proportion to the exposure";
    // Above a fixed level, more of them show the longer the exposure.
    std::vector<size_t> above;
    for (double seconds : {1.0, 10.0, 100.0}) {
        const Image dark = ImageArea(bench.Expose(seconds, false));
        // A pixel gathering 5 codes per second passes 200 after 40 s, so it counts at 100 s but
        // not at 10 s.
        above.push_back(std::count_if(dark.values.begin(), dark.values.end(),
                                      [](double code) { return code > Converter.biasCode + 200; }));
    }
    EXPECT_LT(above[0], above[1]);
    EXPECT_LT(above[1], above[2]);
}

TEST(CalibrationFramesTest, FlatsFallOffToTheCornersAndCorrectTheSky) {
    UnitBench flatBench{StarField, std::make_unique<FlatScene>(StarField, 7)};
    const double flatSeconds = 2;
    // The unlit frame of equal length takes away bias, column pattern and dark charge, leaving
    // only the light.
    const Image flat = Difference(ImageArea(flatBench.Expose(flatSeconds, true)),
                                  ImageArea(flatBench.Expose(flatSeconds, false)));
    // Mean over rings of the distance from the centre, relative to the corners'.
    auto rings = [](const Image &image) {
        std::vector<double> sum(4, 0.0), count(4, 0.0);
        const double cx = image.columns / 2.0, cy = image.rows / 2.0;
        for (uint32_t row = 0; row < image.rows; ++row) {
            for (uint32_t column = 0; column < image.columns; ++column) {
                // Each axis is scaled to its half length, so r is 0 at the centre, 1 at a corner
                // and about 0.71 in the middle of an edge, which falls in ring 2. The minimum
                // below keeps rounding from giving index 4.
                const double r =
                    std::hypot((column + 0.5 - cx) / cx, (row + 0.5 - cy) / cy) / std::sqrt(2.0);
                const auto ring = std::min<size_t>(3, static_cast<size_t>(r * 4));
                sum[ring] += image.At(row, column);
                count[ring] += 1;
            }
        }
        for (size_t ring = 0; ring < 4; ++ring) {
            sum[ring] /= count[ring];
        }
        return sum;
    };
    const std::vector<double> profile = rings(flat);
    const double centre =
        Defaults.flatElectronsPerSecond * flatSeconds / Converter.electronsPerCode;
    EXPECT_NEAR(profile[0], centre, 0.03 * centre);
    for (size_t ring = 1; ring < 4; ++ring) {
        EXPECT_LT(profile[ring], profile[ring - 1]) << "ring " << ring;
    }
    EXPECT_LT(profile[3], 0.9 * profile[0]);
    // The outer ring averages r from 0.75 to 1, so it stays above the transmission reached only at
    // the corner itself.
    EXPECT_GT(profile[3], CornerTransmission * profile[0]);

    // Dust: rings of shadow a few percent deep, far beyond the noise of 3 x 3 averages.
    size_t shadowed = 0;
    // The border is skipped so that the 3 x 3 box stays inside the image.
    for (uint32_t row = 1; row + 1 < flat.rows; ++row) {
        for (uint32_t column = 1; column + 1 < flat.columns; ++column) {
            double box = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    box += flat.At(row + dy, column + dx) / 9;
                }
            }
            const double dx = (column + 0.5) / flat.columns - 0.5,
                         dy = (row + 0.5) / flat.rows - 0.5;
            // Unlike in the rings, distance is measured in pixels here. At a corner dx and dy are
            // both 0.5, which makes r2 exactly 1.
            const double r2 =
                (dx * dx * flat.columns * flat.columns + dy * dy * flat.rows * flat.rows) /
                (0.25 * (flat.columns * flat.columns + flat.rows * flat.rows));
            // The smooth model without dust: a corner transmission of 0.8 would give 0.9 of the
            // centre at r2 = 0.5. A box more than 3 percent below it counts as shadow.
            const double vignetted = centre * (1 - (1 - CornerTransmission) * r2);
            shadowed += box < 0.97 * vignetted;
        }
    }
    std::printf("shadowed %zu\n", shadowed);
    EXPECT_GE(shadowed, 50u);

    // A starless sky of the same seed, less its dark and divided by the flat, is even.
    SceneParameters starless;
    starless.limitingMagnitude = 0;
    starless.skyBrightness = 16;
    // The seed must match that of the flat's bench, or the two would not share the fixed pattern
    // that the division removes.
    UnitBench skyBench{StarField, std::make_unique<SkyScene>(StarField, 7, starless)};
    const Image sky =
        Difference(ImageArea(skyBench.Expose(100, true)), ImageArea(skyBench.Expose(100, false)));
    Image corrected = sky;
    for (size_t i = 0; i < sky.values.size(); ++i) {
        // The quotient is a ratio, no longer codes, so only its rings can be compared with each
        // other.
        corrected.values[i] = sky.values[i] / flat.values[i];
    }
    const std::vector<double> raw = rings(sky), even = rings(corrected);
    std::printf("raw %g even %g\n", raw[3] / raw[0], even[3] / even[0]);
    // The uncorrected sky must show the falloff first, otherwise an even result would prove
    // nothing about the flat.
    EXPECT_LT(raw[3], 0.9 * raw[0]);
    EXPECT_NEAR(even[3], even[0], 0.01 * even[0]);
}

TEST(CalibrationFramesTest, PreflashAddsItsLightBehindAClosedShutter) {
    UnitBench bench{StarField, std::make_unique<SkyScene>(StarField, 7)};
    // Clearing first removes charge gathered earlier. The LED then burns only for the half second
    // between its two writes, and the frame is read without any call to Expose.
    bench.Write(io::CcdClear, 1);
    bench.Write(io::Preflash, 1);
    bench.Wait(0.5);
    bench.Write(io::Preflash, 0);
    const double level = Median(ImageArea(bench.ReadFrame()).values);
    const double expected = Defaults.preflashElectronsPerSecond * 0.5 / Converter.electronsPerCode;
    EXPECT_NEAR(level - Converter.biasCode, expected, 0.02 * expected);
}

} // namespace
