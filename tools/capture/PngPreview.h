// A quick-look PNG of a frame with an automatic stretch.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// 8-bit grey PNG at `path` (must not exist); the stretch maps the 0.5th percentile to black
// and the 99.5th to white with a square-root curve; the first row read out is drawn at the
// bottom, as FITS viewers show it. Throws std::runtime_error.
void WritePngPreview(const std::string &path, const uint16_t *pixels, uint32_t columns,
                     uint32_t rows);

} // namespace capture
