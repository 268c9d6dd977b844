// The default scene: a star field through the atmosphere, as a telescope's CCD sees it.
#pragma once

#include "CcdScene.h"

namespace sim {

class SkyScene final : public CcdScene {
public:
    // The same seed gives the same star field, sensor and noise sequence.
    SkyScene(const CcdGeometry &geometry, uint64_t seed, const SceneParameters &parameters = {});
};

} // namespace sim
