// The seventeen CCD sensors the camera head can hold, installed whenever the registry offers
// no CCD definitions.
#pragma once

#include "BrantisConfigInterfaces.h"

#include <span>

struct TBuiltInCCD {
    const char *Name;
    int32_t SerialSize;     // columns
    int32_t ParallelSize;   // rows
    int32_t PreScan;        // columns
    int32_t PostScan;       // columns
    int32_t ParallelDelay;  // microseconds
    int32_t ParallelStates; // count
    int32_t PreflashDelay;  // milliseconds
    int32_t ClearCount;     // count
    bool MPPClocking;
    bool MPPExposure;
    bool FrameTransfer;
};

// In installation order, which is also the order of the CCD list afterwards.
std::span<const TBuiltInCCD> BuiltInCCDs();

// The CCD that SetDefaults makes active.
inline constexpr const char *DefaultActiveCCD = "KAF 1400";

// Empties the list, then appends every built-in CCD with its properties.
void InstallBuiltInCCDs(TCCDListInterface &list);
