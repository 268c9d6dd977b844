// The two configurations the crash-safety test alternates between, and how to tell them apart.
#pragma once

#include "BrantisConfigInterfaces.h"

#include <cstdint>
#include <string>

namespace hardening {

struct StoredConfiguration {
    const char *ActiveCCD;
    uint8_t ADCOption;
    int32_t ShutterOpenDelay, ShutterCloseDelay, PreampOnDelay, PreampOffDelay; // milliseconds
};

// Neither is the default configuration (KAF 1400, delays 10, 10, 0 and 5000 ms).
inline constexpr StoredConfiguration ConfigurationA{"KAF 1000", 1, 11, 12, 13, 1001};
inline constexpr StoredConfiguration ConfigurationB{"VX 512", 4, 21, 22, 23, 2002};

inline void Apply(const StoredConfiguration &c, TBrantisConfigInterface &config) {
    config.SetActiveCCD(c.ActiveCCD);
    config.SetADCOption(c.ADCOption);
    config.SetShutterOpenDelay(c.ShutterOpenDelay);
    config.SetShutterCloseDelay(c.ShutterCloseDelay);
    config.SetPreampOnDelay(c.PreampOnDelay);
    config.SetPreampOffDelay(c.PreampOffDelay);
}

} // namespace hardening
