// What the camera head looks at, kept apart from the device model: the scene fills the
// image area with charge and says how the analogue chain turns charge into codes.
#pragma once

#include "CcdGeometry.h"
#include "ChargeImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // True when Refill writes every pixel of the area, so that the head need not empty it
    // before; true when it adds no charge at all, so that an empty area stays empty.
    virtual bool RefillSetsEveryPixel() const { return false; }
    virtual bool RefillAddsNothing() const { return false; }
    // Adds the charge collected in `interval`; the head applies the full well afterwards.
    virtual void Integrate(ChargeImage &area, const Integration &interval) = 0;
    // The charge of `interval` drains before anything sees it (a clear dumps every row): the
    // area's charge no longer matters, only what the scene itself keeps (its random
    // sequence goes on as Integrate would have moved it). False when the area was left alone.
    virtual bool Drain(ChargeImage &area, const Integration &interval) {
        Integrate(area, interval);
        return true;
    }
    // Fixed for the scene's life: the unit looks it up once.
    virtual ConverterResponse Response() const = 0;
    // What the converter adds to the pixel `serialPosition` pixels after the first of its
    // row (discarded ones counted): read noise, normally distributed, and the bias's fixed
    // column pattern, in converter codes. Called for every pixel, so not virtual: a scene
    // states its noise once (SetConverterNoise) and draws the deviates in blocks.
    double ConverterNoise(uint32_t serialPosition) {
        if (bias_.empty()) {
            return 0.0; // a noiseless scene
        }
        if (nextReadNoise_ == readNoise_.size()) {
            DrawReadNoise(readNoise_.data(), readNoise_.size());
            nextReadNoise_ = 0;
        }
        const float bias = bias_[serialPosition < bias_.size() ? serialPosition : bias_.size() - 1];
        return bias + readNoiseCodes_ * readNoise_[nextReadNoise_++];
    }

protected:
    // The converter's noise: `bias` codes per serial register pixel (the last one for those
    // beyond; not empty), read noise of `readNoiseCodes` RMS times standard normal deviates
    // that DrawReadNoise draws `ahead` at a time when the converter needs them.
    void SetConverterNoise(std::vector<float> bias, double readNoiseCodes, size_t ahead) {
        bias_ = std::move(bias);
        readNoiseCodes_ = readNoiseCodes;
        readNoise_.assign(ahead, 0.0f);
        nextReadNoise_ = ahead;
    }
    virtual void DrawReadNoise(float * /*deviates*/, size_t /*count*/) {}

private:
    std::vector<float> bias_; // empty: no converter noise
    double readNoiseCodes_ = 0;
    std::vector<float> readNoise_; // deviates drawn ahead
    size_t nextReadNoise_ = 0;
};

struct SceneParameters;

// "sky", "flat" or "ramp"; null for an unknown name. The sky and the flat take `parameters`
// (the defaults without).
std::unique_ptr<Scene> MakeScene(const std::string &name, const CcdGeometry &geometry,
                                 uint64_t seed);
std::unique_ptr<Scene> MakeScene(const std::string &name, const CcdGeometry &geometry,
                                 uint64_t seed, const SceneParameters &parameters);

} // namespace sim
