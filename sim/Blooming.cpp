// Blooming along a column.
#include "Blooming.h"

namespace sim {

void BloomColumn(ChargeImage &area, uint32_t column, float well) {
    const uint32_t rows = area.Height();
    auto cell = [&](uint32_t row) -> float & { return area.Row(row)[column]; };
    uint32_t row = 0;
    while (row < rows) {
        if (cell(row) <= well) {
            ++row;
            continue;
        }
        // The full stretch [low, high] grows around the overflowing pixel.
        uint32_t low = row, high = row;
        double excess = cell(row) - well;
        cell(row) = well;
        bool upward = true;
        while (excess > 0) {
            const bool canUp = high + 1 < rows, canDown = low > 0;
            if (!canUp && !canDown) {
                break; // the whole column is full
            }
            const uint32_t next = (upward && canUp) || !canDown ? ++high : --low;
            upward = !upward;
            const double room = well - cell(next); // negative: that pixel overflows too
            if (room >= excess) {
                cell(next) += static_cast<float>(excess);
                excess = 0;
            } else {
                excess -= room;
                cell(next) = well;
            }
        }
        row = high + 1;
    }
}

} // namespace sim
