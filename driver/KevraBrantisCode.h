// The driver's process-wide state (CameraSetup, SequenceState, LastError), its defaults and
// the loading of the configuration from the registry.
#pragma once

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
    uint16_t PreflashDelay;     // milliseconds
    uint16_t ClearCount;
    bool MPPClocking;
    bool MPPExposure;
    bool FrameTransfer;
    uint16_t ClearMode;         // index 0..5
    uint16_t ClockMode;         // index 0..8
    uint16_t ShutterMode;       // index 0..4
    uint16_t GainIndex;         // 1 or 4
    int16_t RetryCount;
    uint16_t Timeout;           // milliseconds, every wait of the controller link
    int16_t DriverVersion;
};

struct TSequenceState {
    bool CameraOpen;
    uint32_t ExposureTime;  // milliseconds
    uint16_t ExposureMode;  // 0 timed, 1 gated
    uint32_t FrameCount;
    uint32_t CurrentFrame;  // from 1
    uint32_t FrameBytes;
    void *FrameBuffer;      // the caller's, not owned
    uint32_t FrameOffset;   // bytes
    uint16_t SerialStart;   // unbinned
    uint16_t ParallelStart; // unbinned
    uint16_t SerialCount;   // binned columns per frame
    uint16_t ParallelCount; // binned rows per frame
    uint16_t SerialBin;
    uint16_t ParallelBin;
};

// Zero at library load, as the exports expect before the first pl_kevra_init.
extern int32_t LastError;
extern TCameraSetup CameraSetup;
extern TSequenceState SequenceState;

// The registry key that the configuration program writes and the driver reads.
inline constexpr const char *ConfigurationKeyPath = "\\Software\\Corvane\\Brantis Configuration";

void ResetDriverDefaults();
void LoadDriverConfiguration();

} // namespace brantis
