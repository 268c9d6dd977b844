// What the camera head looks at, kept apart from the device model: the scene fills the
// image area with charge and says how the analogue chain turns charge into codes.
#pragma once

#include "CcdGeometry.h"
#include "ChargeImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

// One stretch of integration, in seconds of simulated time.
struct Integration {
    double seconds = 0;            // dark current flows the whole time
    double shutterOpenSeconds = 0; // the scene's light reaches the CCD
    double preflashSeconds = 0;    // the preflash LED is lit
};

// The analogue chain behind the output node.
struct ConverterResponse {
    double biasCode = 0;           // offset, converter codes
    double readNoiseElectrons = 0; // RMS, electrons
    double electronsPerCode = 1;   // conversion gain
};

class Scene {
public:
    virtual ~Scene() = default;

    // The image area has just been emptied (cleared, or every row has left it).
    virtual void Refill(ChargeImage &area) = 0;
    // Adds the charge collected in `interval`; the head applies the full well afterwards.
    virtual void Integrate(ChargeImage &area, const Integration &interval) = 0;
    virtual ConverterResponse Response() const = 0;
    // What the converter adds to the pixel `serialPosition` pixels after the first of its
    // row (discarded ones counted): read noise, normally distributed, and the bias's fixed
    // column pattern, in converter codes.
    virtual double ConverterNoise(uint32_t serialPosition) = 0;
};

struct SceneParameters;

// "sky", "flat" or "ramp"; null for an unknown name. The sky and the flat take `parameters`
// (the defaults without).
std::unique_ptr<Scene> MakeScene(const std::string &name, const CcdGeometry &geometry,
                                 uint64_t seed);
std::unique_ptr<Scene> MakeScene(const std::string &name, const CcdGeometry &geometry,
                                 uint64_t seed, const SceneParameters &parameters);

} // namespace sim
