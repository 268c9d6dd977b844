// The scenes by name.
#include "FlatScene.h"
#include "RampScene.h"
#include "SkyScene.h"

namespace sim {

// Picks the concrete scene whose name matches exactly, case included, and hands the caller sole
// ownership; the shorter overload forwards here with default parameters.
std::unique_ptr<Scene> MakeScene(const std::string &name, const CcdGeometry &geometry,
                                 uint64_t seed, const SceneParameters &parameters) {
    if (name == "sky") {
        return std::make_unique<SkyScene>(geometry, seed, parameters);
    }
    if (name == "flat") {
        return std::make_unique<FlatScene>(geometry, seed, parameters);
    }
    // The ramp takes neither seed nor parameters, so both have no effect on it.
    if (name == "ramp") {
        return std::make_unique<RampScene>(geometry);
    }
    return nullptr;
}

std::unique_ptr<Scene> MakeScene(const std::string &name, const CcdGeometry &geometry,
                                 uint64_t seed) {
    return MakeScene(name, geometry, seed, SceneParameters{});
}

} // namespace sim
