// The telescope between the sky and the CCD: vignetting, and the shadows of dust on a
// window or filter near the focus, the same for every scene of a seed.
#pragma once

#include "CcdGeometry.h"

#include <cstdint>
#include <vector>

namespace sim {

// Light reaching the image area falls to this share in its corners (quadratic in the
// distance from the centre).
inline constexpr double CornerTransmission = 0.8;

// Multiplies light (image rows x image columns) by the optics' transmission.
void ApplyOptics(const CcdGeometry &geometry, uint64_t seed, std::vector<float> &light);

} // namespace sim
