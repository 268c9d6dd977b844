// The sequence exports and initialisation over a recording stand-in of the controller link:
// the order of the link calls, status values, frame counters and offsets, abort actions, and
// the codes stored when the link fails.
#include "FakeControllerLink.h"
#include "RegistryFixture.h"

#include "BrantisExceptions.h"
#include "kevra/kevra.h"

#include <new>
#include <string>
#include <vector>

using namespace brantis;
using Calls = std::vector<std::string>;

namespace {

[[noreturn]] void Raise(int32_t code) {
    throw EBrantis(code);
}

class SequenceRunTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        fakelink::Reset();
        ResetDriverDefaults();
        LastError = 0;
        int16_t handle = 0;
        ASSERT_TRUE(pl_cam_open("Brantis", &handle, 0));
    }
    // Sets up `frames` frames of 10 x 4 binned pixels (80 bytes each).
    void SetUpSequence(uint16_t frames, int16_t mode = ExposureTimed) {
        const ExposureRegion region{0, 19, 2, 0, 7, 2};
        uint32_t byteCount = 0;
        ASSERT_EQ(pl_exp_setup_seq(1, frames, 1, &region, mode, 100, &byteCount), KV_TRUE);
        ASSERT_EQ(byteCount, 80u * frames);
    }
    // One poll with frame data waiting; returns the status written.
    int16_t PollWithData(kv_bool expected = KV_TRUE) {
        fakelink::Link().FifoHasData = true;
        int16_t status = -7;
        uint32_t byteCount = 99;
        EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), expected);
        EXPECT_EQ(byteCount, 0u);
        return status;
    }
    Calls TakeCalls() {
        Calls calls = fakelink::Link().Calls;
        fakelink::Link().Calls.clear();
        return calls;
    }
    uint8_t buffer_[400] = {};
};

TEST_F(SequenceRunTest, StartPreparesAndStartsTheFirstFrameByModeAndShutter) {
    const struct {
        int16_t Mode;
        uint16_t ShutterMode;
        const char *Start;
    } rows[] = {
        {ExposureTimed, 1, "StartExposure(open)"},   {ExposureTimed, 4, "StartExposure(open)"},
        {ExposureTimed, 0, "StartExposure(closed)"}, {ExposureGated, 0, "StartGatedExposure"},
        {ExposureGated, 1, "StartGatedExposure"},
    };
    for (const auto &row : rows) {
        SetUpSequence(2, row.Mode);
        CameraSetup.ShutterMode = row.ShutterMode;
        TakeCalls();
        EXPECT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
        EXPECT_EQ(TakeCalls(), (Calls{"PrepareAcquisition", row.Start}));
        EXPECT_EQ(SequenceState.FrameBuffer, buffer_);
        EXPECT_EQ(SequenceState.CurrentFrame, 1u);
        EXPECT_EQ(SequenceState.FrameOffset, 0u);
    }
}

TEST_F(SequenceRunTest, FailedPreparationStoresItsCodeAndStartsNothing) {
    for (int32_t code : {118, 3013, 32004, 15, 125}) {
        SetUpSequence(3);
        SequenceState.CurrentFrame = 3;
        SequenceState.FrameOffset = 160;
        fakelink::Link().Failures["PrepareAcquisition"] = [code] { Raise(code); };
        TakeCalls();
        EXPECT_EQ(pl_exp_start_seq(1, buffer_), KV_FALSE);
        EXPECT_EQ(LastError, code);
        EXPECT_EQ(TakeCalls(), Calls{"PrepareAcquisition"});
        EXPECT_EQ(SequenceState.FrameBuffer, buffer_);
        EXPECT_EQ(SequenceState.CurrentFrame, 1u);
        EXPECT_EQ(SequenceState.FrameOffset, 0u);
    }
}

TEST_F(SequenceRunTest, ThreeFramesLandBackToBackAndCompleteOnce) {
    SetUpSequence(3);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    TakeCalls();

    int16_t status = -7;
    uint32_t byteCount = 99;
    EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), KV_TRUE);
    EXPECT_EQ(status, StatusInProgress);
    EXPECT_EQ(byteCount, 0u);
    EXPECT_EQ(TakeCalls(), Calls{"FifoHasData"});

    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(TakeCalls(), (Calls{"FifoHasData", "ReadFrame", "StartExposure(open)"}));
    EXPECT_EQ(SequenceState.CurrentFrame, 2u);
    EXPECT_EQ(SequenceState.FrameOffset, 80u);
    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(PollWithData(), StatusComplete);
    EXPECT_EQ(TakeCalls(), (Calls{"FifoHasData", "ReadFrame", "StartExposure(open)", "FifoHasData",
                                  "ReadFrame"}));
    EXPECT_EQ(fakelink::Link().FrameOffsetsRead, (std::vector<uint32_t>{0, 80, 160}));

    fakelink::Link().FifoHasData = false;
    EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), KV_TRUE);
    EXPECT_EQ(status, StatusInProgress);

    // A second start runs all three frames again from the start of the buffer.
    fakelink::Link().FrameOffsetsRead.clear();
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(PollWithData(), StatusComplete);
    EXPECT_EQ(fakelink::Link().FrameOffsetsRead, (std::vector<uint32_t>{0, 80, 160}));
}

TEST_F(SequenceRunTest, ClearModesThreeToFiveClearAfterEveryFrame) {
    for (uint16_t clearMode = 0; clearMode <= 5; ++clearMode) {
        SCOPED_TRACE(clearMode);
        CameraSetup.ClearMode = clearMode;
        SetUpSequence(2);
        ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
        TakeCalls();
        PollWithData();
        PollWithData();
        const bool clears = clearMode >= 3;
        Calls expected = {"FifoHasData", "ReadFrame"};
        if (clears)
            expected.push_back("ClearCcd");
        expected.push_back("StartExposure(open)");
        expected.insert(expected.end(), {"FifoHasData", "ReadFrame"});
        if (clears)
            expected.push_back("ClearCcd");
        EXPECT_EQ(TakeCalls(), expected);
    }
}

TEST_F(SequenceRunTest, FailuresDuringAPollLeaveTheCountersOnTheFailingFrame) {
    const struct {
        const char *Failing;
        int32_t Code;
        int16_t Status;        // written status, -7 when none
        uint32_t CurrentFrame; // afterwards
    } rows[] = {
        {"ReadFrame", 165, -7, 1},
        {"ReadFrame", 15, -7, 1},
        {"ClearCcd", 125, -7, 1},
        {"StartExposure", 125, StatusInProgress, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Failing);
        fakelink::Reset();
        CameraSetup.ClearMode = 4;
        SetUpSequence(3);
        ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
        fakelink::Link().Failures[row.Failing] = [code = row.Code] { Raise(code); };
        EXPECT_EQ(PollWithData(KV_FALSE), row.Status);
        EXPECT_EQ(LastError, row.Code);
        EXPECT_EQ(SequenceState.CurrentFrame, row.CurrentFrame);
        EXPECT_EQ(SequenceState.FrameOffset, (row.CurrentFrame - 1) * 80);
    }
}

TEST_F(SequenceRunTest, AbortRunsTheActionsOfItsModeAndKeepsTheSequence) {
    const struct {
        int16_t Mode;
        Calls Actions;
    } rows[] = {
        {0, {"InitController"}},
        {1, {"InitController"}},
        {2, {"CloseShutter", "InitController"}},
        {3, {"ClearCcd"}},
        {4, {"CloseShutter", "ClearCcd"}},
        {5, {"InitController", "OpenShutter"}},
        {6, {"OpenShutter", "ClearCcd"}},
        {7, {}},
        {-1, {}},
        {-32768, {}},
    };
    SetUpSequence(3);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    PollWithData();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Mode);
        TakeCalls();
        LastError = 3010;
        EXPECT_EQ(pl_exp_abort(1, row.Mode), KV_TRUE);
        EXPECT_EQ(LastError, 0);
        EXPECT_EQ(TakeCalls(), row.Actions);
        EXPECT_EQ(SequenceState.CurrentFrame, 2u);
        EXPECT_EQ(SequenceState.FrameOffset, 80u);
        EXPECT_EQ(SequenceState.FrameBuffer, buffer_);
    }
}

TEST_F(SequenceRunTest, TheFirstFailingAbortActionEndsTheActions) {
    fakelink::Link().Failures["CloseShutter"] = [] { Raise(125); };
    EXPECT_EQ(pl_exp_abort(1, 4), KV_FALSE);
    EXPECT_EQ(LastError, 125);
    EXPECT_EQ(TakeCalls(), Calls{"CloseShutter"});
}

TEST_F(SequenceRunTest, CloseAndReloadReloadsWhenTheBusyControllerTakesNoShutterList) {
    // During an exposure the controller takes no list: the reload still stops it.
    fakelink::Link().Failures["CloseShutter"] = [] { Raise(125); };
    EXPECT_EQ(pl_exp_abort(1, 2), KV_TRUE);
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(TakeCalls(), (Calls{"CloseShutter", "InitController"}));
    // Any other failure, or a failed reload, is reported as ever.
    fakelink::Link().Failures["CloseShutter"] = [] { Raise(15); };
    EXPECT_EQ(pl_exp_abort(1, 2), KV_FALSE);
    EXPECT_EQ(LastError, 15);
    EXPECT_EQ(TakeCalls(), Calls{"CloseShutter"});
    fakelink::Link().Failures["CloseShutter"] = [] { Raise(125); };
    fakelink::Link().Failures["InitController"] = [] { Raise(125); };
    EXPECT_EQ(pl_exp_abort(1, 2), KV_FALSE);
    EXPECT_EQ(LastError, 125);
    EXPECT_EQ(TakeCalls(), (Calls{"CloseShutter", "InitController"}));
}

TEST_F(SequenceRunTest, FailuresThatAreNotDriverErrorsNeverLeaveAnExport) {
    fakelink::Link().Failures["InitController"] = [] { throw std::bad_alloc(); };
    fakelink::Link().Failures["PrepareAcquisition"] = [] { throw std::runtime_error("x"); };
    EXPECT_EQ(pl_exp_abort(1, 1), KV_FALSE);
    EXPECT_EQ(LastError, c0_unknown_error);
    SetUpSequence(1);
    EXPECT_EQ(pl_exp_start_seq(1, buffer_), KV_FALSE);
    EXPECT_EQ(LastError, c0_unknown_error);
    EXPECT_EQ(pl_kevra_init(), KV_FALSE);
    EXPECT_EQ(LastError, c0_unknown_error);
}

TEST_F(SequenceRunTest, InitialisationStartsOverFromTheConfiguration) {
    WriteKey("", {{"ADCOption", uint32_t{5}}, {"ActiveCCD", std::string("KAF 1400")}});
    WriteKey("KAF 1400", {{"SerialSize", uint32_t{1317}}, {"ParallelSize", uint32_t{1035}}});
    int32_t clearMode = 4;
    ASSERT_EQ(pl_set_param(1, ClearModeParam, &clearMode), KV_TRUE);
    SetUpSequence(3, ExposureGated);
    TakeCalls();

    EXPECT_EQ(pl_kevra_init(), KV_TRUE);
    EXPECT_EQ(TakeCalls(), Calls{"InitController"});
    EXPECT_EQ(CameraSetup.ClearMode, 1);
    EXPECT_EQ(CameraSetup.AdcSpeed, 3);
    EXPECT_EQ(CameraSetup.SerialSize, 1317);
    EXPECT_EQ(SequenceState.FrameCount, 1u);
    EXPECT_EQ(SequenceState.ExposureMode, 0);
    EXPECT_EQ(pl_cam_check(1), KV_FALSE) << "initialisation closes the camera";
    EXPECT_EQ(LastError, c0_cam_never_opened);
}

TEST_F(SequenceRunTest, FailedControllerSetupKeepsTheLoadedConfiguration) {
    WriteKey("", {{"Address", uint32_t{0x280}}});
    fakelink::Link().Failures["InitController"] = [] { Raise(c0_cam_timeout); };
    EXPECT_EQ(pl_kevra_init(), KV_FALSE);
    EXPECT_EQ(pl_error_code(), c0_cam_timeout);
    EXPECT_EQ(CameraSetup.Address, 0x280);
    // The camera can still be opened and its parameters read.
    int16_t handle = 0;
    EXPECT_EQ(pl_cam_open("brantis", &handle, 0), KV_TRUE);
    uint16_t timeout = 0;
    EXPECT_EQ(pl_get_param(handle, TimeoutParam, AttrCurrent, &timeout), KV_TRUE);
    EXPECT_EQ(timeout, 5000);
}

TEST_F(SequenceRunTest, UnsupportedCallsLeaveARunningSequenceGoingOn) {
    SetUpSequence(2);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    EXPECT_EQ(pl_exp_start_cont(1, buffer_, 10), KV_FALSE);
    EXPECT_EQ(pl_buf_alloc(nullptr, 0, 0, 0, nullptr), KV_FALSE);
    EXPECT_EQ(pl_exp_get_driver_buffer(1, nullptr, nullptr), KV_FALSE);
    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(PollWithData(), StatusComplete);
}

} // namespace
