// The default scene: a star field through the atmosphere, as a telescope's CCD sees it.
#pragma once

#include "Scene.h"

#include <random>
#include <vector>

namespace sim {

struct SkyParameters {
    double skyElectronsPerSecond = 20.0;        // background, per pixel
    double darkElectronsPerSecond = 1.0;        // dark current, per pixel
    double preflashElectronsPerSecond = 5000.0; // the preflash LED, per pixel
    double seeingFwhmPixels = 3.0;              // star image width
    uint32_t pixelsPerStar = 5000;              // star density
    double brightestStarElectronsPerSecond = 2.0e6;
    ConverterResponse response{1000.0, 8.0, 1.5};
};

class SkyScene final : public Scene {
public:
    // The same seed gives the same star field and the same noise sequence.
    SkyScene(const CcdGeometry &geometry, uint64_t seed, SkyParameters parameters = {});

    void Refill(ChargeImage &) override {} // an empty CCD stays empty
    void Integrate(ChargeImage &area, const Integration &interval) override;
    ConverterResponse Response() const override { return parameters_.response; }
    double ReadNoise() override;

    const SkyParameters &Parameters() const { return parameters_; }
    // Light of the star field and the sky, electrons per second, at an image pixel.
    double Flux(uint32_t row, uint32_t column) const {
        return flux_[static_cast<size_t>(row) * geometry_.serialSize + column];
    }

private:
    void RenderStars(std::mt19937_64 &layout);

    CcdGeometry geometry_;
    SkyParameters parameters_;
    std::vector<float> flux_; // image rows x image columns, electrons per second
    std::mt19937_64 noise_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
};

} // namespace sim
