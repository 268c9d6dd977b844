// One frame as a FITS file in memory: unsigned 16-bit pixels (BITPIX 16, BZERO 32768) and the
// header of FitsHeader.h.
#pragma once

#include "FitsHeader.h"

#include <cstdint>
#include <vector>

namespace capture {

// The file's bytes; rows in readout order, the first row read out (nearest the serial
// register) first. Throws std::runtime_error naming what cfitsio could not do.
std::vector<uint8_t> FitsFileBytes(const uint16_t *pixels, uint32_t columns, uint32_t rows,
                                   const FrameHeader &header);

// The size of such a file, for the room check before a sequence.
uint64_t FitsFileSize(uint32_t columns, uint32_t rows, const FrameHeader &header);

} // namespace capture
