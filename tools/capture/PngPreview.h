// A quick-look PNG of a frame with an automatic stretch.
#pragma once

#include <cstdint>
#include <vector>

namespace capture {

// An 8-bit grey PNG file's bytes; the stretch maps the 0.5th percentile to black
// and the 99.5th to white with a square-root curve; the first row read out is drawn at the
// bottom, as FITS viewers show it. Throws std::runtime_error.
std::vector<uint8_t> PngPreviewBytes(const uint16_t *pixels, uint32_t columns, uint32_t rows);

// The size of such a file at most, for the room check before a sequence.
uint64_t PngPreviewSize(uint32_t columns, uint32_t rows);

} // namespace capture
