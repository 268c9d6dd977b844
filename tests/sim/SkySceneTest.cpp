// The sky scene as an observer measures its frames: more stars with longer exposures and
// fainter limits, few saturated stars, overflow along the columns, the sky's level and
// noise from the settings, star images as wide as the seeing, the same field for a seed.
#include "SkyScene.h"
#include "FrameStatistics.h"
#include "Optics.h"
#include "UnitBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace sim;
using namespace simtest;

// Exposes sky scenes on a UnitBench and measures the resulting frames with the star finder and the
// frame statistics. Each test gives its scenes fixed seeds, takes frames through Expose and crops
// out the part it needs. It then checks star counts, saturation, levels or widths against bounds
// or against values computed from the scene's settings. A bench can serve several exposures in a
// row, because Expose clears the CCD before it integrates.
const CcdGeometry Kaf1400{1317, 1035, 26, 5};

// Keeps the lit columns, 26 to 1342 for Kaf1400. Pre-scan and post-scan columns hold no star
// images and would distort the background statistics.
Image ImageArea(const Frame &frame, const CcdGeometry &ccd) {
    return Crop(frame, ccd.preScan, ccd.serialSize);
}

size_t StarsFound(UnitBench &bench, const CcdGeometry &ccd, double seconds) {
    return FindStars(ImageArea(bench.Expose(seconds, true), ccd)).size();
}

TEST(SkySceneTest, StarCountsGrowWithExposureAndLimitingMagnitude) {
    UnitBench bench{StarField, std::make_unique<SkyScene>(StarField, 5)};
    // The three exposures share one scene, so the same star field lies behind all three counts.
    const size_t second = StarsFound(bench, StarField, 1);
    const size_t tenSeconds = StarsFound(bench, StarField, 10);
    const size_t minute = StarsFound(bench, StarField, 60);
    EXPECT_GE(second, 5u);
    EXPECT_GT(tenSeconds, 2 * second) << "fainter stars rise above the noise";
    // Multiplied before dividing, since these are integers: 41 stars at ten seconds ask for more
    // than 61 at a minute, where 3 / 2 alone would be 1.
    EXPECT_GT(minute, tenSeconds * 3 / 2);

    std::vector<size_t> found;
    for (double limit : {14.0, 17.0, 20.0}) {
        SceneParameters sky;
        sky.limitingMagnitude = limit;
        // A new bench for each limit but the same seed, so the limiting magnitude is the one
        // setting that differs.
        UnitBench limited{StarField, std::make_unique<SkyScene>(StarField, 5, sky)};
        found.push_back(StarsFound(limited, StarField, 60));
    }
    EXPECT_GT(found[1], 2 * found[0]) << "limits 14 and 17";
    EXPECT_GT(found[2], found[1] * 3 / 2) << "limits 17 and 20";
}

TEST(SkySceneTest, OnlyTheBrightestStarsSaturate) {
    // The whole default CCD at the default settings, the converter at 16 bits and at the
    // default configuration's 14 bits (which clip at 16383 codes, about 23 000 e-).
    struct Case {
        double seconds;
        double mostSaturated; // share of the stars found
        size_t leastSaturated;
    };
    // At 1 s no star has to saturate and 2% may; at 60 s at least one must and 3% may. Of 200
    // stars found, that allows 4 and 6.
    const Case cases[] = {{1, 0.02, 0}, {60, 0.03, 1}};
    for (uint32_t bits : {16u, 14u}) {
        UnitBench bench{Kaf1400, std::make_unique<SkyScene>(Kaf1400, 1)};
        bench.Write(io::AdcMode, bits);
        for (const Case &c : cases) {
            // The last argument is the code that counts as saturated, the converter's full scale:
            // 65535 at 16 bits, 16383 at 14. With the 16-bit value, stars clipped at 14 bits would
            // go uncounted.
            const auto stars = FindStars(ImageArea(bench.Expose(c.seconds, true), Kaf1400), 3.0, 4,
                                         (1u << bits) - 1);
            const auto saturated = static_cast<size_t>(
                std::count_if(stars.begin(), stars.end(),
                              [](const FoundStar &star) { return star.saturatedRows > 0; }));
            // Guards the share below: with a handful of stars, a single saturated one would
            // already exceed 2%.
            EXPECT_GT(stars.size(), 50u) << bits << " bits, " << c.seconds << " s";
            EXPECT_LE(saturated, c.mostSaturated * stars.size())
                << bits << " bits, " << c.seconds << " s";
            EXPECT_GE(saturated, c.leastSaturated) << bits << " bits, " << c.seconds << " s";
        }
    }
}

TEST(SkySceneTest, SaturatedStarsOverflowAlongTheirColumnsWithoutAntiBlooming) {
    // A dozen stars of magnitudes 6 to 11, each saturated in 300 s.
    SceneParameters bright;
    bright.limitingMagnitude = 11;
    bright.starDensity = 2000;
    for (bool antiBlooming : {false, true}) {
        FullWell wells;
        wells.antiBlooming = antiBlooming;
        UnitBench bench{StarField, std::make_unique<SkyScene>(StarField, 3, bright), wells};
        uint32_t rows = 0, columns = 0, stars = 0;
        // Sums rows and columns over the saturated stars, so the shape is judged on the totals and
        // one odd star decides little.
        for (const FoundStar &star : FindStars(ImageArea(bench.Expose(300, true), StarField))) {
            if (star.saturatedRows > 0) {
                rows += star.saturatedRows;
                columns += star.saturatedColumns;
                ++stars;
            }
        }
        ASSERT_GE(stars, 5u);
        if (antiBlooming) {
            // For 20 saturated columns in total, a round core must stay under 30 rows, while
            // trails must exceed 60.
            EXPECT_LT(rows, columns * 3 / 2) << "round saturated cores";
        } else {
            EXPECT_GT(rows, 3 * columns) << "trails up and down the columns";
        }
    }
}

TEST(SkySceneTest, SkyLevelAndNoiseFollowTheSettings) {
    struct Case {
        double skyBrightness, zeroPoint, focalLength, pixelSize;
        double electronsPerSecond; // a pixel's sky: 10^(-0.4 (sky - zero point)) x scale^2
    };
    // First row worked out: 206.265 x 6.8 / 1000 gives 1.4026" per pixel, squared 1.9673 square
    // arcseconds; times 10^0.4 = 2.5119 that makes 4.9416 electrons per second.
    const Case cases[] = {
        {20.0, 21.0, 1000, 6.8, 4.9416},  // the defaults: 1.4026"/pixel
        {18.0, 21.0, 500, 9.0, 218.47},   // 3.7128"/pixel, a bright sky
        {21.5, 20.0, 2000, 6.8, 0.12413}, // 0.7013"/pixel, a dark sky
    };
    const CcdGeometry ccd{200, 150, 12, 4};
    const double seconds = 10;
    // The middle half of the image in each direction: the optics pass 1 - (1 - corner)/12
    // of the light there on average.
    const double transmission = 1 - (1 - CornerTransmission) / 12;
    for (const Case &c : cases) {
        SceneParameters sky;
        sky.skyBrightness = c.skyBrightness;
        sky.zeroPoint = c.zeroPoint;
        sky.focalLengthMm = c.focalLength;
        sky.pixelSizeMicrons = c.pixelSize;
        sky.limitingMagnitude = 0; // no stars
        UnitBench bench{ccd, std::make_unique<SkyScene>(ccd, 9, sky)};
        // For this CCD: columns 62 to 161 and rows 37 to 111. The transmission above holds for
        // this region, so the two must change together.
        auto middle = [&](const Frame &frame) {
            return Crop(frame, ccd.preScan + ccd.serialSize / 4, ccd.serialSize / 2,
                        ccd.parallelSize / 4, ccd.parallelSize / 2);
        };
        const Image first = middle(bench.Expose(seconds, true));
        const Image second = middle(bench.Expose(seconds, true));
        const ConverterResponse converter = sky.response;
        // Dark electrons arise in the CCD itself, so the optics' transmission applies to the sky
        // alone.
        const double electrons =
            (c.electronsPerSecond * transmission + sky.darkElectronsPerSecond) * seconds;
        // The bias is subtracted in codes before the conversion to electrons.
        const double level =
            (ClippedLevel(first.values).mean - converter.biasCode) * converter.electronsPerCode;
        // The variance of the electron count equals its mean, and the independent read noise adds
        // in quadrature: 100 electrons and a read noise of 10 would give 14.1.
        const double noise = std::hypot(std::sqrt(electrons), converter.readNoiseElectrons);
        // Subtracting two frames removes any pattern they share but adds their independent noise,
        // so the difference is sqrt(2) wider than one frame.
        const double measured = ClippedLevel(Difference(first, second).values).sigma /
                                std::sqrt(2.0) * converter.electronsPerCode;
        // The constant term is for the dark sky: its light comes to at most 1.24 electrons in 10
        // s, and 4% of that is a mere 0.05.
        EXPECT_NEAR(level, electrons, 0.04 * electrons + 0.3) << c.skyBrightness;
        EXPECT_NEAR(measured, noise, 0.05 * noise) << c.skyBrightness;
    }
}

TEST(SkySceneTest, StarImagesAreAsWideAsTheSeeing) {
    struct Case {
        double seeing, focalLength;
        double fwhmPixels; // seeing / (206.265" x 6.8 um / focal length)
    };
    // Wide enough images that counting pixels above half the peak measures them.
    const Case cases[] = {{3.0, 2000, 4.278}, {6.0, 2000, 8.555}};
    for (const Case &c : cases) {
        SceneParameters sky;
        sky.seeingArcsec = c.seeing;
        sky.focalLengthMm = c.focalLength;
        sky.limitingMagnitude = 14;
        sky.starDensity = 5000;
        UnitBench bench{StarField, std::make_unique<SkyScene>(StarField, 4, sky)};
        std::vector<double> widths;
        for (const FoundStar &star : FindStars(ImageArea(bench.Expose(20, true), StarField))) {
            // A clipped peak would lower the half-maximum level and make the star look too wide; a
            // faint one would let noise decide which pixels count.
            if (star.saturatedRows == 0 && star.peak > 3000) {
                // The diameter of a disc with the counted area: a width of 4.278 pixels
                // corresponds to about 14.4 pixels above half maximum.
                widths.push_back(2 * std::sqrt(star.halfMaximumPixels / std::numbers::pi));
            }
        }
        ASSERT_GE(widths.size(), 5u) << c.seeing;
        // The median keeps a few blended pairs from shifting the result.
        EXPECT_NEAR(Median(widths), c.fwhmPixels, 0.1 * c.fwhmPixels) << c.seeing;
    }
}

TEST(SkySceneTest, StarsAndSkyAppearOnlyWithTheShutterOpen) {
    const SceneParameters sky;
    const ConverterResponse converter = sky.response;
    UnitBench bench{StarField, std::make_unique<SkyScene>(StarField, 5)};
    const double seconds = 10;
    const Frame dark = bench.Expose(seconds, false);
    const Frame light = bench.Expose(seconds, true);
    const Level darkLevel = ClippedLevel(ImageArea(dark, StarField).values);
    const Level lightLevel = ClippedLevel(ImageArea(light, StarField).values);
    // Subtracting the dark frame's level removes the bias and the dark signal, which both
    // exposures share. The factor 0.7 leaves room for light lost in the optics.
    EXPECT_GT((lightLevel.mean - darkLevel.mean) * converter.electronsPerCode,
              0.7 * sky.SkyElectronsPerSecond() * seconds);
    EXPECT_GT(FindStars(ImageArea(light, StarField)).size(), 20u);
    EXPECT_EQ(FindStars(ImageArea(dark, StarField)).size(), 0u) << "hot pixels stand alone";
    // The pre-scan sees no light.
    EXPECT_NEAR(Mean(Crop(light, 0, StarField.preScan).values), converter.biasCode, 1.0);
}

TEST(SkySceneTest, SameSeedSameFramesOtherSeedOtherField) {
    const CcdGeometry ccd{120, 90, 12, 4};
    // Each call builds its own bench and scene, so no clock or noise state carries over from one
    // frame to the next.
    auto frameFor = [&](uint64_t seed) {
        UnitBench bench{ccd, std::make_unique<SkyScene>(ccd, seed)};
        return bench.Expose(10, true);
    };
    // Exact equality of whole frames: the noise has to repeat as well as the stars.
    EXPECT_EQ(frameFor(3), frameFor(3));
    EXPECT_NE(frameFor(3), frameFor(4));
}

} // namespace
