// The seventeen CCD sensors the camera head can hold, installed whenever the registry offers
// no CCD definitions.
#pragma once

#include "BrantisConfigCCDFields.h"
#include "BrantisConfigInterfaces.h"

#include <span>

struct TBuiltInCCD {
    const char *Name;
    TCCDValues Values; // in the order of the CCD field table
};

// In installation order, which is also the order of the CCD list afterwards.
std::span<const TBuiltInCCD> BuiltInCCDs();

// The CCD that SetDefaults makes active.
inline constexpr const char *DefaultActiveCCD = "KAF 1400";

// Empties the list, then appends every built-in CCD with its properties.
void InstallBuiltInCCDs(TCCDListInterface &list);
