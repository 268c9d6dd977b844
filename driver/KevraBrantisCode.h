// The driver's state (CameraSetup, SequenceState, each thread's LastError), its defaults and
// the loading of the configuration from the registry.
#pragma once

#include <kevra/kevra.h>

#include <atomic>
#include <cstdint>

namespace brantis {

struct TCameraSetup {
    uint16_t Address;           // card base port
    uint16_t AdcSpeed;          // 0..3: 40, 50, 200, 500 kHz
    uint16_t AdcBits;           // 16, 14 or 12
    uint16_t ShutterOpenDelay;  // milliseconds
    uint16_t ShutterCloseDelay; // milliseconds
    uint16_t PreampOnDelay;     // milliseconds
    uint32_t PreampOffDelay;    // milliseconds
    char ActiveCCD[17];         // at most 16 characters and the NUL
    uint16_t SerialSize;        // columns
    uint16_t ParallelSize;      // rows
    uint16_t PreScan;           // columns
    uint16_t PostScan;          // columns
    uint16_t ParallelDelay;     // microseconds
    uint16_t ParallelStates;
    uint16_t PreflashDelay; // milliseconds
    uint16_t ClearCount;
    bool MPPClocking;
    bool MPPExposure;
    bool FrameTransfer;
    uint16_t ClearMode;   // index 0..5
    uint16_t ClockMode;   // index 0..8
    uint16_t ShutterMode; // index 0..4
    uint16_t GainIndex;   // 1 or 4
    int16_t RetryCount;
    uint16_t Timeout; // milliseconds, every wait of the controller link
    int16_t DriverVersion;
};

// Where the sequence stands; the status query answers by it.
enum class SequencePhase : uint8_t {
    NotStarted, // nothing started since the last set-up or initialisation
    Running,    // frame CurrentFrame is being exposed or read
    Complete,   // every frame is in the buffer
    Ended,      // failed or aborted: EndCode says why; nothing more is written
};

struct TSequenceState {
    bool CameraOpen;
    uint32_t ExposureTime; // milliseconds
    uint16_t ExposureMode; // 0 timed, 1 gated
    uint32_t FrameCount;
    uint32_t CurrentFrame; // from 1
    uint32_t FrameBytes;
    void *FrameBuffer;      // the caller's, not owned
    uint32_t FrameOffset;   // bytes
    uint16_t SerialStart;   // unbinned
    uint16_t ParallelStart; // unbinned
    uint16_t SerialCount;   // binned columns per frame
    uint16_t ParallelCount; // binned rows per frame
    uint16_t SerialBin;
    uint16_t ParallelBin;
    SequencePhase Phase;
    int32_t EndCode;         // why an Ended sequence ended
    uint32_t FrameStartedAt; // millisecond counter when the current frame's list was started
    uint32_t FrameTimeLimit; // milliseconds from then within which the frame must have come
};

// The code an aborted sequence ends with, reported by the status query that was interrupted
// and by every query after it.
inline constexpr int32_t SequenceAbortedCode = c3_frame_not_returned;

// LastError is the calling thread's own: a thread reads the outcome of its own last call,
// whatever other threads call meanwhile. It is defined here, constant-initialised, so that no
// translation unit needs a run-time initialisation check to reach it.
inline thread_local int32_t LastError = 0;

// Zero at library load, as the exports expect before the first pl_kevra_init.
extern TCameraSetup CameraSetup;
extern TSequenceState SequenceState;

// True from a successful pl_kevra_init (the card is this process's and the controller has its
// program) to pl_kevra_uninit or the next pl_kevra_init. No port is touched while false.
extern bool ControllerReady;

// Calls waiting to end the running sequence (abort, close, uninit, init). Raised before they
// wait for the exports' lock, so that a frame being read sees them between FIFO blocks and
// stops writing to the caller's buffer; the only driver state read without that lock.
extern std::atomic<uint32_t> PendingSequenceEnds;

void ResetDriverDefaults();
void LoadDriverConfiguration();

} // namespace brantis
