// The booting and configuring of the controller's DSP with the program image of the
// configured converter option.
#pragma once

#include "BrantisCode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace brantis {

struct ConverterOption;

// The clocking and delay values the booted program is handed.
struct ControllerConfiguration {
    uint16_t ParallelDelay; // microseconds
    uint16_t ParallelStates;
    uint16_t ShutterCloseDelay; // milliseconds
    uint16_t ShutterOpenDelay;  // milliseconds
    uint16_t PreampOnDelay;     // milliseconds
};

// One host command of the hand-over, with the word that follows it when it takes one.
struct ConfigurationCommand {
    HostCommand Vector;
    std::optional<uint16_t> Value;
};

// The hand-over after the boot, in the order the program takes it: the parallel clocking, MPP
// off for the exposure and the clocking, the shutter's delays and the preamplifier's.
constexpr std::array<ConfigurationCommand, 7>
ConfigurationCommands(const ControllerConfiguration &c) {
    return {{{hcParallelDelay, c.ParallelDelay},
             {hcParallelStates, c.ParallelStates},
             {hcMppExposureOff, std::nullopt},
             {hcMppClockingOff, std::nullopt},
             {hcShutterCloseDelay, c.ShutterCloseDelay},
             {hcShutterOpenDelay, c.ShutterOpenDelay},
             {hcPreampOnDelay, c.PreampOnDelay}}};
}

// The converter table's option for CameraSetup's AdcSpeed and AdcBits; raises 170
// (c0_open_mode_unavail) when the unit offers none.
const ConverterOption &ConfiguredConverter();

void LoadDSPProgram(const uint8_t *image, size_t byteCount);
void InitController();

} // namespace brantis
