// Vignetting and dust shadows: out-of-focus dust shows as rings, the telescope's central
// obstruction in its middle.
#include "Optics.h"

#include "RandomStream.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
// Dims an image-area light map in place, first by a falloff that grows with the squared distance
// from the centre, then by one ring-shaped shadow per mote. Both passes multiply, so overlapping
// shadows compound. The motes are drawn from a stream fixed by the seed and DustStream, so equal
// seed and geometry give equal dust.
constexpr uint64_t DustStream = 5;
constexpr double PixelsPerMote = 300000; // one mote on a KAF 1400 per 300 000 pixels, at least 2
constexpr double SmallestMote = 8, LargestMote = 25;            // outer radius, pixels
constexpr double Obstruction = 0.35;                            // inner radius / outer radius
constexpr double ShallowestShadow = 0.03, DeepestShadow = 0.10; // light taken
constexpr double ShadowEdge = 1.5;                              // pixels

// 0 outside, 1 inside, a smooth step over ShadowEdge pixels at `radius`.
double Inside(double distance, double radius) {
    // Exactly at `radius` this gives 0.5; it reaches 1 at 0.75 pixels inside and 0 at 0.75 pixels
    // outside.
    return std::clamp((radius - distance) / ShadowEdge + 0.5, 0.0, 1.0);
}
} // namespace

void ApplyOptics(const CcdGeometry &geometry, uint64_t seed, std::vector<float> &light) {
    const uint32_t columns = geometry.serialSize, rows = geometry.parallelSize;
    const double cx = 0.5 * columns, cy = 0.5 * rows;
    const double corner2 = cx * cx + cy * cy;
    for (uint32_t row = 0; row < rows; ++row) {
        const double dy = row + 0.5 - cy;
        float *line = light.data() + static_cast<size_t>(row) * columns;
        for (uint32_t column = 0; column < columns; ++column) {
            const double dx = column + 0.5 - cx;
            // Halfway to the corner the squared ratio is 0.25, so the factor is 1 - 0.2 * 0.25 =
            // 0.95.
            line[column] *=
                static_cast<float>(1 - (1 - CornerTransmission) * (dx * dx + dy * dy) / corner2);
        }
    }
    RandomStream dust(seed, DustStream);
    const auto motes = std::max<size_t>(
        2, static_cast<size_t>(static_cast<double>(columns) * rows / PixelsPerMote));
    for (size_t mote = 0; mote < motes; ++mote) {
        // The order of the draws (x, y, size, depth) is part of the result: an added or moved draw
        // changes the dust of every seed.
        const double x = dust.Uniform() * columns, y = dust.Uniform() * rows;
        const double outer = SmallestMote + (LargestMote - SmallestMote) * dust.Uniform();
        const double inner = Obstruction * outer;
        const double depth = ShallowestShadow + (DeepestShadow - ShallowestShadow) * dust.Uniform();
        // The box covers the soft edge too: outer 25 gives ceil(26.5) = 27 pixels each way.
        const int reach = static_cast<int>(std::ceil(outer + ShadowEdge));
        const int firstRow = std::max(0, static_cast<int>(y) - reach);
        const int lastRow = std::min(static_cast<int>(rows) - 1, static_cast<int>(y) + reach);
        const int firstColumn = std::max(0, static_cast<int>(x) - reach);
        const int lastColumn = std::min(static_cast<int>(columns) - 1, static_cast<int>(x) + reach);
        for (int row = firstRow; row <= lastRow; ++row) {
            float *line = light.data() + static_cast<size_t>(row) * columns;
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const double distance = std::hypot(column + 0.5 - x, row + 0.5 - y);
                // With outer 20 and inner 7, distance 14 gives 1 - 0 = 1 and distance 3 gives 1 -
                // 1 = 0.
                const double shadow = Inside(distance, outer) - Inside(distance, inner);
                line[column] *= static_cast<float>(1 - depth * shadow);
            }
        }
    }
}

} // namespace sim
