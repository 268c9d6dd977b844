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

    uint64_t Bits() { return Step(state_[0], state_[1], state_[2], state_[3]); }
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
        Deviates(count, [out](size_t i, float deviate) { out[i] = deviate; });
    }
    // Moves the stream on as FillNormal(out, count) would, without the deviates: the rare
    // draws outside the layers take what they take, the rest only an integer compare.
    void SkipNormal(size_t count) {
        Deviates(count, [](size_t, float) {});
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
        // innerSingle[i] * 2^23 rounded up: the single-precision test in integers.
        int32_t innerSteps[256];
    };
    static const Ziggurat &Tables();
    static uint64_t Rotate(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    double NormalOutside(unsigned layer, double u);
    // One xoshiro256++ step on the state s0..s3.
    static uint64_t Step(uint64_t &s0, uint64_t &s1, uint64_t &s2, uint64_t &s3) {
        const uint64_t result = Rotate(s0 + s3, 23) + s0;
        const uint64_t t = s1 << 17;
        s2 ^= s0;
        s3 ^= s1;
        s1 ^= s2;
        s0 ^= s3;
        s2 ^= t;
        s3 = Rotate(s3, 45);
        return result;
    }
    // FloatNormal for `count` deviates two a step (the odd last one from a step's low half),
    // each handed to put(index, deviate). The generator's state stays in registers but for the
    // rare draws outside the layers (whose own draws go through the stream). The layer's test
    // in integers: |k| * 2^-23 < innerSingle exactly when |k| < innerSteps (k has 24 bits).
    template <typename Put> void Deviates(size_t count, Put put) {
        uint64_t s0 = state_[0], s1 = state_[1], s2 = state_[2], s3 = state_[3];
        const Ziggurat &z = *zig_;
        const auto one = [&](size_t i, uint32_t bits) {
            const unsigned layer = bits & 0xFF;
            const int32_t k = static_cast<int32_t>(bits) >> 8;
            const float u = static_cast<float>(k) * 0x1p-23f;
            if ((k < 0 ? -k : k) < z.innerSteps[layer]) {
                put(i, u * z.edgeSingle[layer]);
                return;
            }
            // outside the layers: through the stream's own state
            state_[0] = s0;
            state_[1] = s1;
            state_[2] = s2;
            state_[3] = s3;
            put(i, static_cast<float>(NormalOutside(layer, u)));
            s0 = state_[0];
            s1 = state_[1];
            s2 = state_[2];
            s3 = state_[3];
        };
        size_t i = 0;
        for (; i + 1 < count; i += 2) {
            const uint64_t bits = Step(s0, s1, s2, s3);
            one(i, static_cast<uint32_t>(bits));
            one(i + 1, static_cast<uint32_t>(bits >> 32));
        }
        if (i < count) {
            one(i, static_cast<uint32_t>(Step(s0, s1, s2, s3)));
        }
        state_[0] = s0;
        state_[1] = s1;
        state_[2] = s2;
        state_[3] = s3;
    }
    uint64_t state_[4];
    const Ziggurat *zig_ = &Tables();
};

} // namespace sim
