// Test fixture: one emulated controller in the unit stand-in, booted and configured the
// way the driver's initialisation does it.
#pragma once

#include "ControllerHost.h"
#include "DSPProgramImages.h"
#include "UnitStandIn.h"
#include "dsp56k/Core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace brantis::firmware::test {

// One converter option: its image and what the frames it produces must show.
struct ImageOption {
    const char *name;
    const std::uint8_t *image;
    const std::size_t *bytes;
    std::size_t words;         // the driver's table
    unsigned adcBits;          // resolution the image sets
    std::uint64_t pixelTimeUs; // converter clock the card's ADC register selects
};

inline const ImageOption ImageOptions[] = {
    {"A", ProgramA, &ProgramASize, 499, 16, 25}, {"B", ProgramB, &ProgramBSize, 494, 14, 20},
    {"C", ProgramC, &ProgramCSize, 483, 14, 5},  {"D", ProgramD, &ProgramDSize, 486, 16, 5},
    {"E", ProgramE, &ProgramESize, 500, 12, 2},
};

inline std::ostream &operator<<(std::ostream &out, const ImageOption &option) {
    return out << "DSPProgram" << option.name;
}

// The configuration values the driver hands over after the boot.
struct ControllerSettings {
    std::uint16_t parallelDelay = 42; // microseconds
    std::uint16_t parallelStates = 6;
    std::uint16_t shutterCloseDelay = 10; // milliseconds
    std::uint16_t shutterOpenDelay = 10;  // milliseconds
    std::uint16_t preampOnDelay = 0;      // milliseconds
};

class ControllerFixture {
protected:
    explicit ControllerFixture(CcdGeometry geometry = {})
        : unit(geometry), core(unit), host(core, unit) {}

    // Boot, then the driver's configuration commands in its order.
    void startController(const ImageOption &option, const ControllerSettings &settings = {}) {
        unit.setPixelTime(option.pixelTimeUs * ClocksPerMicrosecond);
        host.boot(option.image, *option.bytes);
        host.waitIdle();
        host.hostCommand(hcParallelDelay, settings.parallelDelay);
        host.hostCommand(hcParallelStates, settings.parallelStates);
        host.hostCommand(hcMppExposureOff);
        host.hostCommand(hcMppClockingOff);
        host.hostCommand(hcShutterCloseDelay, settings.shutterCloseDelay);
        host.hostCommand(hcShutterOpenDelay, settings.shutterOpenDelay);
        host.hostCommand(hcPreampOnDelay, settings.preampOnDelay);
        host.waitIdle();
    }

    UnitStandIn unit;
    dsp56k::Core core;
    ControllerHost host;
};

} // namespace brantis::firmware::test
