// Flat frames: an evenly lit panel in front of the telescope, so the frame shows the
// optics' vignetting and dust and the pixels' response.
#pragma once

#include "CcdScene.h"

namespace sim {

class FlatScene final : public CcdScene {
public:
    // A seed's flat has the same sensor and optics as its sky.
    FlatScene(const CcdGeometry &geometry, uint64_t seed, const SceneParameters &parameters = {})
        : CcdScene(
              geometry, seed, parameters,
              std::vector<float>(static_cast<size_t>(geometry.serialSize) * geometry.parallelSize,
                                 static_cast<float>(parameters.flatElectronsPerSecond))) {}
};

} // namespace sim
