// Behaviour that depends on time passing on the controller's side: the simulated unit keeps
// pace with the wall clock here (one simulated second per second).
#include "CameraFixture.h"

#include <chrono>
#include <thread>

namespace e2e {
namespace {

constexpr const char *RealTime = "1";

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class RealTimeTest : public CameraFixture {};

// A host that sleeps while the controller reads out a frame larger than the card's FIFO
// (6144 words against 4096) loses pixels, and the driver says so.
TEST_F(RealTimeTest, HostThatDoesNotDrainTheFifoGetsAnOverflow) {
    TestConfig config;
    config.adcOption = 0; // 40 kHz: the frame takes about 160 ms to read out
    Start(config, RealTime);
    std::vector<uint16_t> buffer;
    SetUpAndStart({0, 95, 1, 0, 63, 1}, 1, ExposureTimed, 0, buffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const PollResult poll = PollUntilComplete(10.0);
    ASSERT_TRUE(poll.failed);
    EXPECT_EQ(poll.errorCode, c0_exp_fifo_overflow);
}

// The clearing after a frame cannot be seen in the ramp (it is rewritten each frame), but it
// keeps the controller busy: with slow parallel clocks (5 states of 1 ms, 64 rows: 320 ms
// a clear) the next command waits that long after the last frame was read.
struct ClearModeCase {
    int32_t clearMode;
    bool clearsAfterEachFrame;
};

class ClearAfterFrameTest : public RealTimeTest,
                            public ::testing::WithParamInterface<ClearModeCase> {};

TEST_P(ClearAfterFrameTest, ControllerIsClearingWhenTheSequenceHasEnded) {
    TestConfig config;
    config.ccd.parallelDelay = 1000; // microseconds
    config.ccd.parallelStates = 5;
    config.ccd.clearCount = 0; // no clearing inside the exposure list
    Start(config, RealTime);
    SetEnumParam(ClearModeParam, GetParam().clearMode);

    // One row read out: little data, so a busy machine cannot overflow the FIFO. The last
    // row, so that no rows are discarded after it and the list ends with the readout.
    const ExposureRegion region{0, 95, 1, 63, 63, 1};
    std::vector<uint16_t> buffer;
    SetUpAndStart(region, 2, ExposureTimed, 0, buffer);
    const PollResult poll = PollUntilComplete(10.0);
    ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
    ExpectRampFrames(buffer, region, 2, AdcBitsOf(3));

    // Abort mode 2 closes the shutter, which first waits until the controller is idle.
    const auto start = Clock::now();
    ASSERT_TRUE(Kevra().pl_exp_abort(KEVRA_CAMERA_HANDLE, 2))
        << "error " << Kevra().pl_error_code();
    const double busy = SecondsSince(start);
    if (GetParam().clearsAfterEachFrame) {
        EXPECT_GT(busy, 0.2);
    } else {
        EXPECT_LT(busy, 0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ClearAfterFrameTest,
                         ::testing::Values(ClearModeCase{1, false}, ClearModeCase{3, true},
                                           ClearModeCase{4, true}, ClearModeCase{5, true}),
                         [](const auto &test) {
                             return "ClearMode" + std::to_string(test.param.clearMode);
                         });

// A long exposure (10 s) is ended by the abort modes that reload the controller program: a
// new sequence starts at once and its frame arrives within a second.
// (The reset that starts the reload must cut the DSP's exposure timer stall short; otherwise
// the boot waits for the end of the exposure and times out with error 125.)
class AbortRunningExposureTest : public RealTimeTest,
                                 public ::testing::WithParamInterface<int16_t> {};

TEST_P(AbortRunningExposureTest, NewSequenceRunsAtOnce) {
    Start(TestConfig{}, RealTime);
    std::vector<uint16_t> buffer;
    SetUpAndStart({0, 95, 1, 0, 63, 1}, 1, ExposureTimed, 10000, buffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int16_t status = 0;
    uint32_t bytes = 0;
    ASSERT_TRUE(Kevra().pl_exp_check_status(KEVRA_CAMERA_HANDLE, &status, &bytes));
    ASSERT_EQ(status, StatusInProgress) << "the exposure should still be running";

    const auto start = Clock::now();
    ASSERT_TRUE(Kevra().pl_exp_abort(KEVRA_CAMERA_HANDLE, GetParam()))
        << "error " << Kevra().pl_error_code();
    const ExposureRegion row{0, 95, 1, 10, 10, 1};
    SetUpAndStart(row, 1, ExposureTimed, 1, buffer);
    const PollResult poll = PollUntilComplete(3.0);
    ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
    EXPECT_LT(SecondsSince(start), 3.0);
    ExpectRampFrames(buffer, row, 1, AdcBitsOf(3));
}

INSTANTIATE_TEST_SUITE_P(ReloadingModes, AbortRunningExposureTest,
                         ::testing::Values<int16_t>(0, 1, 5));

// Mode 2 closes the shutter first, by a list the busy controller cannot take before the
// exposure ends: that list times out, and the reload still stops the exposure.
TEST_F(RealTimeTest, CloseAndReloadStopsARunningExposure) {
    Start(TestConfig{}, RealTime);
    uint16_t timeoutMs = 300;
    ASSERT_TRUE(Kevra().pl_set_param(KEVRA_CAMERA_HANDLE, TimeoutParam, &timeoutMs));
    std::vector<uint16_t> buffer;
    SetUpAndStart({0, 95, 1, 0, 63, 1}, 1, ExposureTimed, 10000, buffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto start = Clock::now();
    ASSERT_TRUE(Kevra().pl_exp_abort(KEVRA_CAMERA_HANDLE, 2))
        << "error " << Kevra().pl_error_code();
    const ExposureRegion row{0, 95, 1, 10, 10, 1};
    SetUpAndStart(row, 1, ExposureTimed, 1, buffer);
    const PollResult poll = PollUntilComplete(3.0);
    ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
    EXPECT_LT(SecondsSince(start), 3.0);
    ExpectRampFrames(buffer, row, 1, AdcBitsOf(3));
}

} // namespace
} // namespace e2e
