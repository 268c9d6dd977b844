// The exports called from several threads, as imaging programs call them: a worker thread
// polls the status while another aborts, closes or ends the library. The unit runs in slow
// motion (a tenth of real time) at 40 kHz, so that one 256 x 256 frame takes some 16 s to
// read out and the calls of the other thread land in its middle; a host thread that stalls
// for less than a second cannot make the FIFO overflow.
#include "CameraFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char *SlowMotion = "0.1";

TestConfig SlowCamera() {
    TestConfig config;
    config.adcOption = 0; // 40 kHz, 16 bits
    config.ccd.serialSize = 256;
    config.ccd.parallelSize = 256;
    return config;
}

const ExposureRegion FullFrame{0, 255, 1, 0, 255, 1};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a polling thread saw: the last result of pl_exp_check_status and its error code (read
// on the polling thread itself, where the code of its own call is kept).
struct PollOutcome {
    bool complete = false;
    int16_t errorCode = 0;
    double seconds = 0;
};

PollOutcome PollInThisThread() {
    PollOutcome outcome;
    const auto start = Clock::now();
    while (SecondsSince(start) < 120) {
        int16_t status = 0;
        uint32_t bytes = 0;
        if (!Kevra().pl_exp_check_status(KEVRA_CAMERA_HANDLE, &status, &bytes)) {
            outcome.errorCode = Kevra().pl_error_code();
            break;
        }
        if (status == StatusComplete) {
            outcome.complete = true;
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    outcome.seconds = SecondsSince(start);
    return outcome;
}

class ConcurrencyTest : public CameraFixture {
protected:
    // Starts one full frame into a buffer of guard words and a thread that polls it; returns
    // once that thread is reading the frame (the first words are in the buffer).
    void StartPolledFrame() {
        Start(SlowCamera(), SlowMotion);
        // The clearing list of abort mode 3 waits behind the running readout: not for long.
        SetUns16Param(TimeoutParam, 100);
        SetUpAndStart(FullFrame, 1, ExposureTimed, 1, *buffer_);
        poller_ = std::async(std::launch::async, PollInThisThread);
        // The first words come some 0.1 s after the start (clearing, exposure and shutter
        // delays in slow motion); from then on the worker is reading the frame.
        std::this_thread::sleep_for(1s);
    }

    // Words of the buffer that a readout has written (no longer the guard word).
    size_t WrittenWords() const {
        return static_cast<size_t>(std::count_if(buffer_->begin(), buffer_->end(),
                                                 [](uint16_t w) { return w != GuardWord; }));
    }

    std::unique_ptr<std::vector<uint16_t>> buffer_ = std::make_unique<std::vector<uint16_t>>();
    std::future<PollOutcome> poller_;
};

// Each call that ends the sequence, made while another thread reads a frame: it returns within
// a fraction of the readout, the reading thread returns with the sequence ended, and nothing
// reaches the buffer afterwards, even once the application has freed it (AddressSanitizer
// builds would report the write).
struct EndingCall {
    const char *name;
    std::function<kv_bool()> call;
    bool succeeds;      // false: the controller actions may fail, the sequence ends all the same
    int16_t pollerCode; // what the interrupted status query reports
    int16_t laterCode;  // what a status query reports afterwards
};

class EndingCallTest : public ConcurrencyTest, public ::testing::WithParamInterface<EndingCall> {};

TEST_P(EndingCallTest, InterruptsTheReadoutAndNothingIsWrittenAfterIt) {
    StartPolledFrame();
    const auto start = Clock::now();
    const kv_bool result = GetParam().call();
    const double callSeconds = SecondsSince(start);
    if (GetParam().succeeds) {
        EXPECT_TRUE(result) << "error " << Kevra().pl_error_code();
    }

    const PollOutcome poll = poller_.get();
    EXPECT_FALSE(poll.complete) << "the frame was read to its end before the call returned";
    EXPECT_EQ(poll.errorCode, GetParam().pollerCode);
    EXPECT_LT(callSeconds, 2.0);

    const size_t written = WrittenWords();
    EXPECT_GT(written, 0u) << "the call came before the readout";
    EXPECT_LT(written, buffer_->size() - 1) << "the frame was whole";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(WrittenWords(), written) << "written after the call returned";

    // The application frees its buffer and polls on: nothing is read into the freed memory.
    buffer_.reset();
    for (int attempt = 0; attempt < 20; ++attempt) {
        int16_t status = 0;
        uint32_t bytes = 0;
        EXPECT_FALSE(Kevra().pl_exp_check_status(KEVRA_CAMERA_HANDLE, &status, &bytes));
        EXPECT_EQ(Kevra().pl_error_code(), GetParam().laterCode);
        std::this_thread::sleep_for(1ms);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, EndingCallTest,
    ::testing::Values(
        EndingCall{"AbortReload", [] { return Kevra().pl_exp_abort(KEVRA_CAMERA_HANDLE, 1); }, true,
                   c3_frame_not_returned, c3_frame_not_returned},
        // The clearing list cannot reach the controller while it reads out: it times out.
        EndingCall{"AbortClear", [] { return Kevra().pl_exp_abort(KEVRA_CAMERA_HANDLE, 3); }, false,
                   c3_frame_not_returned, c3_frame_not_returned},
        EndingCall{"Close", [] { return Kevra().pl_cam_close(KEVRA_CAMERA_HANDLE); }, true,
                   c3_frame_not_returned, c0_cam_never_opened},
        EndingCall{"Uninit", [] { return Kevra().pl_kevra_uninit(); }, true, c3_frame_not_returned,
                   c0_kevra_not_inited}),
    [](const auto &test) { return std::string(test.param.name); });

// Two threads poll one sequence at once: every frame arrives whole, in its place, and neither
// thread sees a failure.
TEST_F(ConcurrencyTest, TwoThreadsPollingOneSequenceBothSeeItComplete) {
    Start(SlowCamera(), SlowMotion);
    const ExposureRegion region{100, 131, 1, 200, 231, 1}; // 32 x 32, some 0.3 s a frame
    SetUpAndStart(region, 3, ExposureTimed, 1, *buffer_);
    auto first = std::async(std::launch::async, PollInThisThread);
    auto second = std::async(std::launch::async, PollInThisThread);
    for (auto *poller : {&first, &second}) {
        const PollOutcome poll = poller->get();
        EXPECT_TRUE(poll.complete) << "error " << poll.errorCode;
    }
    ExpectRampFrames(*buffer_, region, 3, AdcBitsOf(0));
}

} // namespace
} // namespace e2e
