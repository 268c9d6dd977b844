// The ramp test pattern.
#include "RampScene.h"

namespace sim {

void RampScene::Refill(ChargeImage &area) {
    for (uint32_t row = 0; row < area.Height(); ++row) {
        float *pixel = area.Row(row);
        for (uint32_t column = 0; column < area.Width(); ++column) {
            const bool image =
                column >= geometry_.preScan && column < geometry_.preScan + geometry_.serialSize;
            pixel[column] = image ? Value(row, column - geometry_.preScan) : 0.0f;
        }
    }
}

} // namespace sim
