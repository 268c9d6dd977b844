// The test pattern scene: a fixed ramp in the image area, no light, no noise, no bias.
#pragma once

#include "Scene.h"

namespace sim {

class RampScene final : public Scene {
public:
    explicit RampScene(const CcdGeometry &geometry) : geometry_(geometry) {}

    // Image row r (0 next to the serial register), image column c (0 the first after the
    // pre-scan) holds (r + 2c) mod 4096 electrons; pre-scan and post-scan columns hold 0.
    static float Value(uint32_t row, uint32_t column) {
        return static_cast<float>((row + 2 * column) % 4096);
    }

    void Refill(ChargeImage &area) override;
    bool RefillSetsEveryPixel() const override { return true; }
    void Integrate(ChargeImage &, const Integration &) override {} // blind to light and time
    ConverterResponse Response() const override { return {0.0, 0.0, 1.0}; }

private:
    CcdGeometry geometry_;
};

} // namespace sim
