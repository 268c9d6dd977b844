// The ziggurat's tables and its rare cases: the wedges at the layers' ends and the tail.
#include "RandomStream.h"

namespace sim {

namespace {
// 256 layers: the tail starts at TailStart, each layer (and the base with its tail) has the
// area LayerArea under exp(-x^2/2) (Marsaglia and Tsang; Doornik's constants).
constexpr double TailStart = 3.6541528853610088;
constexpr double LayerArea = 0.00492867323399;

double Density(double x) {
    return std::exp(-0.5 * x * x);
}

uint64_t SplitMix(uint64_t &x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

RandomStream::RandomStream(uint64_t seed, uint64_t stream) {
    uint64_t mix = seed ^ (stream * 0xD1B54A32D192ED03ull);
    SplitMix(mix); // distinct streams of neighbouring seeds start far apart
    for (uint64_t &word : state_) {
        word = SplitMix(mix);
    }
}

const RandomStream::Ziggurat &RandomStream::Tables() {
    static const Ziggurat tables = [] {
        Ziggurat z{};
        double f = Density(TailStart);
        z.edge[0] = LayerArea / f;
        z.edge[1] = TailStart;
        z.edge[256] = 0;
        for (int i = 2; i < 256; ++i) {
            z.edge[i] = std::sqrt(-2 * std::log(LayerArea / z.edge[i - 1] + f));
            f = Density(z.edge[i]);
        }
        for (int i = 0; i < 256; ++i) {
            z.inner[i] = z.edge[i + 1] / z.edge[i];
            z.edgeSingle[i] = static_cast<float>(z.edge[i]);
            z.innerSingle[i] = static_cast<float>(z.inner[i]);
            z.innerSteps[i] = static_cast<int32_t>(std::ceil(double{z.innerSingle[i]} * 0x1p23));
        }
        return z;
    }();
    return tables;
}

double RandomStream::NormalOutside(unsigned layer, double u) {
    const Ziggurat &z = *zig_;
    for (;;) {
        if (layer == 0) {
            // The tail beyond TailStart (Marsaglia's method).
            double x, y;
            do {
                x = std::log(Uniform()) / TailStart;
                y = std::log(Uniform());
            } while (-2 * y < x * x);
            return u < 0 ? x - TailStart : TailStart - x;
        }
        // The wedge of layer `layer` outside the curve's inner rectangle.
        const double x = u * z.edge[layer];
        const double f0 = std::exp(-0.5 * (z.edge[layer] * z.edge[layer] - x * x));
        const double f1 = std::exp(-0.5 * (z.edge[layer + 1] * z.edge[layer + 1] - x * x));
        if (f1 + Uniform() * (f0 - f1) < 1.0) {
            return x;
        }
        const uint64_t bits = Bits();
        layer = bits & 0xFF;
        u = static_cast<double>(static_cast<int64_t>(bits) >> 11) * 0x1p-52;
        if (std::fabs(u) < z.inner[layer]) {
            return u * z.edge[layer];
        }
    }
}

} // namespace sim
