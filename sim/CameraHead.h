// The camera head's CCD as a device: charge in the image area, the serial register and
// the output node, moved by the clocks the unit drives; light and dark current come from
// the scene.
#pragma once

#include "CcdGeometry.h"
#include "ChargeImage.h"
#include "Scene.h"

#include <memory>
#include <vector>

namespace sim {

struct FullWell {
    float pixel = 100000.0f;  // electrons an image pixel holds
    float serial = 200000.0f; // electrons a serial register pixel holds
    float node = 300000.0f;   // electrons the output node holds
    // With an anti-blooming drain the excess of a full image pixel flows away. Without one
    // (most scientific CCDs) it spills along the pixel's column into the next pixels that
    // have room, alternately up and down; only a column full from end to end loses charge.
    bool antiBlooming = false;
};

// Times are seconds of simulated time, never decreasing.
//
// Charge is collected in the stretches between two parallel movements of the image area
// (shift, dump, clear; of 0 rows none) and added in one step at the second one; a clear
// drains it unseen.
// Stretches in which pixels were converted are the rows of a readout: charge collected
// there (dark current, smear with an open shutter) is not modelled, which keeps a
// readout's cost independent of the image size.
class CameraHead {
public:
    CameraHead(const CcdGeometry &geometry, std::unique_ptr<Scene> scene, FullWell wells = {});

    void SetShutter(bool open, double now);
    void SetPreflash(bool lit, double now);

    // Parallel clocks: `rows` rows toward the serial register, each added to it (summing).
    void ShiftRows(uint32_t rows, double now);
    // The same with the dump gate open: the rows are drained, the serial register kept.
    void DumpRows(uint32_t rows, double now);
    // Image area and serial register drained.
    void Clear(double now);

    // Serial clocks: pixels into the reset drain.
    void DiscardPixels(uint32_t pixels);
    // `pixels` (0 counts as 1) clocked into the output node: their summed charge,
    // electrons, limited by the node's full well.
    double ReadPixels(uint32_t pixels) {
        converted_ = true;
        const uint32_t count = pixels > 1 ? pixels : 1;
        serialPosition_ += count;
        double node = 0;
        for (uint32_t pixel = 0; pixel < count; ++pixel) {
            node += ClockOutPixel();
        }
        return node < wells_.node ? node : static_cast<double>(wells_.node);
    }
    // Serial pixels clocked out (discarded or read) since the last parallel movement: the
    // position in its row of the next pixel to be clocked out.
    uint32_t SerialPosition() const { return serialPosition_; }

    const CcdGeometry &Geometry() const { return geometry_; }
    Scene &TheScene() { return *scene_; }
    const ChargeImage &ImageArea() const { return area_; }
    // Serial register pixel `index`, 0 being the next one clocked out.
    float SerialPixel(uint32_t index) const {
        return serial_[(serialFirst_ + index) % serial_.size()];
    }
    bool ShutterOpen() const { return shutterOpen_; }
    bool PreflashLit() const { return preflashLit_; }

private:
    void Accrue(double now);
    void CollectCharge(double now);
    // The same for a stretch whose charge drains before anything sees it.
    void DrainCharge(double now);
    // The whole area has drained: empty, then the scene's refill.
    void RefillDrainedArea();
    void LimitToFullWell();
    void RowLeft();
    float ClockOutPixel() {
        const float charge = serial_[serialFirst_];
        serial_[serialFirst_] = 0.0f; // the far end's empty pixel
        if (++serialFirst_ == serial_.size()) {
            serialFirst_ = 0;
        }
        return charge;
    }

    CcdGeometry geometry_;
    std::unique_ptr<Scene> scene_;
    FullWell wells_;
    ChargeImage area_;
    std::vector<float> serial_;
    uint32_t serialFirst_ = 0; // storage index of the pixel next to the output node
    uint32_t rowsLeft_ = 0;    // rows that left the image area since it was last filled
    uint32_t serialPosition_ = 0;
    std::vector<uint8_t> overflowing_; // per column of the area, while limiting to the well

    bool shutterOpen_ = false;
    bool preflashLit_ = false;
    bool converted_ = false; // pixels were read since the last parallel movement
    bool areaEmpty_ = true;  // the area holds no charge at all (spares emptying it again)
    double lastTime_ = 0;
    Integration pending_;
};

} // namespace sim
