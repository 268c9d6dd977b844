// The sensor's fixed pattern, drawn from the seed.
#include "SensorPattern.h"

#include "RandomStream.h"

#include <cmath>

namespace sim {

namespace {
// Independent streams of the seed for the parts of the pattern.
constexpr uint64_t DarkStream = 2;
constexpr uint64_t ResponseStream = 3;
constexpr uint64_t BiasStream = 4;

constexpr double DarkSpread = 0.25;   // log-normal sigma of the pixels' dark current
constexpr double HotLeastFactor = 10; // hot pixels: 10 to 1000 times the mean, log-uniform
constexpr double HotRangeDecades = 2;
constexpr double ResponseSpread = 0.01;  // RMS pixel-to-pixel sensitivity
constexpr double BiasColumnSpread = 1.0; // RMS of the bias's column pattern, codes
} // namespace

SensorPattern::SensorPattern(const CcdGeometry &geometry, uint64_t seed,
                             const SceneParameters &parameters)
    : columns_(geometry.serialSize), seed_(seed),
      dark_(static_cast<size_t>(geometry.serialSize) * geometry.parallelSize),
      bias_(std::max(1u, geometry.SerialLength())) {
    RandomStream dark(seed, DarkStream);
    // exp(s n - s^2/2) has mean 1.
    const double mean = parameters.darkElectronsPerSecond;
    const double offset = -0.5 * DarkSpread * DarkSpread;
    for (float &rate : dark_) {
        const bool hot = dark.Uniform() < parameters.hotPixelFraction;
        rate = static_cast<float>(hot ? mean * HotLeastFactor *
                                            std::pow(10.0, HotRangeDecades * dark.Uniform())
                                      : mean * std::exp(DarkSpread * dark.Normal() + offset));
    }
    RandomStream bias(seed, BiasStream);
    for (float &code : bias_) {
        code = static_cast<float>(BiasColumnSpread * bias.Normal());
    }
}

void SensorPattern::ApplyResponse(std::vector<float> &light) const {
    RandomStream response(seed_, ResponseStream);
    for (float &value : light) {
        value *= static_cast<float>(1 + ResponseSpread * response.Normal());
    }
}

} // namespace sim
