// The 39 exports of the Kevra camera-access interface. Each export catches every failure of
// the driver's inner functions, stores its code in LastError and returns false. The exports
// may be called from several threads: each one that reaches the driver's state holds one
// lock while it runs.
#include "kevra/kevra.h"

#include "BrantisCardClaim.h"
#include "BrantisCode.h"
#include "BrantisDSPCode.h"
#include "BrantisExceptions.h"
#include "KevraBrantisCode.h"
#include "KevraExceptions.h"
#include "KevraParameters.h"

#include "MillisecondCounter.h"

#include <cstring>
#include <limits>
#include <mutex>

using namespace brantis;

namespace {

constexpr uint16_t KevraInterfaceVersion = 0x0260; // 2.6.0
constexpr uint16_t DeviceDriverInterfaceVersion = 0x0200;
constexpr const char *SuccessMessage = "KEVRA Brantis: Success";
constexpr const char *FailureMessage = "KEVRA Brantis: Failure";

// Guards CameraSetup, SequenceState, ControllerReady, the card claim and the port layer.
std::mutex DriverMutex;

// One export's hold on the driver's state. A call that ends the running sequence (abort,
// close, uninit, init) announces itself before it waits for the lock: a status query busy
// reading a frame sees that between two FIFO blocks, stops writing to the caller's buffer and
// returns, so the call waits a few milliseconds rather than the rest of the readout.
class ExportCall {
public:
    explicit ExportCall(bool endsSequence = false) : announced_(endsSequence) {
        if (announced_)
            PendingSequenceEnds.fetch_add(1);
        lock_ = std::unique_lock<std::mutex>(DriverMutex);
    }
    ~ExportCall() {
        // Withdrawn while the lock is still held: no later call sees it.
        if (announced_)
            PendingSequenceEnds.fetch_sub(1);
    }
    ExportCall(const ExportCall &) = delete;
    ExportCall &operator=(const ExportCall &) = delete;

private:
    bool announced_;
    std::unique_lock<std::mutex> lock_;
};

kv_bool Result() {
    return LastError == 0 ? KV_TRUE : KV_FALSE;
}

kv_bool Fail(int32_t code) {
    LastError = code;
    return KV_FALSE;
}

// The exports that reach the card refuse to before a successful pl_kevra_init and after
// pl_kevra_uninit: the ports are not this process's then.
bool ControllerCheck() {
    if (!ControllerReady)
        LastError = c0_kevra_not_inited;
    return ControllerReady;
}

// Ends the sequence for good: nothing more goes to the caller's buffer, and the status query
// answers `code` until the next set-up or start.
void EndSequence(int32_t code) {
    SequenceState.Phase = SequencePhase::Ended;
    SequenceState.EndCode = code;
}

// The caller lets go of the sequence (abort, close, uninit, init): a running one ends as
// aborted and the caller's buffer is forgotten, so that it may be freed at once.
void LetGoOfSequence() {
    if (SequenceState.Phase == SequencePhase::Running)
        EndSequence(SequenceAbortedCode);
    SequenceState.FrameBuffer = nullptr;
}

// Runs `body` and turns any failure into a stored code; nothing leaves a C boundary.
// `otherFailureCode` is stored for a failure that is not a driver error.
template <typename Body> kv_bool Guarded(int32_t otherFailureCode, Body body) {
    try {
        body();
    } catch (const EBrantis &error) {
        LastError = error.ErrorCode;
    } catch (...) {
        LastError = otherFailureCode;
    }
    return Result();
}

// Every export that takes a handle runs this first; on failure it returns at once.
bool HandleCheck(int16_t handle) {
    LastError = 0;
    if (handle != KEVRA_CAMERA_HANDLE)
        LastError = c0_invalid_handle;
    else if (!SequenceState.CameraOpen)
        LastError = c0_cam_never_opened;
    return LastError == 0;
}

// The camera name compared ignoring ASCII letter case ("BRANTIS" opens it too).
bool SameCameraName(const char *name) {
    const char *expected = KEVRA_CAMERA_NAME;
    for (;; ++name, ++expected) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(*name) != lower(*expected))
            return false;
        if (*name == '\0')
            return true;
    }
}

// A refusal of pl_exp_setup_seq, found before anything is stored.
struct SetupRefusal {
    int32_t Code;
};

// Starts the current frame's list and the clock of its time limit.
void StartCurrentFrame() {
    if (SequenceState.ExposureMode == ExposureGated)
        StartGatedExposure();
    else
        StartExposure(CameraSetup.ShutterMode == 0);
    SequenceState.FrameStartedAt = platform::MillisecondCounter();
    SequenceState.FrameTimeLimit = FrameTimeAllowed();
}

bool FrameOverdue() {
    return platform::MillisecondCounter() - SequenceState.FrameStartedAt >
           SequenceState.FrameTimeLimit;
}

using ControllerAction = void (*)();

// The actions of each abort mode, in order; modes beyond the table are refused.
struct AbortActions {
    ControllerAction First;
    ControllerAction Second;
    // While the controller runs an exposure it takes no other list, so the close-shutter list
    // of mode 2 times out; the reload that follows resets the controller, which closes the
    // shutter and ends the exposure, as mode 2 is meant to. So a time-out of the first action
    // does not end this mode.
    bool ReloadEvenIfFirstTimesOut = false;
};
const AbortActions AbortModes[] = {
    {InitController, nullptr},            // 0
    {InitController, nullptr},            // 1
    {CloseShutter, InitController, true}, // 2
    {ClearCcd, nullptr},                  // 3
    {CloseShutter, ClearCcd},             // 4
    {InitController, OpenShutter},        // 5
    {OpenShutter, ClearCcd},              // 6
};

kv_bool Unsupported(int16_t handle, int32_t code) {
    const ExportCall call;
    if (!HandleCheck(handle))
        return KV_FALSE;
    LastError = code;
    return KV_FALSE;
}

} // namespace

extern "C" {

// ---- Library entry and camera state

kv_bool KEVRA_CALL pl_kevra_init(void) {
    const ExportCall call(true);
    LastError = 0;
    LetGoOfSequence();
    ControllerReady = false;
    return Guarded(c0_unknown_error, [] {
        ReleaseCard();
        ResetDriverDefaults();
        LoadDriverConfiguration();
        try {
            ClaimCard();
            InitController();
        } catch (...) {
            ReleaseCard(); // a card this process cannot drive is not kept from others
            throw;
        }
        ControllerReady = true;
    });
}

kv_bool KEVRA_CALL pl_kevra_uninit(void) {
    const ExportCall call(true);
    LetGoOfSequence();
    ReleaseCard();
    ControllerReady = false;
    LastError = 0;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_kevra_get_ver(uint16_t *version) {
    if (version == nullptr)
        return Fail(c0_null_pointer);
    LastError = 0;
    *version = KevraInterfaceVersion;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_ddi_get_ver(uint16_t *version) {
    if (version == nullptr)
        return Fail(c0_null_pointer);
    *version = DeviceDriverInterfaceVersion;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_cam_get_total(int16_t *count) {
    if (count == nullptr)
        return Fail(c0_null_pointer);
    LastError = 0;
    *count = 1;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_cam_get_name(int16_t index, char *name) {
    if (index != 0)
        return Fail(c0_cam_name_out_of_rng);
    if (name == nullptr)
        return Fail(c0_null_pointer);
    LastError = 0;
    std::memcpy(name, KEVRA_CAMERA_NAME, sizeof KEVRA_CAMERA_NAME);
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_cam_open(const char *name, int16_t *handle, int16_t /*open_mode*/) {
    if (handle == nullptr)
        return Fail(c0_null_pointer);
    const ExportCall call;
    if (name == nullptr || !SameCameraName(name)) {
        *handle = -1;
        return Fail(name == nullptr ? c0_null_pointer : c0_cam_name_not_found);
    }
    // No camera to open without a card that answered at initialisation.
    if (!ControllerCheck()) {
        *handle = -1;
        return KV_FALSE;
    }
    SequenceState.CameraOpen = true;
    *handle = KEVRA_CAMERA_HANDLE;
    LastError = 0;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_cam_close(int16_t handle) {
    const ExportCall call(handle == KEVRA_CAMERA_HANDLE);
    if (!HandleCheck(handle))
        return KV_FALSE;
    LetGoOfSequence();
    SequenceState.CameraOpen = false;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_cam_check(int16_t handle) {
    const ExportCall call;
    return HandleCheck(handle) ? KV_TRUE : KV_FALSE;
}

kv_bool KEVRA_CALL pl_cam_get_diags(int16_t handle) {
    const ExportCall call;
    return HandleCheck(handle) ? KV_TRUE : KV_FALSE;
}

int16_t KEVRA_CALL pl_error_code(void) {
    return static_cast<int16_t>(LastError);
}

kv_bool KEVRA_CALL pl_error_message(int16_t /*code*/, char *text) {
    if (text == nullptr)
        return Fail(c0_null_pointer);
    const char *message = LastError == 0 ? SuccessMessage : FailureMessage;
    std::memcpy(text, message, std::strlen(message) + 1);
    return KV_TRUE;
}

// ---- Parameters

kv_bool KEVRA_CALL pl_get_param(int16_t handle, uint32_t param_id, int16_t attribute, void *value) {
    const ExportCall call;
    if (!HandleCheck(handle))
        return KV_FALSE;
    if (value == nullptr)
        return Fail(c2_null_pointer);
    return Guarded(c2_unknown_error,
                   [&] { GetParameter(param_id, static_cast<uint16_t>(attribute), value); });
}

kv_bool KEVRA_CALL pl_set_param(int16_t handle, uint32_t param_id, void *value) {
    const ExportCall call;
    if (!HandleCheck(handle))
        return KV_FALSE;
    if (value == nullptr)
        return Fail(c2_null_pointer);
    return Guarded(c2_unknown_error, [&] {
        bool accepted = false;
        try {
            accepted = SetParameter(param_id, value);
        } catch (const EKevra &) {
            accepted = false; // a value the enumeration does not hold or offer
        }
        if (!accepted)
            LastError = c2_failed_to_set_value;
    });
}

kv_bool KEVRA_CALL pl_get_enum_param(int16_t handle, uint32_t param_id, uint32_t index,
                                     int32_t *value, char * /*description*/,
                                     uint32_t /*description_length*/) {
    const ExportCall call;
    if (!HandleCheck(handle))
        return KV_FALSE;
    if (value == nullptr)
        return Fail(c2_null_pointer);
    return Guarded(c2_unknown_error, [&] { GetEnumParameter(param_id, index, value); });
}

kv_bool KEVRA_CALL pl_enum_str_length(int16_t handle, uint32_t /*param_id*/, uint32_t /*index*/,
                                      uint32_t *length) {
    const ExportCall call;
    if (!HandleCheck(handle))
        return KV_FALSE;
    if (length == nullptr)
        return Fail(c2_null_pointer);
    *length = 0; // the driver has no descriptions for enumeration entries
    return KV_TRUE;
}

// ---- Acquisition sequence

kv_bool KEVRA_CALL pl_exp_init_seq(void) {
    LastError = 0;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_exp_uninit_seq(void) {
    LastError = 0;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_exp_setup_seq(int16_t handle, uint16_t frame_count, uint16_t region_count,
                                    const ExposureRegion *regions, int16_t exposure_mode,
                                    uint32_t exposure_time, uint32_t *byte_count) {
    const ExportCall call;
    if (!HandleCheck(handle))
        return KV_FALSE;
    return Guarded(c0_unknown_error, [&] {
        try {
            if (region_count > 1)
                throw SetupRefusal{c3_rgn_max_exceeded};
            if (exposure_mode != ExposureTimed && exposure_mode != ExposureGated)
                throw SetupRefusal{c3_exp_mode_not_supported};
            if (frame_count == 0)
                throw SetupRefusal{c04_invalid_exposure_number};
            // Without a region the caller gave no record to read.
            if (region_count == 0)
                throw SetupRefusal{c3_rgn_invalid_num};
            if (regions == nullptr || byte_count == nullptr)
                throw SetupRefusal{c0_null_pointer};
            const ExposureRegion region = regions[0];
            if (region.SerialBin == 0 || region.ParallelBin == 0)
                throw SetupRefusal{ccl_invalid_serial_binning};

            // Signed arithmetic on the 16-bit fields; a last partial binned column or row is
            // dropped by the truncating division.
            const int32_t columns =
                (int32_t{region.SerialEnd} - region.SerialStart + 1) / int32_t{region.SerialBin};
            const int32_t rows = (int32_t{region.ParallelEnd} - region.ParallelStart + 1) /
                                 int32_t{region.ParallelBin};
            // A region reversed on either axis or both, or narrower than its binning, holds no
            // whole binned pixel: its byte count would be 0 or a product of two negatives.
            if (columns <= 0 || rows <= 0)
                throw SetupRefusal{c3_illegal_buffer_size};
            const int64_t totalBytes = int64_t{columns} * rows * 2 * frame_count;
            if (totalBytes > std::numeric_limits<uint32_t>::max())
                throw SetupRefusal{c3_illegal_buffer_size};
            // Some 24 days at most: longer times would wrap once the two shutter delays are
            // added for an exposure behind the closed shutter.
            if (exposure_time > uint32_t{std::numeric_limits<int32_t>::max()})
                throw SetupRefusal{c04_invalid_time};

            const auto bytes = static_cast<uint32_t>(totalBytes);
            *byte_count = bytes;
            SequenceState.ExposureMode = static_cast<uint16_t>(exposure_mode);
            SequenceState.FrameBuffer = nullptr;
            SequenceState.FrameOffset = 0;
            SequenceState.ExposureTime = exposure_time;
            SequenceState.SerialStart = region.SerialStart;
            SequenceState.ParallelStart = region.ParallelStart;
            SequenceState.SerialBin = region.SerialBin;
            SequenceState.ParallelBin = region.ParallelBin;
            SequenceState.SerialCount = static_cast<uint16_t>(columns);
            SequenceState.ParallelCount = static_cast<uint16_t>(rows);
            SequenceState.FrameCount = frame_count;
            SequenceState.CurrentFrame = 1;
            SequenceState.FrameBytes = bytes / frame_count;
            SequenceState.Phase = SequencePhase::NotStarted;
        } catch (const SetupRefusal &refusal) {
            LastError = refusal.Code;
        }
    });
}

kv_bool KEVRA_CALL pl_exp_start_seq(int16_t handle, void *buffer) {
    const ExportCall call;
    if (!HandleCheck(handle) || !ControllerCheck())
        return KV_FALSE;
    SequenceState.FrameBuffer = buffer;
    SequenceState.FrameOffset = 0;
    SequenceState.CurrentFrame = 1;
    SequenceState.Phase = SequencePhase::Running;
    const kv_bool started = Guarded(c0_unknown_error, [] {
        PrepareAcquisition();
        StartCurrentFrame();
    });
    if (!started)
        EndSequence(LastError); // the status query reports the failure and reads nothing
    return started;
}

kv_bool KEVRA_CALL pl_exp_check_status(int16_t handle, int16_t *status, uint32_t *byte_count) {
    const ExportCall call;
    if (!HandleCheck(handle))
        return KV_FALSE;
    if (status == nullptr || byte_count == nullptr)
        return Fail(c0_null_pointer);
    *byte_count = 0;
    if (!ControllerCheck())
        return KV_FALSE;
    switch (SequenceState.Phase) {
    case SequencePhase::NotStarted:
        return Fail(c3_exp_no_data_acq);
    case SequencePhase::Complete:
        *status = StatusComplete; // as often as it is asked: the frames stay in the buffer
        return KV_TRUE;
    case SequencePhase::Ended:
        return Fail(SequenceState.EndCode);
    case SequencePhase::Running:
        break;
    }
    // A call that ends the sequence is waiting for the lock: it would end it anyway.
    if (PendingSequenceEnds.load() != 0) {
        EndSequence(SequenceAbortedCode);
        return Fail(SequenceAbortedCode);
    }
    const kv_bool result = Guarded(c0_unknown_error, [&] {
        if (!FifoHasData()) {
            if (FrameOverdue())
                throw EBrantis(c0_no_img_data);
            *status = StatusInProgress;
            return;
        }
        ReadFrame();
        // Clear modes 3, 4 and 5 clear the CCD after every frame, the last one included.
        if (CameraSetup.ClearMode >= 3 && CameraSetup.ClearMode <= 5)
            ClearCcd();
        if (SequenceState.CurrentFrame == SequenceState.FrameCount) {
            SequenceState.Phase = SequencePhase::Complete;
            *status = StatusComplete;
            return;
        }
        SequenceState.CurrentFrame += 1;
        SequenceState.FrameOffset += SequenceState.FrameBytes;
        *status = StatusInProgress;
        StartCurrentFrame();
    });
    if (!result)
        EndSequence(LastError);
    return result;
}

kv_bool KEVRA_CALL pl_exp_abort(int16_t handle, int16_t abort_mode) {
    const auto mode = static_cast<uint16_t>(abort_mode);
    const bool inTable = mode < std::size(AbortModes);
    const ExportCall call(handle == KEVRA_CAMERA_HANDLE && inTable);
    if (!HandleCheck(handle))
        return KV_FALSE;
    if (!inTable)
        return Fail(c2_index_out_of_range);
    if (!ControllerCheck())
        return KV_FALSE;
    // The sequence ends whatever the controller's actions do; the result says how they went.
    LetGoOfSequence();
    return Guarded(c0_unknown_error, [&] {
        const AbortActions &actions = AbortModes[mode];
        try {
            actions.First();
        } catch (const EBrantis &error) {
            if (!actions.ReloadEvenIfFirstTimesOut || error.ErrorCode != c0_cam_timeout)
                throw;
        }
        if (actions.Second)
            actions.Second();
    });
}

kv_bool KEVRA_CALL pl_exp_finish_seq(int16_t handle, void * /*reserved1*/, int16_t /*reserved2*/) {
    const ExportCall call;
    return HandleCheck(handle) ? KV_TRUE : KV_FALSE;
}

kv_bool KEVRA_CALL pl_exp_get_driver_buffer(int16_t handle, void ** /*reserved1*/,
                                            uint32_t * /*reserved2*/) {
    return Unsupported(handle, c3_unknown_error); // the driver keeps no buffer of its own
}

// ---- Continuous acquisition and library-managed buffers: not offered by this camera

kv_bool KEVRA_CALL pl_exp_setup_cont(int16_t handle, uint16_t, const ExposureRegion *, int16_t,
                                     uint32_t, uint32_t *, int16_t) {
    return Unsupported(handle, c3_unknown_error);
}

kv_bool KEVRA_CALL pl_exp_set_cont_mode(int16_t handle, int16_t) {
    return Unsupported(handle, c3_unknown_error);
}

kv_bool KEVRA_CALL pl_exp_start_cont(int16_t handle, void *, uint32_t) {
    return Unsupported(handle, c3_unknown_error);
}

kv_bool KEVRA_CALL pl_exp_stop_cont(int16_t handle, int16_t) {
    return Unsupported(handle, c3_unknown_error);
}

kv_bool KEVRA_CALL pl_exp_check_cont_status(int16_t handle, int16_t *, uint32_t *, uint32_t *) {
    return Unsupported(handle, c0_unknown_error);
}

kv_bool KEVRA_CALL pl_exp_get_latest_frame(int16_t handle, void **) {
    return Unsupported(handle, c3_unknown_error);
}

kv_bool KEVRA_CALL pl_exp_get_oldest_frame(int16_t handle, void **) {
    return Unsupported(handle, c3_unknown_error);
}

kv_bool KEVRA_CALL pl_exp_unlock_oldest_frame(int16_t handle) {
    return Unsupported(handle, c3_unknown_error);
}

kv_bool KEVRA_CALL pl_buf_init(void) {
    LastError = 0;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_buf_uninit(void) {
    LastError = 0;
    return KV_TRUE;
}

kv_bool KEVRA_CALL pl_buf_alloc(int16_t *, int16_t, int16_t, int16_t, const ExposureRegion *) {
    return Fail(c04_no_free_buffer_handles);
}

kv_bool KEVRA_CALL pl_buf_free(int16_t) {
    return Fail(c04_invalid_buffer_handle);
}

kv_bool KEVRA_CALL pl_buf_get_img_ptr(int16_t, void **) {
    return Fail(c04_invalid_image_handle);
}

kv_bool KEVRA_CALL pl_buf_get_img_size(int16_t, int16_t *, int16_t *) {
    return Fail(c04_invalid_image_handle);
}

kv_bool KEVRA_CALL pl_buf_get_img_handle(int16_t, int16_t, int16_t, int16_t *) {
    return Fail(c04_invalid_buffer_handle);
}

} // extern "C"
