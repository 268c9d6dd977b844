// The ramp test pattern.
#include "RampScene.h"

#include <algorithm>

namespace sim {

void RampScene::Refill(ChargeImage &area) {
    // Pre-scan, image and post-scan columns as three straight runs (they vectorise).
    const uint32_t width = area.Width();
    const uint32_t first = std::min(geometry_.preScan, width);
    const uint32_t end = std::min(geometry_.preScan + geometry_.serialSize, width);
    for (uint32_t row = 0; row < area.Height(); ++row) {
        float *pixel = area.Row(row);
        std::fill(pixel, pixel + first, 0.0f);
        float *image = pixel + first;
        for (uint32_t column = 0; column < end - first; ++column) {
            image[column] = Value(row, column);
        }
        std::fill(pixel + end, pixel + width, 0.0f);
    }
}

} // namespace sim
