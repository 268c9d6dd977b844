// The driver's exports against a simulated camera with injected faults: the right error code,
// no write outside the caller's buffer, and no call that blocks for long.
#include "FaultInjection.h"
#include "SimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace hardening {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t SerialSize = 128, ParallelSize = 64; // 8192 words: twice the FIFO
constexpr uint32_t FrameWords = uint32_t{SerialSize} * ParallelSize;
constexpr std::size_t CanaryBytes = 64;
constexpr uint8_t Canary = 0xA5;
constexpr uint8_t Fill = 0xEE; // ramp pixels never reach 0xEEEE (14-bit converter)

enum Step { StepInit, StepOpen, StepTimeout, StepSetup, StepStart, StepStatus, StepNeverDone };

struct SequencePlan {
    uint16_t Frames = 1;
    uint16_t TimeoutMs = 500;
    std::chrono::milliseconds HostPause{0}; // the host sleeps instead of draining the FIFO
};

// One acquisition through the exports into a buffer with canaries on both sides.
ChildReport RunSequence(const kevra::Library &e, const SequencePlan &plan) {
    ChildReport report;
    const int16_t noError = 0;
    auto failed = [&](Step step) {
        report.FailedStep = step;
        report.ErrorCode = e.pl_error_code();
        return report;
    };
    int16_t handle = 0;
    if (!e.pl_kevra_init())
        return failed(StepInit);
    char name[] = KEVRA_CAMERA_NAME;
    if (!e.pl_cam_open(name, &handle, 0))
        return failed(StepOpen);
    uint16_t timeout = plan.TimeoutMs;
    if (!e.pl_set_param(handle, TimeoutParam, &timeout))
        return failed(StepTimeout);
    const ExposureRegion region{0, SerialSize - 1, 1, 0, ParallelSize - 1, 1};
    uint32_t bytes = 0;
    if (!e.pl_exp_setup_seq(handle, plan.Frames, 1, &region, ExposureTimed, 10, &bytes))
        return failed(StepSetup);
    report.FrameWords = bytes / 2;

    std::vector<uint8_t> buffer(CanaryBytes + bytes + CanaryBytes, Canary);
    std::memset(buffer.data() + CanaryBytes, Fill, bytes);
    auto finish = [&] {
        report.CanariesIntact = true;
        for (std::size_t i = 0; i < CanaryBytes; ++i)
            report.CanariesIntact &=
                buffer[i] == Canary && buffer[CanaryBytes + bytes + i] == Canary;
        for (uint32_t w = 0; w < report.FrameWords; ++w) {
            const uint8_t *word = buffer.data() + CanaryBytes + 2 * w;
            if (word[0] == Fill && word[1] == Fill) {
                ++report.UntouchedWords;
                report.FirstUntouched = std::min(report.FirstUntouched, w);
            }
        }
        e.pl_exp_abort(handle, 0);
        e.pl_exp_finish_seq(handle, nullptr, 0);
        e.pl_cam_close(handle);
        e.pl_kevra_uninit();
        return report;
    };

    if (!e.pl_exp_start_seq(handle, buffer.data() + CanaryBytes)) {
        failed(StepStart);
        return finish();
    }
    std::this_thread::sleep_for(plan.HostPause);
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        uint32_t done = 0;
        if (!e.pl_exp_check_status(handle, &report.Status, &done)) {
            failed(StepStatus);
            break;
        }
        if (report.Status == StatusComplete) {
            report.ErrorCode = noError;
            break;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            report.FailedStep = StepNeverDone;
            break;
        }
    }
    return finish();
}

class FaultInjection : public ::testing::Test {
protected:
    ChildOutcome Run(const std::string &fault, const SequencePlan &plan, bool realTime = false) {
        const std::map<std::string, std::string> environment{
            {"XDG_CONFIG_HOME", Home.Path()},
            {"BRANTIS_SIM_STATE", Home.Path() + "/card.state"},
            {"BRANTIS_SIM_SCENE", "ramp"},
            {"BRANTIS_SIM_TIME_FACTOR", realTime ? "1" : "0"},
            {"BRANTIS_SIM_FAULT", fault}};
        ChildOutcome outcome = RunInChild(
            environment, [&](const kevra::Library &e) { return RunSequence(e, plan); }, 60s);
        EXPECT_TRUE(outcome.Finished) << "the child hung or crashed: " << outcome.ExitStatus;
        EXPECT_TRUE(outcome.Report.CanariesIntact) << "a write outside the caller's buffer";
        return outcome;
    }

    TinyCameraHome Home{SerialSize, ParallelSize};
};

TEST_F(FaultInjection, NoFaultDeliversTheWholeFrame) {
    const ChildReport r = Run("", {.Frames = 2}).Report;
    EXPECT_EQ(r.FailedStep, -1) << "code " << r.ErrorCode;
    EXPECT_EQ(r.Status, StatusComplete);
    EXPECT_EQ(r.FrameWords, 2 * FrameWords);
    EXPECT_EQ(r.UntouchedWords, 0u);
}

TEST_F(FaultInjection, AbsentCardIsRecognisedAtInitialisation) {
    const ChildReport r = Run("no-card", {}).Report;
    EXPECT_EQ(r.FailedStep, StepInit);
    EXPECT_EQ(r.ErrorCode, ddi_board_not_found);
}

// The DSP stalls while the first frame's list is sent, and later during the third frame's.
TEST_F(FaultInjection, StalledDspTimesOutWherever) {
    for (const char *fault : {"dsp-stall-after=0", "dsp-stall-after=4", "dsp-stall-after=40"}) {
        SCOPED_TRACE(fault);
        const ChildReport r = Run(fault, {.Frames = 3, .TimeoutMs = 200}).Report;
        EXPECT_GE(r.FailedStep, StepStart);
        EXPECT_LE(r.FailedStep, StepStatus);
        EXPECT_EQ(r.ErrorCode, c0_cam_timeout);
    }
}

// The unit stops pushing pixels part-way, or never starts: the frame fails (169 or 163) within
// its time instead of being reported complete, and the words that never came stay as the
// caller left them.
TEST_F(FaultInjection, ShortFrameFailsAndLeavesTheMissingWordsUntouched) {
    for (const uint32_t words : {uint32_t{0}, uint32_t{100}, FrameWords / 2 + 7, FrameWords - 1}) {
        SCOPED_TRACE(words);
        const ChildReport r = Run("short-frame=" + std::to_string(words), {}).Report;
        EXPECT_EQ(r.FailedStep, StepStatus);
        EXPECT_EQ(r.ErrorCode, words == 0 ? c0_no_img_data : c0_exp_missing_data);
        EXPECT_EQ(r.FirstUntouched, words);
        EXPECT_EQ(r.UntouchedWords, FrameWords - words);
    }
}

// A host that sleeps while the unit reads out at the wall clock's pace: the FIFO overflows.
TEST_F(FaultInjection, SlowHostGetsTheOverflowReported) {
    const ChildReport r = Run("", {.TimeoutMs = 2000, .HostPause = 1500ms}, true).Report;
    EXPECT_EQ(r.FailedStep, StepStatus);
    EXPECT_EQ(r.ErrorCode, c0_exp_fifo_overflow);
}

TEST(FaultSettings, ParsesTheDocumentedEntriesAndNamesTheRest) {
    std::vector<std::string> problems;
    const sim::FaultSettings all =
        sim::ParseFaultSettings("no-card,dsp-stall-after=3,short-frame=100", problems);
    EXPECT_TRUE(all.noCard);
    EXPECT_EQ(all.dspStallAfter, 3u);
    EXPECT_EQ(all.shortFrameWords, 100u);
    EXPECT_TRUE(problems.empty());

    for (const char *bad : {"no-card=1", "dsp-stall-after", "dsp-stall-after=-1", "short-frame=12x",
                            "short-frame=99999999999", "slow-host"}) {
        problems.clear();
        EXPECT_FALSE(sim::ParseFaultSettings(bad, problems).Any()) << bad;
        ASSERT_EQ(problems.size(), 1u) << bad;
        EXPECT_NE(problems[0].find(bad), std::string::npos);
    }
}

} // namespace
} // namespace hardening
