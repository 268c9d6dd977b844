// The readout test program for the controller (ReadoutTest.asm), as a host-boot image
// (3 bytes a word, high byte first), and the parameter words it takes for one readout.
#pragma once

#include "CcdGeometry.h"

#include <array>
#include <cstddef>
#include <cstdint>

extern const uint8_t ReadoutTestProgram[];
extern const size_t ReadoutTestProgramSize;

namespace sim {

// A region in image pixels: binned columns of `serialBin` pixels from `serialStart`,
// binned rows of `parallelBin` rows from `parallelStart` (row 0 next to the serial register).
struct ReadoutRegion {
    uint32_t serialStart = 0, serialCount = 1, serialBin = 1;
    uint32_t parallelStart = 0, parallelCount = 1, parallelBin = 1;
    uint32_t adcBits = 16;

    uint32_t Pixels() const { return serialCount * parallelCount; }

    // The nine words the program waits for, in order.
    std::array<uint32_t, 9> ProgramWords(const CcdGeometry &ccd) const {
        const uint32_t lead = ccd.preScan + serialStart;
        const uint32_t trail = ccd.SerialLength() - lead - serialCount * serialBin;
        return {serialBin, parallelBin, parallelCount, serialCount,       lead,
                trail,     adcBits,     parallelStart, ccd.SerialLength()};
    }
};

} // namespace sim
