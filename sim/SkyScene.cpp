// The star field on the sky's glow.
#include "SkyScene.h"

#include "StarField.h"

namespace sim {

namespace {
constexpr uint64_t StarStream = 1;

std::vector<float> SkyLight(const CcdGeometry &geometry, uint64_t seed,
                            const SceneParameters &parameters) {
    // Each pixel starts at the sky's rate because RenderStars adds to what the array holds and
    // never clears it.
    std::vector<float> light(static_cast<size_t>(geometry.serialSize) * geometry.parallelSize,
                             static_cast<float>(parameters.SkyElectronsPerSecond()));
    // One generator serves all the stars, so the order of draws in DrawStars decides which field a
    // seed gives.
    RandomStream random(seed, StarStream);
    RenderStars(DrawStars(geometry, parameters, random), geometry, parameters, light);
    return light;
}
} // namespace

SkyScene::SkyScene(const CcdGeometry &geometry, uint64_t seed, const SceneParameters &parameters)
    : CcdScene(geometry, seed, parameters, SkyLight(geometry, seed, parameters)) {}

} // namespace sim
