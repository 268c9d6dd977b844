// The charge held in the CCD's image area, in electrons, row 0 being the row next to the
// serial register. Rows are kept in a ring so a parallel shift moves no pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sim {

class ChargeImage {
public:
    ChargeImage(uint32_t width, uint32_t height)
        : width_(width), height_(height), charge_(static_cast<size_t>(width) * height) {}

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    float *Row(uint32_t row) { return charge_.data() + Index(row); }
    const float *Row(uint32_t row) const { return charge_.data() + Index(row); }

    // Row 0 leaves the area; every other row moves one closer to the serial register and
    // an empty row enters at the far end. Returns the row that left, valid until the
    // next shift: the caller takes its charge and must zero it (it becomes the far row).
    float *ShiftOut() {
        float *leaving = Row(0);
        first_ = (first_ + 1) % height_;
        return leaving;
    }
    void Clear() { std::fill(charge_.begin(), charge_.end(), 0.0f); }

private:
    size_t Index(uint32_t row) const {
        return static_cast<size_t>((first_ + row) % height_) * width_;
    }

    uint32_t width_;
    uint32_t height_;
    uint32_t first_ = 0; // storage row holding logical row 0
    std::vector<float> charge_;
};

} // namespace sim
