// A scene of light as the CCD records it: the light, dark current with the sensor's fixed
// pattern, the preflash LED, shot noise on all of it, and the converter's read noise and
// bias pattern. The sky and the flat differ only in their light.
#pragma once

#include "RandomStream.h"
#include "Scene.h"
#include "SceneParameters.h"
#include "SensorPattern.h"

#include <cstddef>
#include <vector>

namespace sim {

class CcdScene : public Scene {
public:
    void Refill(ChargeImage &) override {} // an empty CCD stays empty
    bool RefillAddsNothing() const override { return true; }
    void Integrate(ChargeImage &area, const Integration &interval) override;
    bool Drain(ChargeImage &area, const Integration &interval) override;
    ConverterResponse Response() const override { return parameters_.response; }

protected:
    // `light`: image rows x image columns, electrons per second as the sky or the panel
    // sends it; the optics and the pixels' response are applied here. The same seed gives
    // the same sensor, optics and noise sequence, whatever the light.
    CcdScene(const CcdGeometry &geometry, uint64_t seed, const SceneParameters &parameters,
             std::vector<float> light);

private:
    void DrawReadNoise(float *deviates, size_t count) override {
        noise_.FillNormal(deviates, count);
    }

    CcdGeometry geometry_;
    SceneParameters parameters_;
    SensorPattern pattern_;
    std::vector<float> light_;    // image rows x image columns, electrons per second, at the CCD
    RandomStream noise_;          // shot noise, and the converter's read noise
    std::vector<float> deviates_; // one row's normal deviates
};

} // namespace sim
