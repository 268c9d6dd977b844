// Sequences on the simulated camera through the exports, the unit running free of the wall
// clock: every pixel of every frame is checked against the ramp scene.
#include "CameraFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace e2e {
namespace {

// The simulated unit runs free: exposures pass at once and nothing depends on the machine.
constexpr const char *FreeRunning = "0";

class AcquisitionTest : public CameraFixture {};

struct SequenceCase {
    const char *name;
    ExposureRegion region; // columns first, end inclusive, then rows
    uint16_t frames;
    int16_t mode;
    uint32_t exposureMs;
    int32_t shutterMode;
};

const SequenceCase SequenceCases[] = {
    {"FullFrameTimed", {0, 95, 1, 0, 63, 1}, 1, ExposureTimed, 10, 1},
    {"FullFrameGated", {0, 95, 1, 0, 63, 1}, 1, ExposureGated, 10, 1},
    {"ShutterKeptClosed", {0, 95, 1, 0, 63, 1}, 1, ExposureTimed, 10, 0},
    {"NoExposureTime", {0, 95, 1, 0, 63, 1}, 1, ExposureTimed, 0, 1},
    {"ThreeFramesBinned2x2", {0, 95, 2, 0, 63, 2}, 3, ExposureTimed, 5, 1},
    {"SubRegionInTheMiddle", {17, 60, 1, 9, 40, 1}, 2, ExposureTimed, 5, 1},
    {"SubRegionGated", {17, 60, 1, 9, 40, 1}, 2, ExposureGated, 5, 1},
    {"UnevenBinningDropsPartialBins", {5, 94, 4, 3, 62, 3}, 2, ExposureTimed, 5, 1},
    {"UnevenBinningGated", {5, 94, 4, 3, 62, 3}, 2, ExposureGated, 5, 1},
    {"LastColumnAndRow", {95, 95, 1, 63, 63, 1}, 1, ExposureTimed, 1, 1},
    {"OneRowAcross", {0, 95, 1, 20, 20, 1}, 3, ExposureGated, 1, 1},
    {"ColumnBinnedTallNarrow", {90, 95, 3, 0, 63, 8}, 2, ExposureTimed, 1, 1},
};

class SequenceTest : public AcquisitionTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, EveryFrameHoldsTheRampAndARestartTakesThemAgain) {
    const SequenceCase &c = GetParam();
    Start(TestConfig{}, FreeRunning);
    SetEnumParam(ShutterModeParam, c.shutterMode);

    std::vector<uint16_t> buffer;
    SetUpAndStart(c.region, c.frames, c.mode, c.exposureMs, buffer);
    PollResult poll = PollUntilComplete();
    ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
    ExpectRampFrames(buffer, c.region, c.frames, AdcBitsOf(3));

    // Complete is reported for as long as it is asked, until the next start.
    for (int again = 0; again < 2; ++again) {
        int16_t status = 0;
        uint32_t bytes = 1;
        ASSERT_TRUE(Kevra().pl_exp_check_status(KEVRA_CAMERA_HANDLE, &status, &bytes));
        EXPECT_EQ(status, StatusComplete);
        EXPECT_EQ(bytes, 0u);
    }

    // The same setup started again fills the buffer again from its start.
    std::fill(buffer.begin(), buffer.end(), GuardWord);
    ASSERT_TRUE(Kevra().pl_exp_start_seq(KEVRA_CAMERA_HANDLE, buffer.data()));
    poll = PollUntilComplete();
    ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
    ExpectRampFrames(buffer, c.region, c.frames, AdcBitsOf(3));
}

INSTANTIATE_TEST_SUITE_P(Regions, SequenceTest, ::testing::ValuesIn(SequenceCases),
                         [](const auto &test) { return std::string(test.param.name); });

// Each converter option: the driver reports its resolution, an unbinned frame is exact and
// heavy binning clips at the top code of that resolution.
class ConverterOptionTest : public AcquisitionTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConverterOptionTest, FramesAreConvertedAtTheOptionsBitDepth) {
    const int option = GetParam();
    TestConfig config;
    config.adcOption = option;
    Start(config, FreeRunning);

    uint16_t bits = 0;
    ASSERT_TRUE(Kevra().pl_get_param(KEVRA_CAMERA_HANDLE, AdcBitsParam, AttrCurrent, &bits));
    EXPECT_EQ(bits, AdcBitsOf(option));

    const ExposureRegion regions[] = {
        {0, 95, 1, 0, 63, 1},   // every pixel below 4096: no clipping at any depth
        {0, 95, 32, 0, 63, 32}, // sums from about 47 000 to 211 000 codes
        {0, 95, 8, 0, 63, 8},   // sums from about 1 400 to 12 000 codes
    };
    for (const ExposureRegion &region : regions) {
        SCOPED_TRACE(::testing::Message() << "binning " << region.SerialBin);
        std::vector<uint16_t> buffer;
        SetUpAndStart(region, 1, ExposureTimed, 1, buffer);
        const PollResult poll = PollUntilComplete();
        ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
        ExpectRampFrames(buffer, region, 1, ConvertedBitsOf(option));
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ConverterOptionTest, ::testing::Range(0, 6));

// Every abort mode, given while a frame is being read out: the call succeeds, and the next
// start acquires a whole, correct frame whatever the controller was doing.
class AbortModeTest : public AcquisitionTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(AbortModeTest, AcquiringAgainAfterTheAbortGivesTheRamp) {
    Start(TestConfig{}, FreeRunning);
    const ExposureRegion region{0, 95, 1, 0, 63, 1};
    std::vector<uint16_t> buffer;
    SetUpAndStart(region, 2, ExposureTimed, 100, buffer);

    ASSERT_TRUE(Kevra().pl_exp_abort(KEVRA_CAMERA_HANDLE, GetParam()))
        << "error " << Kevra().pl_error_code();
    EXPECT_EQ(Kevra().pl_error_code(), 0);

    std::fill(buffer.begin(), buffer.end(), GuardWord);
    ASSERT_TRUE(Kevra().pl_exp_start_seq(KEVRA_CAMERA_HANDLE, buffer.data()))
        << "error " << Kevra().pl_error_code();
    const PollResult poll = PollUntilComplete();
    ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
    ExpectRampFrames(buffer, region, 2, AdcBitsOf(3));
}

INSTANTIATE_TEST_SUITE_P(Modes, AbortModeTest, ::testing::Range<int16_t>(0, 7));

// Every abort mode ends the sequence, whatever its controller actions: the status query says
// so at every poll, and not a word reaches the buffer afterwards, though the controller may
// still deliver the frame (the modes that only clear or move the shutter leave its list
// running). A mode outside the table is refused and the sequence goes on.
class AbortEndsTheSequenceTest : public AcquisitionTest,
                                 public ::testing::WithParamInterface<int16_t> {};

TEST_P(AbortEndsTheSequenceTest, NothingReachesTheBufferAfterTheAbort) {
    Start(TestConfig{}, FreeRunning);
    uint16_t timeoutMs = 100; // the shutter and clear lists time out behind a running list
    ASSERT_TRUE(Kevra().pl_set_param(KEVRA_CAMERA_HANDLE, TimeoutParam, &timeoutMs));
    const ExposureRegion region{0, 95, 1, 0, 63, 1};
    std::vector<uint16_t> buffer;
    SetUpAndStart(region, 2, ExposureTimed, 100, buffer);
    Kevra().pl_exp_abort(KEVRA_CAMERA_HANDLE, GetParam()); // its actions may time out
    std::fill(buffer.begin(), buffer.end(), GuardWord);
    for (int poll = 0; poll < 50; ++poll) {
        int16_t status = 0;
        uint32_t bytes = 1;
        ASSERT_FALSE(Kevra().pl_exp_check_status(KEVRA_CAMERA_HANDLE, &status, &bytes));
        ASSERT_EQ(Kevra().pl_error_code(), c3_frame_not_returned);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint16_t w) {
        return w == GuardWord;
    })) << "written after the abort";
}

INSTANTIATE_TEST_SUITE_P(Modes, AbortEndsTheSequenceTest, ::testing::Range<int16_t>(0, 7));

TEST_F(AcquisitionTest, AbortModesOutsideTheTableAreRefused) {
    Start(TestConfig{}, FreeRunning);
    const ExposureRegion region{0, 95, 1, 0, 63, 1};
    std::vector<uint16_t> buffer;
    SetUpAndStart(region, 1, ExposureTimed, 1, buffer);
    for (const int16_t mode : {7, 8, -1}) {
        EXPECT_FALSE(Kevra().pl_exp_abort(KEVRA_CAMERA_HANDLE, mode));
        EXPECT_EQ(Kevra().pl_error_code(), c2_index_out_of_range);
    }
    const PollResult poll = PollUntilComplete();
    ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
    ExpectRampFrames(buffer, region, 1, AdcBitsOf(3));
}

// A valid card address with no card behind it is an empty bus, and no camera opens then.
TEST_F(AcquisitionTest, NoCardAtTheConfiguredAddressIsNoCard) {
    const struct {
        uint32_t address;
        int16_t code;
    } rows[] = {
        {0x330, ddi_board_not_found}, // the card answers at 0x220
        {0x300, c2_addr_out_of_range},
    };
    for (const auto &row : rows) {
        TestConfig config;
        config.address = row.address;
        home_ = std::make_unique<SimulatedCameraHome>(config, FreeRunning);
        EXPECT_FALSE(Kevra().pl_kevra_init());
        EXPECT_EQ(Kevra().pl_error_code(), row.code);
        int16_t handle = 0;
        EXPECT_FALSE(Kevra().pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0));
        EXPECT_EQ(Kevra().pl_error_code(), c0_kevra_not_inited);
    }
}

} // namespace
} // namespace e2e
