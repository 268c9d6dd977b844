// The sequence exports and initialisation over a recording stand-in of the controller link:
// the order of the link calls, status values, frame counters and offsets, abort actions, and
// the codes stored when the link fails.
#include "FakeControllerLink.h"
#include "RegistryFixture.h"

#include "BrantisExceptions.h"
#include "kevra/kevra.h"

#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <vector>

using namespace brantis;
using Calls = std::vector<std::string>;

namespace {

// Used inside the planned failures, so that the exports meet the exception type of the driver's
// own errors.
[[noreturn]] void Raise(int32_t code) {
    throw EBrantis(code);
}

// Runs the exports with the link functions replaced by the recording ones. The tests plan what the
// link does, call an export, and then compare the recorded calls, the driver's global state and
// LastError.
class SequenceRunTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // The recording state and the driver's state are global, so both have to be reset here or
        // a planned failure from one test would strike in the next.
        fakelink::Reset();
        ResetDriverDefaults();
        LastError = 0;
        // Set by hand so that no initialisation has to run and no link calls are recorded for it.
        ControllerReady = true; // as after a successful initialisation
        int16_t handle = 0;
        ASSERT_TRUE(pl_cam_open("Brantis", &handle, 0));
    }
    // Sets up `frames` frames of 10 x 4 binned pixels (80 bytes each).
    void SetUpSequence(uint16_t frames, int16_t mode = ExposureTimed) {
        // Columns 0 to 19 binned by 2 give 10, rows 0 to 7 binned by 2 give 4; 40 pixels of two
        // bytes make 80 bytes a frame.
        const ExposureRegion region{0, 19, 2, 0, 7, 2};
        uint32_t byteCount = 0;
        ASSERT_EQ(pl_exp_setup_seq(1, frames, 1, &region, mode, 100, &byteCount), KV_TRUE);
        // The size reported is that of the whole sequence: 240 bytes for three frames.
        ASSERT_EQ(byteCount, 80u * frames);
    }
    // One poll with frame data waiting; returns the status written.
    int16_t PollWithData(kv_bool expected = KV_TRUE) {
        // Stays set after this call, so later polls in the same test find data waiting too.
        fakelink::Link().FifoHasData = true;
        // The preset -7 survives when the export writes no status, so the tests read a returned -7
        // as "nothing written".
        int16_t status = -7;
        uint32_t byteCount = 99;
        EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), expected);
        // The byte count is set to 0 even when the poll fails; the preset 99 shows that it was
        // really written.
        EXPECT_EQ(byteCount, 0u);
        return status;
    }
    // Hands over the calls recorded since the last time and empties the list, so that each
    // comparison covers only one step. Tests also call it just to drop calls that do not matter to
    // them.
    Calls TakeCalls() {
        Calls calls = fakelink::Link().Calls;
        fakelink::Link().Calls.clear();
        return calls;
    }
    // Room for five frames of 80 bytes, while the tests use at most three. The recording ReadFrame
    // stores no pixels, so only the address and the offsets are checked.
    uint8_t buffer_[400] = {};
};

// A timed exposure keeps the shutter closed in shutter mode 0 and opens it in modes 1 and 4. A
// gated exposure starts the same way whatever the shutter mode is.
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
        // Frames are numbered from 1 while offsets start at 0, so frame n lies at (n - 1) * 80.
        EXPECT_EQ(SequenceState.CurrentFrame, 1u);
        EXPECT_EQ(SequenceState.FrameOffset, 0u);
    }
}

TEST_F(SequenceRunTest, FailedPreparationStoresItsCodeAndStartsNothing) {
    for (int32_t code : {118, 3013, 32004, 15, 125}) {
        SetUpSequence(3);
        // These are the counters of a sequence that has reached its third frame. They must be back
        // at 1 and 0 below, which shows that they are reset before the preparation that fails.
        SequenceState.CurrentFrame = 3;
        SequenceState.FrameOffset = 160;
        fakelink::Link().Failures["PrepareAcquisition"] = [code] { Raise(code); };
        TakeCalls();
        EXPECT_EQ(pl_exp_start_seq(1, buffer_), KV_FALSE);
        EXPECT_EQ(LastError, code);
        // The exposure start is missing from the list: the error ends the export before it gets
        // there.
        EXPECT_EQ(TakeCalls(), Calls{"PrepareAcquisition"});
        EXPECT_EQ(SequenceState.FrameBuffer, buffer_);
        EXPECT_EQ(SequenceState.CurrentFrame, 1u);
        EXPECT_EQ(SequenceState.FrameOffset, 0u);
    }
}

TEST_F(SequenceRunTest, ThreeFramesLandBackToBackAndStayComplete) {
    SetUpSequence(3);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    TakeCalls();

    int16_t status = -7;
    uint32_t byteCount = 99;
    // No data is waiting yet, so the poll looks at the FIFO once and reads nothing.
    EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), KV_TRUE);
    EXPECT_EQ(status, StatusInProgress);
    EXPECT_EQ(byteCount, 0u);
    EXPECT_EQ(TakeCalls(), Calls{"FifoHasData"});

    EXPECT_EQ(PollWithData(), StatusInProgress);
    // The poll itself drives the sequence: it reads the finished frame and starts the next
    // exposure. If the caller stops polling, no further frame is started.
    EXPECT_EQ(TakeCalls(), (Calls{"FifoHasData", "ReadFrame", "StartExposure(open)"}));
    EXPECT_EQ(SequenceState.CurrentFrame, 2u);
    EXPECT_EQ(SequenceState.FrameOffset, 80u);
    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(PollWithData(), StatusComplete);
    // The calls of two polls. The second reads the last frame and starts nothing after it.
    EXPECT_EQ(TakeCalls(), (Calls{"FifoHasData", "ReadFrame", "StartExposure(open)", "FifoHasData",
                                  "ReadFrame"}));
    EXPECT_EQ(fakelink::Link().FrameOffsetsRead, (std::vector<uint32_t>{0, 80, 160}));

    // Complete for as long as it is asked, without a look at the card.
    fakelink::Link().FifoHasData = true;
    for (int poll = 0; poll < 2; ++poll) {
        status = -7;
        EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), KV_TRUE);
        EXPECT_EQ(status, StatusComplete);
    }
    EXPECT_EQ(TakeCalls(), Calls{});

    // A second start runs all three frames again from the start of the buffer.
    fakelink::Link().FrameOffsetsRead.clear();
    // No new setup is needed: the start alone puts the counters back, and the offsets run through
    // 0, 80 and 160 again.
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(PollWithData(), StatusComplete);
    EXPECT_EQ(fakelink::Link().FrameOffsetsRead, (std::vector<uint32_t>{0, 80, 160}));
}

// The clear comes after the readout and before the next exposure starts. It also follows the last
// frame, after which no exposure is started.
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
        // The second and last frame: read, cleared if the mode asks for it, and not followed by a
        // start.
        expected.insert(expected.end(), {"FifoHasData", "ReadFrame"});
        if (clears)
            expected.push_back("ClearCcd");
        EXPECT_EQ(TakeCalls(), expected);
    }
}

// A poll reads, clears, advances the counters, writes the status and then starts the next frame. A
// failure in the first two steps therefore leaves frame 1 and no status, while a failing start
// finds frame 2 and "in progress" already written.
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
        // A clear mode that clears after each frame, since otherwise the planned ClearCcd failure
        // would never be met.
        CameraSetup.ClearMode = 4;
        SetUpSequence(3);
        ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
        // Planned only after the sequence has started, because StartExposure is also called by the
        // start itself and would fail there instead of in the poll.
        fakelink::Link().Failures[row.Failing] = [code = row.Code] { Raise(code); };
        EXPECT_EQ(PollWithData(KV_FALSE), row.Status);
        EXPECT_EQ(LastError, row.Code);
        EXPECT_EQ(SequenceState.CurrentFrame, row.CurrentFrame);
        EXPECT_EQ(SequenceState.FrameOffset, (row.CurrentFrame - 1) * 80);
    }
}

// The order within a row counts as much as the actions: mode 2 closes the shutter before the
// reload, while mode 5 opens it after the reload.
TEST_F(SequenceRunTest, AbortRunsTheActionsOfItsModeAndEndsTheSequence) {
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
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Mode);
        SetUpSequence(3);
        ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
        // Brings the sequence to its second frame, so that counters left alone by the abort can be
        // told from counters that were reset.
        PollWithData();
        TakeCalls();
        // An old error left in place on purpose: a successful abort has to clear it.
        LastError = 3010;
        EXPECT_EQ(pl_exp_abort(1, row.Mode), KV_TRUE);
        EXPECT_EQ(LastError, 0);
        EXPECT_EQ(TakeCalls(), row.Actions);
        // The counters stay; the caller's buffer is let go of, and every later poll says the
        // sequence was aborted without looking at the card.
        EXPECT_EQ(SequenceState.CurrentFrame, 2u);
        EXPECT_EQ(SequenceState.FrameOffset, 80u);
        EXPECT_EQ(SequenceState.FrameBuffer, nullptr);
        for (int poll = 0; poll < 2; ++poll) {
            EXPECT_EQ(PollWithData(KV_FALSE), -7);
            EXPECT_EQ(LastError, c3_frame_not_returned);
        }
        EXPECT_EQ(TakeCalls(), Calls{});
    }
}

TEST_F(SequenceRunTest, AbortModesOutsideTheTableAreRefusedAndTheSequenceGoesOn) {
    SetUpSequence(2);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    TakeCalls();
    // The first two values above the table, the first below it and the smallest 16-bit number.
    for (int16_t mode : {7, 8, -1, -32768}) {
        EXPECT_EQ(pl_exp_abort(1, mode), KV_FALSE) << mode;
        EXPECT_EQ(LastError, c2_index_out_of_range);
    }
    // The mode is checked before any action runs, so a refused abort does nothing to the
    // controller.
    EXPECT_EQ(TakeCalls(), Calls{});
    EXPECT_EQ(PollWithData(), StatusInProgress);
    EXPECT_EQ(PollWithData(), StatusComplete);
}

// The abort reports the controller's error, but the sequence is over all the same. Later polls
// answer c3_frame_not_returned and not the timeout, so the caller's buffer is no longer used.
TEST_F(SequenceRunTest, AFailingAbortStillEndsTheSequence) {
    SetUpSequence(2);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    fakelink::Link().Failures["InitController"] = [] { Raise(c0_cam_timeout); };
    EXPECT_EQ(pl_exp_abort(1, 1), KV_FALSE);
    EXPECT_EQ(LastError, c0_cam_timeout);
    TakeCalls();
    EXPECT_EQ(PollWithData(KV_FALSE), -7);
    EXPECT_EQ(LastError, c3_frame_not_returned);
    EXPECT_EQ(TakeCalls(), Calls{}) << "nothing more is read into the buffer";
}

// Every way a sequence ends, and what the status query answers from then on: a status that
// ends, never "in progress" for ever.
TEST_F(SequenceRunTest, EndedSequencesAnswerTheirEndAtEveryPoll) {
    // Each End function brings a sequence of one frame to its end in its own way. Result and Code
    // are what every later poll must answer.
    const struct {
        const char *Case;
        std::function<void()> End;
        kv_bool Result;
        int32_t Code;
    } rows[] = {
        {"set up, never started", [] {}, KV_FALSE, c3_exp_no_data_acq},
        {"start refused",
         [this] {
             // The code raised here has to be remembered with the sequence, because the failure is
             // removed again before the polls.
             fakelink::Link().Failures["PrepareAcquisition"] = [] { Raise(3013); };
             pl_exp_start_seq(1, buffer_);
         },
         KV_FALSE, 3013},
        {"start timed out",
         [this] {
             fakelink::Link().Failures["StartExposure"] = [] { Raise(125); };
             pl_exp_start_seq(1, buffer_);
         },
         KV_FALSE, 125},
        {"readout failed",
         [this] {
             pl_exp_start_seq(1, buffer_);
             fakelink::Link().Failures["ReadFrame"] = [] { Raise(c0_exp_missing_data); };
             PollWithData(KV_FALSE);
         },
         KV_FALSE, c0_exp_missing_data},
        {"camera closed and opened",
         [this] {
             pl_exp_start_seq(1, buffer_);
             // Closing the camera ends a running sequence with the same code as an abort, and
             // opening it again does not bring the sequence back.
             pl_cam_close(1);
             int16_t handle = 0;
             pl_cam_open("Brantis", &handle, 0);
         },
         KV_FALSE, c3_frame_not_returned},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        fakelink::Reset();
        SetUpSequence(1);
        row.End();
        // With the failures gone, an error seen in a poll can only be the remembered one and not a
        // new one from the link.
        fakelink::Link().Failures.clear();
        TakeCalls();
        for (int poll = 0; poll < 3; ++poll) {
            // Data is waiting on each of these polls, yet it must be left alone, and the same code
            // has to be reported each time.
            EXPECT_EQ(PollWithData(row.Result), -7);
            EXPECT_EQ(LastError, row.Code);
        }
        EXPECT_EQ(TakeCalls(), Calls{}) << "nothing is read";
    }
}

TEST_F(SequenceRunTest, AFrameThatNeverComesFailsOnceItsTimeIsUp) {
    fakelink::Link().FrameTimeAllowed = 0; // overdue as soon as a millisecond has passed
    SetUpSequence(1);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    int16_t status = -7;
    uint32_t byteCount = 99;
    kv_bool result = KV_TRUE;
    // The overdue check needs real time to pass, so the loop polls until the export fails. The
    // limit of ten seconds keeps the test from hanging if it never does.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result == KV_TRUE && std::chrono::steady_clock::now() < giveUp)
        result = pl_exp_check_status(1, &status, &byteCount);
    EXPECT_EQ(result, KV_FALSE);
    EXPECT_EQ(LastError, c0_no_img_data);
    // Asking again gives the same failure: a sequence that ran out of time stays ended.
    EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), KV_FALSE);
    EXPECT_EQ(LastError, c0_no_img_data);
}

// Both pointers are checked before either is written, so the valid one keeps its preset value. The
// refused calls do not look at the FIFO either, and the frame is still there for the next poll.
TEST_F(SequenceRunTest, NullOutArgumentsAreRefusedWithoutAnyEffect) {
    SetUpSequence(1);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    TakeCalls();
    int16_t status = -7;
    uint32_t byteCount = 99;
    EXPECT_EQ(pl_exp_check_status(1, nullptr, &byteCount), KV_FALSE);
    EXPECT_EQ(LastError, c0_null_pointer);
    EXPECT_EQ(byteCount, 99u);
    EXPECT_EQ(pl_exp_check_status(1, &status, nullptr), KV_FALSE);
    EXPECT_EQ(LastError, c0_null_pointer);
    EXPECT_EQ(status, -7);
    EXPECT_EQ(TakeCalls(), Calls{});
    EXPECT_EQ(PollWithData(), StatusComplete) << "the sequence went on";
}

// Mode 4 would close the shutter and then clear the CCD, but the error from closing stops it
// before the clear. Mode 2 treats the same code 125 differently, as the next test shows. No
// sequence has been set up, and the abort runs its actions regardless.
TEST_F(SequenceRunTest, TheFirstFailingAbortActionEndsTheActions) {
    TakeCalls();
    fakelink::Link().Failures["CloseShutter"] = [] { Raise(125); };
    EXPECT_EQ(pl_exp_abort(1, 4), KV_FALSE);
    EXPECT_EQ(LastError, 125);
    EXPECT_EQ(TakeCalls(), Calls{"CloseShutter"});
}

TEST_F(SequenceRunTest, CloseAndReloadReloadsWhenTheBusyControllerTakesNoShutterList) {
    // During an exposure the controller takes no list: the reload still stops it.
    TakeCalls();
    fakelink::Link().Failures["CloseShutter"] = [] { Raise(125); };
    // Code 125 from CloseShutter is passed over in this mode because the reload that follows stops
    // the exposure anyway. The abort counts as successful once the reload is done.
    EXPECT_EQ(pl_exp_abort(1, 2), KV_TRUE);
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(TakeCalls(), (Calls{"CloseShutter", "InitController"}));
    // Any other failure, or a failed reload, is reported as ever.
    fakelink::Link().Failures["CloseShutter"] = [] { Raise(15); };
    // Only 125 is passed over. With code 15 the abort ends at once and the controller is not
    // reloaded.
    EXPECT_EQ(pl_exp_abort(1, 2), KV_FALSE);
    EXPECT_EQ(LastError, 15);
    EXPECT_EQ(TakeCalls(), Calls{"CloseShutter"});
    fakelink::Link().Failures["CloseShutter"] = [] { Raise(125); };
    // The same code from the reload is reported, because no later step would make up for it.
    fakelink::Link().Failures["InitController"] = [] { Raise(125); };
    EXPECT_EQ(pl_exp_abort(1, 2), KV_FALSE);
    EXPECT_EQ(LastError, 125);
    EXPECT_EQ(TakeCalls(), (Calls{"CloseShutter", "InitController"}));
}

// Exceptions of the standard library are turned into c0_unknown_error at the exports, since a
// caller of this plain function interface cannot be expected to catch them. Abort, start and
// initialisation are each tried.
TEST_F(SequenceRunTest, FailuresThatAreNotDriverErrorsNeverLeaveAnExport) {
    fakelink::Link().Failures["InitController"] = [] { throw std::bad_alloc(); };
    fakelink::Link().Failures["PrepareAcquisition"] = [] { throw std::runtime_error("x"); };
    EXPECT_EQ(pl_exp_abort(1, 1), KV_FALSE);
    EXPECT_EQ(LastError, c0_unknown_error);
    SetUpSequence(1);
    EXPECT_EQ(pl_exp_start_seq(1, buffer_), KV_FALSE);
    EXPECT_EQ(LastError, c0_unknown_error);
    // Fails through the InitController entry planned at the top, which is still in place.
    EXPECT_EQ(pl_kevra_init(), KV_FALSE);
    EXPECT_EQ(LastError, c0_unknown_error);
}

TEST_F(SequenceRunTest, InitialisationStartsOverFromTheConfiguration) {
    // ActiveCCD names the subkey from which the sizes of the chip are then read.
    WriteKey("", {{"ADCOption", uint32_t{5}}, {"ActiveCCD", std::string("KAF 1400")}});
    WriteKey("KAF 1400", {{"SerialSize", uint32_t{1317}}, {"ParallelSize", uint32_t{1035}}});
    int32_t clearMode = 4;
    // Changed through the export and not stored in the configuration, so initialisation has to
    // bring it back to 1.
    ASSERT_EQ(pl_set_param(1, ClearModeParam, &clearMode), KV_TRUE);
    // Three gated frames, so that the frame count of 1 and the exposure mode of 0 below can only
    // come from a reset.
    SetUpSequence(3, ExposureGated);
    TakeCalls();

    EXPECT_EQ(pl_kevra_init(), KV_TRUE);
    // The card is released before it is claimed, so that initialising a second time does not run
    // into the driver's own earlier claim.
    EXPECT_EQ(TakeCalls(), (Calls{"ReleaseCard", "ClaimCard", "InitController"}));
    EXPECT_EQ(CameraSetup.ClearMode, 1);
    EXPECT_EQ(CameraSetup.AdcSpeed, 3);
    EXPECT_EQ(CameraSetup.SerialSize, 1317);
    EXPECT_EQ(SequenceState.FrameCount, 1u);
    EXPECT_EQ(SequenceState.ExposureMode, 0);
    EXPECT_EQ(pl_cam_check(1), KV_FALSE) << "initialisation closes the camera";
    EXPECT_EQ(LastError, c0_cam_never_opened);
}

// The configuration is loaded before the card is claimed, so the address 0x280 is kept even if
// claiming fails. ReleaseCard comes last in both cases, also when the claim itself was what
// failed.
TEST_F(SequenceRunTest, FailedControllerSetupKeepsTheLoadedConfigurationButNotTheCard) {
    WriteKey("", {{"Address", uint32_t{0x280}}});
    for (const char *failing : {"ClaimCard", "InitController"}) {
        SCOPED_TRACE(failing);
        fakelink::Reset();
        fakelink::Link().Failures[failing] = [] { Raise(c0_cam_timeout); };
        EXPECT_EQ(pl_kevra_init(), KV_FALSE);
        EXPECT_EQ(pl_error_code(), c0_cam_timeout);
        EXPECT_EQ(CameraSetup.Address, 0x280);
        EXPECT_EQ(TakeCalls().back(), "ReleaseCard") << "a card it cannot drive is let go of";
        // No camera to open, and nothing that would reach the card.
        int16_t handle = 0;
        EXPECT_EQ(pl_cam_open("brantis", &handle, 0), KV_FALSE);
        EXPECT_EQ(pl_error_code(), c0_kevra_not_inited);
        // A refused open writes -1 over the preset 0, so the caller is not left with a number that
        // looks like a handle.
        EXPECT_EQ(handle, -1);
    }
}

TEST_F(SequenceRunTest, NoCallReachesTheCardBeforeInitialisationOrAfterItsEnd) {
    SetUpSequence(1);
    ASSERT_EQ(pl_exp_start_seq(1, buffer_), KV_TRUE);
    TakeCalls();
    EXPECT_EQ(pl_kevra_uninit(), KV_TRUE);
    EXPECT_EQ(LastError, 0);
    // Ending the library during a running sequence gives the card back without closing the shutter
    // or clearing first.
    EXPECT_EQ(TakeCalls(), Calls{"ReleaseCard"});
    EXPECT_EQ(SequenceState.FrameBuffer, nullptr);
    int16_t status = -7;
    uint32_t byteCount = 99;
    // All of these modes are in the abort table, so the refusal comes from the ended library and
    // not from the mode check.
    for (int16_t mode = 0; mode <= 6; ++mode) {
        EXPECT_EQ(pl_exp_abort(1, mode), KV_FALSE);
        EXPECT_EQ(LastError, c0_kevra_not_inited);
    }
    EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), KV_FALSE);
    EXPECT_EQ(LastError, c0_kevra_not_inited);
    EXPECT_EQ(pl_exp_start_seq(1, buffer_), KV_FALSE);
    EXPECT_EQ(LastError, c0_kevra_not_inited);
    EXPECT_EQ(TakeCalls(), Calls{});
}

// These three exports fail whatever the sequence is doing. They must not touch the frame counters
// or the buffer, so the two frames are still read and the sequence completes.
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
