// The simulator's random numbers: a small fast generator (xoshiro256++) with normal
// deviates by the ziggurat method, the same sequence on every platform for a seed.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace sim {

class RandomStream {
public:
    // Streams with the same seed and a different `stream` number are independent.
    explicit RandomStream(uint64_t seed, uint64_t stream = 0);

    uint64_t Bits() {
        const uint64_t result = Rotate(state_[0] + state_[3], 23) + state_[0];
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = Rotate(state_[3], 45);
        return result;
    }
    // Uniform in the open interval (0, 1).
    double Uniform() { return (static_cast<double>(Bits() >> 11) + 0.5) * 0x1p-53; }
    // Standard normal: one generator step, a multiply and a compare in 99 % of draws.
    double Normal() {
        const uint64_t bits = Bits();
        const unsigned layer = bits & 0xFF;
        // Bits 11-63 as a signed fraction in (-1, 1); bits 0-7 chose the layer.
        const double u = static_cast<double>(static_cast<int64_t>(bits) >> 11) * 0x1p-52;
        if (std::fabs(u) < zig_->inner[layer]) {
            return u * zig_->edge[layer];
        }
        return NormalOutside(layer, u);
    }
    // Standard normal deviates in single precision, two from each generator step (8 bits
    // of layer and 24 of fraction each): for noise, at half the cost of Normal().
    void FillNormal(float *out, size_t count) {
        size_t i = 0;
        for (; i + 1 < count; i += 2) {
            const uint64_t bits = Bits();
            out[i] = FloatNormal(static_cast<uint32_t>(bits));
            out[i + 1] = FloatNormal(static_cast<uint32_t>(bits >> 32));
        }
        if (i < count) {
            out[i] = FloatNormal(static_cast<uint32_t>(Bits()));
        }
    }

    // Moves the stream on as FillNormal(out, count) would, without the deviates: the rare
    // draws outside the layers take what they take, the rest only a compare.
    void SkipNormal(size_t count) {
        size_t i = 0;
        for (; i + 1 < count; i += 2) {
            const uint64_t bits = Bits();
            SkipFloatNormal(static_cast<uint32_t>(bits));
            SkipFloatNormal(static_cast<uint32_t>(bits >> 32));
        }
        if (i < count) {
            SkipFloatNormal(static_cast<uint32_t>(Bits()));
        }
    }

private:
    // 256 layers of equal area under exp(-x^2/2): edge[i] is layer i's right edge (edge[0]
    // the base layer's equivalent width), inner[i] = edge[i + 1] / edge[i] the part of it
    // wholly under the curve. Built once, never changed.
    struct Ziggurat {
        double edge[257];
        double inner[256];
        float edgeSingle[256]; // the same in single precision
        float innerSingle[256];
        // FloatNormal's test in integers: |k| * 2^-23 < innerSingle[i] exactly when
        // |k| < innerSteps[i] (k a 24-bit integer, so the product is exact).
        int32_t innerSteps[256];
    };
    static const Ziggurat &Tables();
    static uint64_t Rotate(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    double NormalOutside(unsigned layer, double u);
    float FloatNormal(uint32_t bits) {
        const unsigned layer = bits & 0xFF;
        // Bits 8-31 as a signed fraction in [-1, 1).
        const float u = static_cast<float>(static_cast<int32_t>(bits) >> 8) * 0x1p-23f;
        if (std::fabs(u) < zig_->innerSingle[layer]) {
            return u * zig_->edgeSingle[layer];
        }
        return static_cast<float>(NormalOutside(layer, u));
    }

    void SkipFloatNormal(uint32_t bits) {
        const unsigned layer = bits & 0xFF;
        const int32_t k = static_cast<int32_t>(bits) >> 8;
        if ((k < 0 ? -k : k) >= zig_->innerSteps[layer]) {
            NormalOutside(layer, static_cast<float>(k) * 0x1p-23f);
        }
    }

    uint64_t state_[4];
    const Ziggurat *zig_ = &Tables();
};

} // namespace sim
