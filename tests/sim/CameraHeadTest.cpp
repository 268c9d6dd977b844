// The camera head's CCD: charge moves, summing, full wells and blooming, the ramp's
// refills, when the scene is asked for light and dark charge, and the serial position the
// converter's bias pattern follows.
#include "CameraHead.h"
#include "RampScene.h"

#include <gtest/gtest.h>

namespace {

using namespace sim;

const CcdGeometry Small{6, 4, 2, 1}; // 6 x 4 image, pre-scan 2, post-scan 1: 9 serial pixels

// A scene that fills every image pixel with one charge and records what it is asked for.
class FillScene final : public Scene {
public:
    explicit FillScene(float fill, std::vector<Integration> *log = nullptr)
        : fill_(fill), log_(log) {}
    void Refill(ChargeImage &area) override {
        for (uint32_t row = 0; row < area.Height(); ++row) {
            for (uint32_t column = Small.preScan; column < Small.preScan + Small.serialSize;
                 ++column) {
                area.Row(row)[column] = fill_;
            }
        }
    }
    void Integrate(ChargeImage &area, const Integration &interval) override {
        if (log_) {
            log_->push_back(interval);
        }
        for (uint32_t row = 0; row < area.Height(); ++row) {
            area.Row(row)[Small.preScan] +=
                1000.0f * static_cast<float>(interval.shutterOpenSeconds);
        }
    }
    ConverterResponse Response() const override { return {}; }

private:
    float fill_;
    std::vector<Integration> *log_;
};

std::vector<double> ReadSerial(CameraHead &head, uint32_t pixels, uint32_t binning = 1) {
    std::vector<double> out;
    for (uint32_t i = 0; i < pixels; ++i) {
        out.push_back(head.ReadPixels(binning));
    }
    return out;
}

TEST(CameraHeadTest, SerialRegisterClocksOutPreScanFirstThenImageThenPostScan) {
    CameraHead head(Small, std::make_unique<RampScene>(Small));
    head.ShiftRows(1, 0);
    // Row 0: pre-scan 0 0, image (0 + 2c) = 0 2 4 6 8 10, post-scan 0.
    EXPECT_EQ(ReadSerial(head, 9), (std::vector<double>{0, 0, 0, 2, 4, 6, 8, 10, 0}));
    EXPECT_EQ(head.ReadPixels(1), 0) << "an emptied register reads empty";
}

TEST(CameraHeadTest, ParallelAndSerialBinningSumCharge) {
    CameraHead head(Small, std::make_unique<RampScene>(Small));
    head.ShiftRows(2, 0); // rows 0 and 1 summed: image 1 5 9 13 17 21
    head.DiscardPixels(2);
    EXPECT_EQ(ReadSerial(head, 3, 2), (std::vector<double>{1 + 5, 9 + 13, 17 + 21}));
    EXPECT_EQ(head.ReadPixels(0), 0) << "0 counts as one pixel: the post-scan";
}

TEST(CameraHeadTest, DumpDrainsRowsAndKeepsTheSerialRegister) {
    CameraHead head(Small, std::make_unique<RampScene>(Small));
    head.ShiftRows(1, 0); // row 0 in the register
    head.DumpRows(2, 0);  // rows 1 and 2 drained
    head.DiscardPixels(3);
    EXPECT_EQ(head.ReadPixels(1), 2) << "row 0, column 1";
    head.DiscardPixels(100);
    head.ShiftRows(1, 0);
    head.DiscardPixels(2);
    EXPECT_EQ(head.ReadPixels(1), 3) << "row 3 is next";
}

TEST(CameraHeadTest, FullWellsLimitPixelSerialRegisterAndOutputNode) {
    // 80000 e- a pixel: three rows give 240000 in each serial pixel (well 200000), three
    // of those summed give 600000 in the node (well 300000).
    CameraHead head(Small, std::make_unique<FillScene>(80000.0f));
    head.ShiftRows(3, 0);
    EXPECT_FLOAT_EQ(head.SerialPixel(Small.preScan), 200000.0f);
    head.DiscardPixels(Small.preScan);
    EXPECT_EQ(head.ReadPixels(3), 300000.0);

    // 150 s of light add 150000 e- to column 0: the pixel well keeps 100000.
    CameraHead exposed(Small, std::make_unique<FillScene>(0.0f));
    exposed.SetShutter(true, 0);
    exposed.SetShutter(false, 150);
    exposed.ShiftRows(1, 150);
    EXPECT_FLOAT_EQ(exposed.SerialPixel(Small.preScan), 100000.0f);
}

// A scene that adds one profile of charge down one image column, once.
class ColumnScene final : public Scene {
public:
    ColumnScene(const CcdGeometry &ccd, std::vector<float> profile)
        : column_(ccd.preScan), profile_(std::move(profile)) {}
    void Refill(ChargeImage &) override {}
    void Integrate(ChargeImage &area, const Integration &) override {
        for (uint32_t row = 0; row < area.Height(); ++row) {
            area.Row(row)[column_] += profile_[row];
        }
    }
    ConverterResponse Response() const override { return {}; }

private:
    uint32_t column_;
    std::vector<float> profile_;
};

TEST(CameraHeadTest, FullPixelsSpillAlongTheirColumnUnlessTheCcdHasAntiBlooming) {
    constexpr float W = FullWell{}.pixel;
    struct Case {
        const char *name;
        bool antiBlooming;
        std::vector<float> collected, held; // row 0 first
    };
    const Case cases[] = {
        {"3.5 wells: up, down, up",
         false,
         {0, 0, 0, 3.5f * W, 0, 0, 0},
         {0, 0, W, W, W, 0.5f * W, 0}},
        {"at the serial register: all up",
         false,
         {2.5f * W, 0, 0, 0, 0, 0, 0},
         {W, W, 0.5f * W, 0, 0, 0, 0}},
        {"neighbours add their excess",
         false,
         {0, 0.2f * W, 1.5f * W, 1.5f * W, 0, 0, 0},
         {0, W, W, W, 0.2f * W, 0, 0}},
        {"a full column loses the rest",
         false,
         {W, 2 * W, 3 * W, W, W, W, W},
         {W, W, W, W, W, W, W}},
        {"anti-blooming drains the excess",
         true,
         {0, 0, 0, 3.5f * W, 0.5f * W, 0, 0},
         {0, 0, 0, W, 0.5f * W, 0, 0}},
    };
    const CcdGeometry column{1, 7, 1, 1};
    for (const Case &c : cases) {
        FullWell wells;
        wells.antiBlooming = c.antiBlooming;
        CameraHead head(column, std::make_unique<ColumnScene>(column, c.collected), wells);
        head.ShiftRows(1, 1.0); // collects the charge and moves row 0 into the register
        std::vector<float> held{head.SerialPixel(column.preScan)};
        for (uint32_t row = 0; row + 1 < column.parallelSize; ++row) {
            held.push_back(head.ImageArea().Row(row)[column.preScan]);
        }
        EXPECT_EQ(held, c.held) << c.name;
    }
}

TEST(CameraHeadTest, SerialPositionCountsPixelsClockedOutSinceTheLastParallelMove) {
    CameraHead head(Small, std::make_unique<RampScene>(Small));
    head.ShiftRows(1, 0);
    EXPECT_EQ(head.SerialPosition(), 0u);
    head.DiscardPixels(2);
    head.ReadPixels(1);
    EXPECT_EQ(head.SerialPosition(), 3u);
    head.ReadPixels(2); // binned: both pixels count
    head.ReadPixels(0); // counts as one
    EXPECT_EQ(head.SerialPosition(), 6u);
    head.DiscardPixels(100); // the whole register
    EXPECT_EQ(head.SerialPosition(), 6u + Small.SerialLength());
    head.DumpRows(1, 0);
    EXPECT_EQ(head.SerialPosition(), 0u);
}

TEST(CameraHeadTest, RampIsRefilledAfterAClearAWholeDumpAndOnceEveryRowHasLeft) {
    CameraHead head(Small, std::make_unique<RampScene>(Small));
    for (int frame = 0; frame < 2; ++frame) {
        for (uint32_t row = 0; row < Small.parallelSize; ++row) {
            head.ShiftRows(1, 0);
            head.DiscardPixels(Small.preScan);
            for (uint32_t column = 0; column < Small.serialSize; ++column) {
                ASSERT_EQ(head.ReadPixels(1), RampScene::Value(row, column)) << frame << row;
            }
            head.DiscardPixels(Small.postScan);
        }
    }
    head.ShiftRows(1, 0); // half a frame read, then cleared: the ramp starts again
    head.Clear(0);
    EXPECT_EQ(head.SerialPixel(Small.preScan + 1), 0.0f) << "the clear drains the register";
    head.ShiftRows(1, 0);
    EXPECT_EQ(head.SerialPixel(Small.preScan + 1), RampScene::Value(0, 1));

    head.DumpRows(Small.parallelSize, 0); // a readout cut short, then a clearing by dumps
    head.DiscardPixels(100);
    head.ShiftRows(1, 0);
    EXPECT_EQ(head.SerialPixel(Small.preScan + 1), RampScene::Value(0, 1));
}

TEST(CameraHeadTest, ChargeIsCollectedBetweenMovesButNotDuringReadoutRows) {
    std::vector<Integration> log;
    CameraHead head(Small, std::make_unique<FillScene>(0.0f, &log));
    head.DumpRows(1, 1.0); // 1 s since power-up, shutter closed
    head.SetPreflash(true, 1.5);
    head.SetPreflash(false, 2.0);
    head.SetShutter(true, 2.0);
    head.SetShutter(false, 5.0);
    head.DumpRows(1, 6.0); // exposure ends here
    head.ShiftRows(1, 6.5);
    head.ReadPixels(1);
    head.ShiftRows(1, 7.0); // a readout row: nothing collected
    head.Clear(9.0);        // drained: the scene is not asked for those 2 s
    head.DumpRows(0, 9.2);  // no movement, no stretch ended
    head.ShiftRows(0, 9.3);
    head.DumpRows(1, 9.5);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_DOUBLE_EQ(log[0].seconds, 1.0);
    EXPECT_DOUBLE_EQ(log[0].shutterOpenSeconds, 0.0);
    EXPECT_DOUBLE_EQ(log[1].seconds, 5.0);
    EXPECT_DOUBLE_EQ(log[1].shutterOpenSeconds, 3.0);
    EXPECT_DOUBLE_EQ(log[1].preflashSeconds, 0.5);
    EXPECT_DOUBLE_EQ(log[2].seconds, 0.5);
    EXPECT_DOUBLE_EQ(log[3].seconds, 0.5) << "from the clear on";
}

} // namespace
