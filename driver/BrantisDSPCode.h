// The five controller program images and the booting and configuring of the DSP with them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brantis {

struct DSPProgramImage {
    const uint8_t *Bytes; // 3 bytes a word, most significant first
    size_t ByteCount;
    uint8_t AdcRegisterValue;
};

extern const DSPProgramImage DSPProgramA; // 40 kHz, 16 bits
extern const DSPProgramImage DSPProgramB; // 50 kHz, 14 bits
extern const DSPProgramImage DSPProgramC; // 200 kHz, 12 or 14 bits
extern const DSPProgramImage DSPProgramD; // 200 kHz, 16 bits
extern const DSPProgramImage DSPProgramE; // 500 kHz, 12 bits

void LoadDSPProgram(const uint8_t *image, size_t byteCount);
void InitController();

} // namespace brantis
