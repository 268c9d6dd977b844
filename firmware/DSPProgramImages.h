// The controller program images, assembled from firmware/ at build time, one per program of
// the converter table (driver/shared/ConverterOptions.h): 3 bytes a DSP word, most
// significant first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brantis::firmware {

struct ProgramImage {
    const uint8_t *Bytes;
    size_t ByteCount; // three per word
};

// The image DSPProgram<name> ('A'..'E'); null when the build embeds none of that name.
const ProgramImage *EmbeddedProgram(char name);

} // namespace brantis::firmware
