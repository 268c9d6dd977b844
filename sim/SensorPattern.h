// The CCD's and the converter's fixed pattern: dark current that differs from pixel to
// pixel with a few hot pixels, the pixels' response to light, and the bias's column
// structure. The same seed gives the same pattern, so darks, biases and flats subtract.
#pragma once

#include "CcdGeometry.h"
#include "SceneParameters.h"

#include <cstdint>
#include <vector>

namespace sim {

class SensorPattern {
public:
    SensorPattern(const CcdGeometry &geometry, uint64_t seed, const SceneParameters &parameters);

    // Dark current of an image row's pixels, electrons per second.
    const float *DarkRow(uint32_t row) const {
        return dark_.data() + static_cast<size_t>(row) * columns_;
    }
    // The bias's offset of each serial register pixel from the row's first (at least one),
    // converter codes.
    const std::vector<float> &Bias() const { return bias_; }
    // Multiplies light (image rows x image columns) by each pixel's response (mean 1).
    void ApplyResponse(std::vector<float> &light) const;

private:
    uint32_t columns_;
    uint64_t seed_;
    std::vector<float> dark_; // image rows x image columns, electrons per second
    std::vector<float> bias_; // per serial register pixel, codes
};

} // namespace sim
