// The scenes by name.
#include "RampScene.h"
#include "SkyScene.h"

namespace sim {

std::unique_ptr<Scene> MakeScene(const std::string &name, const CcdGeometry &geometry,
                                 uint64_t seed) {
    if (name == "sky") {
        return std::make_unique<SkyScene>(geometry, seed);
    }
    if (name == "ramp") {
        return std::make_unique<RampScene>(geometry);
    }
    return nullptr;
}

} // namespace sim
