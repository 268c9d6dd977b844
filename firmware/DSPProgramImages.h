// The controller program images, assembled from firmware/ at build time: 3 bytes a DSP word,
// most significant first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brantis::firmware {

extern const uint8_t ProgramA[]; // 40 kHz, 16 bits
extern const size_t ProgramASize; // bytes
extern const uint8_t ProgramB[]; // 50 kHz, 14 bits
extern const size_t ProgramBSize;
extern const uint8_t ProgramC[]; // 200 kHz, 12 or 14 bits
extern const size_t ProgramCSize;
extern const uint8_t ProgramD[]; // 200 kHz, 16 bits
extern const size_t ProgramDSize;
extern const uint8_t ProgramE[]; // 500 kHz, 12 bits
extern const size_t ProgramESize;

} // namespace brantis::firmware
