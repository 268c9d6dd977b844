// The star-field scene: stars blurred by seeing on a sky background, dark current, and
// the shot noise of all of it.
#include "SkyScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

SkyScene::SkyScene(const CcdGeometry &geometry, uint64_t seed, SkyParameters parameters)
    : geometry_(geometry), parameters_(parameters),
      flux_(static_cast<size_t>(geometry.serialSize) * geometry.parallelSize,
            static_cast<float>(parameters.skyElectronsPerSecond)),
      noise_(seed ^ 0x9E3779B97F4A7C15ull) {
    std::mt19937_64 layout(seed);
    RenderStars(layout);
}

void SkyScene::RenderStars(std::mt19937_64 &layout) {
    const uint32_t columns = geometry_.serialSize;
    const uint32_t rows = geometry_.parallelSize;
    const size_t stars = static_cast<size_t>(columns) * rows / parameters_.pixelsPerStar + 1;
    const double sigma = parameters_.seeingFwhmPixels / 2.3548; // FWHM = 2 sqrt(2 ln 2) sigma
    const int reach = static_cast<int>(std::ceil(4 * sigma));
    std::uniform_real_distribution<double> position(0.0, 1.0);
    for (size_t star = 0; star < stars; ++star) {
        const double x = position(layout) * columns;
        const double y = position(layout) * rows;
        // Many faint stars, few bright ones: brightness falls as a power of the rank.
        const double total =
            parameters_.brightestStarElectronsPerSecond * std::pow(position(layout), 3.0);
        const double peak = total / (2 * std::numbers::pi * sigma * sigma);
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        for (int row = std::max(0, cy - reach); row <= std::min<int>(rows - 1, cy + reach); ++row) {
            for (int column = std::max(0, cx - reach);
                 column <= std::min<int>(columns - 1, cx + reach); ++column) {
                const double dx = column + 0.5 - x, dy = row + 0.5 - y;
                flux_[static_cast<size_t>(row) * columns + column] +=
                    static_cast<float>(peak * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)));
            }
        }
    }
}

void SkyScene::Integrate(ChargeImage &area, const Integration &interval) {
    const double dark = parameters_.darkElectronsPerSecond * interval.seconds;
    const double preflash = parameters_.preflashElectronsPerSecond * interval.preflashSeconds;
    const uint32_t rows = std::min(area.Height(), geometry_.parallelSize);
    for (uint32_t row = 0; row < rows; ++row) {
        float *pixel = area.Row(row) + geometry_.preScan;
        const float *light = flux_.data() + static_cast<size_t>(row) * geometry_.serialSize;
        for (uint32_t column = 0; column < geometry_.serialSize; ++column) {
            const double mean = dark + preflash + light[column] * interval.shutterOpenSeconds;
            if (mean <= 0) {
                continue;
            }
            // Shot noise: Poisson, taken as normal with the same variance.
            const double electrons = mean + std::sqrt(mean) * gauss_(noise_);
            pixel[column] += static_cast<float>(std::max(0.0, electrons));
        }
    }
}

double SkyScene::ReadNoise() {
    return parameters_.response.readNoiseElectrons * gauss_(noise_);
}

} // namespace sim
