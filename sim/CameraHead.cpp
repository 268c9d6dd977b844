// The camera head's CCD.
#include "CameraHead.h"

#include "Blooming.h"

#include <algorithm>

namespace sim {

CameraHead::CameraHead(const CcdGeometry &geometry, std::unique_ptr<Scene> scene, FullWell wells)
    : geometry_(geometry), scene_(std::move(scene)), wells_(wells),
      area_(geometry.SerialLength(), geometry.parallelSize), serial_(geometry.SerialLength()) {
    RefillDrainedArea();
}

void CameraHead::RefillDrainedArea() {
    if (!areaEmpty_ && !scene_->RefillSetsEveryPixel()) {
        area_.Clear();
    }
    scene_->Refill(area_);
    areaEmpty_ = scene_->RefillAddsNothing();
}

void CameraHead::Accrue(double now) {
    const double elapsed = std::max(0.0, now - lastTime_);
    pending_.seconds += elapsed;
    if (shutterOpen_) {
        pending_.shutterOpenSeconds += elapsed;
    }
    if (preflashLit_) {
        pending_.preflashSeconds += elapsed;
    }
    lastTime_ = std::max(lastTime_, now);
}

void CameraHead::SetShutter(bool open, double now) {
    Accrue(now);
    shutterOpen_ = open;
}

void CameraHead::SetPreflash(bool lit, double now) {
    Accrue(now);
    preflashLit_ = lit;
}

void CameraHead::CollectCharge(double now) {
    Accrue(now);
    if (!converted_ && pending_.seconds > 0) {
        scene_->Integrate(area_, pending_);
        areaEmpty_ = false;
        LimitToFullWell();
    }
    pending_ = {};
    converted_ = false;
    serialPosition_ = 0;
}

void CameraHead::DrainCharge(double now) {
    Accrue(now);
    if (!converted_ && pending_.seconds > 0 && scene_->Drain(area_, pending_)) {
        areaEmpty_ = false;
    }
    pending_ = {};
    converted_ = false;
    serialPosition_ = 0;
}

namespace {
// Pixels of a row above `well`: a count rather than a search, so that it vectorises.
uint32_t CountAbove(const float *pixel, uint32_t width, float well) {
    uint32_t above = 0;
    for (uint32_t column = 0; column < width; ++column) {
        above += pixel[column] > well ? 1u : 0u;
    }
    return above;
}
} // namespace

void CameraHead::LimitToFullWell() {
    const uint32_t width = area_.Width();
    bool any = false;
    for (uint32_t row = 0; row < area_.Height(); ++row) {
        const float *pixel = area_.Row(row);
        if (CountAbove(pixel, width, wells_.pixel) == 0) {
            continue; // the common case: one pass, nothing full
        }
        overflowing_.resize(width);
        for (uint32_t column = 0; column < width; ++column) {
            overflowing_[column] |= pixel[column] > wells_.pixel;
        }
        any = true;
    }
    if (!any) {
        return;
    }
    for (uint32_t column = 0; column < width; ++column) {
        if (!overflowing_[column]) {
            continue;
        }
        overflowing_[column] = 0;
        if (wells_.antiBlooming) {
            for (uint32_t row = 0; row < area_.Height(); ++row) {
                area_.Row(row)[column] = std::min(area_.Row(row)[column], wells_.pixel);
            }
        } else {
            BloomColumn(area_, column, wells_.pixel);
        }
    }
}

void CameraHead::RowLeft() {
    if (++rowsLeft_ >= geometry_.parallelSize) {
        scene_->Refill(area_);
        areaEmpty_ = areaEmpty_ && scene_->RefillAddsNothing();
        rowsLeft_ = 0;
    }
}

void CameraHead::ShiftRows(uint32_t rows, double now) {
    if (rows == 0) {
        Accrue(now); // no movement: the stretch goes on
        return;
    }
    CollectCharge(now);
    // Column c of the row lands in serial_[(serialFirst_ + c) % length]: two straight runs.
    const uint32_t length = static_cast<uint32_t>(serial_.size());
    const uint32_t toEnd = length - serialFirst_;
    const float well = wells_.serial;
    const auto sum = [well](float *cells, float *row, uint32_t count) {
        for (uint32_t column = 0; column < count; ++column) {
            cells[column] = std::min(cells[column] + row[column], well);
            row[column] = 0.0f;
        }
    };
    for (uint32_t shifted = 0; shifted < rows; ++shifted) {
        float *row = area_.ShiftOut();
        sum(serial_.data() + serialFirst_, row, toEnd);
        sum(serial_.data(), row + toEnd, serialFirst_);
        RowLeft();
    }
}

void CameraHead::DumpRows(uint32_t rows, double now) {
    if (rows == 0) {
        Accrue(now);
        return;
    }
    if (rowsLeft_ == 0 && rows % area_.Height() == 0) {
        // Whole image areas from a full one (a clear): every row it holds drains, so the
        // charge collected is never seen, and each area's last row refills an empty one.
        DrainCharge(now);
        for (uint32_t areas = rows / area_.Height(); areas > 0; --areas) {
            RefillDrainedArea();
        }
        return;
    }
    CollectCharge(now);
    // Past a whole image area, further rows only drain empty (or refilled) rows.
    for (uint32_t shifted = 0; shifted < rows; ++shifted) {
        float *row = area_.ShiftOut();
        std::fill(row, row + area_.Width(), 0.0f);
        RowLeft();
    }
    if (rows >= geometry_.parallelSize) {
        // The whole area drained, as by a clear (the driver's clearings are such dumps): the
        // ramp starts again whatever part of a frame was read before (an aborted readout).
        scene_->Refill(area_);
        rowsLeft_ = 0;
    }
}

void CameraHead::Clear(double now) {
    // What was collected since the last movement drains with the rest: not worth drawing
    // (the driver clears several times before each frame).
    Accrue(now);
    pending_ = {};
    CollectCharge(now);
    std::fill(serial_.begin(), serial_.end(), 0.0f);
    RefillDrainedArea();
    rowsLeft_ = 0;
}

void CameraHead::DiscardPixels(uint32_t pixels) {
    serialPosition_ += std::min(pixels, static_cast<uint32_t>(serial_.size()));
    if (pixels >= serial_.size()) {
        std::fill(serial_.begin(), serial_.end(), 0.0f);
        return;
    }
    for (uint32_t pixel = 0; pixel < pixels; ++pixel) {
        ClockOutPixel();
    }
}

} // namespace sim
