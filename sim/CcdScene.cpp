// Charge from light and dark current with its shot noise; the converter's noise.
#include "CcdScene.h"

#include "Optics.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr uint64_t NoiseStream = 6;
constexpr size_t ReadNoiseAhead = 1024; // deviates drawn in one go for the converter
} // namespace

CcdScene::CcdScene(const CcdGeometry &geometry, uint64_t seed, const SceneParameters &parameters,
                   std::vector<float> light)
    : geometry_(geometry), parameters_(parameters), pattern_(geometry, seed, parameters),
      light_(std::move(light)), noise_(seed, NoiseStream), deviates_(geometry.serialSize) {
    ApplyOptics(geometry, seed, light_);
    pattern_.ApplyResponse(light_);
    SetConverterNoise(pattern_.Bias(),
                      parameters.response.readNoiseElectrons / parameters.response.electronsPerCode,
                      ReadNoiseAhead);
}

void CcdScene::Integrate(ChargeImage &area, const Integration &interval) {
    const auto seconds = static_cast<float>(interval.seconds);
    const auto open = static_cast<float>(interval.shutterOpenSeconds);
    const auto preflash =
        static_cast<float>(parameters_.preflashElectronsPerSecond * interval.preflashSeconds);
    const uint32_t columns = geometry_.serialSize;
    const uint32_t rows = std::min(area.Height(), geometry_.parallelSize);
    for (uint32_t row = 0; row < rows; ++row) {
        float *pixel = area.Row(row) + geometry_.preScan;
        const float *light = light_.data() + static_cast<size_t>(row) * columns;
        const float *dark = pattern_.DarkRow(row);
        noise_.FillNormal(deviates_.data(), columns);
        const float *deviate = deviates_.data();
        for (uint32_t column = 0; column < columns; ++column) {
            const float mean =
                std::max(0.0f, dark[column] * seconds + light[column] * open + preflash);
            // Shot noise: Poisson, taken as normal with the same variance.
            pixel[column] += std::max(0.0f, mean + std::sqrt(mean) * deviate[column]);
        }
    }
}

} // namespace sim

namespace sim {

// The shot noise's deviates are drawn as Integrate draws them, one row at a time, and nothing
// else is done with them.
bool CcdScene::Drain(ChargeImage &area, const Integration &) {
    const uint32_t rows = std::min(area.Height(), geometry_.parallelSize);
    for (uint32_t row = 0; row < rows; ++row) {
        noise_.SkipNormal(geometry_.serialSize);
    }
    return false;
}

} // namespace sim
