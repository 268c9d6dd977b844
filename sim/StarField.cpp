// Star counts, positions and magnitudes, and their images through the seeing.
#include "StarField.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {
// RenderStars also writes this power out as t * t * t, so a new value here needs the same change
// in its sampling loop.
constexpr double MoffatBeta = 3.0;
constexpr double FaintestWing = 0.01; // electrons per second a pixel where an image ends
} // namespace

double StarsBrighterThan(double magnitude, const SceneParameters &parameters) {
    return parameters.starDensity *
           std::pow(10.0, StarCountSlope * (magnitude - StarDensityMagnitude));
}

std::vector<Star> DrawStars(const CcdGeometry &geometry, const SceneParameters &parameters,
                            RandomStream &random) {
    const double degreesPerPixel = parameters.ArcsecondsPerPixel() / 3600.0;
    // 41253 square degrees is the whole sky, so a very coarse pixel scale can't count stars over
    // more than that.
    const double squareDegrees = std::min(41253.0, geometry.serialSize * degreesPerPixel *
                                                       geometry.parallelSize * degreesPerPixel);
    double faintest = parameters.limitingMagnitude;
    double expected = StarsBrighterThan(faintest, parameters) * squareDegrees;
    if (expected > MostStars) {
        // Moves the limit brighter until the count equals the cap: 4e7 expected stars are ten
        // times too many, so the limit drops by 1 / 0.35, about 2.86 magnitudes.
        faintest -= std::log10(expected / MostStars) / StarCountSlope;
        expected = MostStars;
    }
    // The random fraction keeps the mean right after truncation: 2.3 expected stars give 3 in
    // about 30% of draws and 2 in the rest.
    const auto count = static_cast<size_t>(expected + random.Uniform());
    std::vector<Star> stars(count);
    for (Star &star : stars) {
        star.column = random.Uniform() * geometry.serialSize;
        star.row = random.Uniform() * geometry.parallelSize;
        // The inverse of N(<m) ~ 10^(slope m), cut at the faintest magnitude.
        star.magnitude = faintest + std::log10(random.Uniform()) / StarCountSlope;
    }
    return stars;
}

void RenderStars(const std::vector<Star> &stars, const CcdGeometry &geometry,
                 const SceneParameters &parameters, std::vector<float> &flux) {
    const int columns = static_cast<int>(geometry.serialSize);
    const int rows = static_cast<int>(geometry.parallelSize);
    const double fwhm = parameters.SeeingFwhmPixels();
    // FWHM = 2 alpha sqrt(2^(1/beta) - 1).
    const double alpha = fwhm / (2 * std::sqrt(std::pow(2.0, 1 / MoffatBeta) - 1));
    const double alpha2 = alpha * alpha;
    const double peakPerElectron = (MoffatBeta - 1) / (std::numbers::pi * alpha2);
    // A narrow image is sampled at several points a pixel, so a pixel gets its share.
    const int samples = std::clamp(static_cast<int>(std::ceil(3.0 / fwhm)), 1, 5);
    // DrawStars places stars inside the image, so from there this reach covers every pixel; it
    // bounds the work for very bright stars.
    const int largestReach = std::max(columns, rows);
    std::vector<double> weights;
    for (const Star &star : stars) {
        const double electrons = parameters.ElectronsPerSecond(star.magnitude);
        // Where (1 + r^2/alpha^2)^-beta * peak falls to FaintestWing.
        const double q = std::pow(electrons * peakPerElectron / FaintestWing, 1 / MoffatBeta);
        // With alpha = 2 and q = 10 the reach is 2 * sqrt(9) = 6 pixels. A q below 1 means even
        // the peak is under the limit: the inner max keeps the root real, and the star still gets
        // 5 by 5 pixels.
        const int reach = std::min(
            largestReach,
            std::max(2, static_cast<int>(std::ceil(alpha * std::sqrt(std::max(0.0, q - 1))))));
        const int firstColumn = static_cast<int>(std::floor(star.column)) - reach;
        const int firstRow = static_cast<int>(std::floor(star.row)) - reach;
        const int side = 2 * reach + 1;
        weights.assign(static_cast<size_t>(side) * side, 0.0);
        double total = 0;
        for (int dy = 0; dy < side; ++dy) {
            for (int dx = 0; dx < side; ++dx) {
                double weight = 0;
                for (int sy = 0; sy < samples; ++sy) {
                    for (int sx = 0; sx < samples; ++sx) {
                        // Sample points sit at the centres of equal parts of the pixel: with 2
                        // samples, 0.25 and 0.75 from its edge.
                        const double x = firstColumn + dx + (sx + 0.5) / samples - star.column;
                        const double y = firstRow + dy + (sy + 0.5) / samples - star.row;
                        const double t = 1 + (x * x + y * y) / alpha2;
                        weight += 1 / (t * t * t); // beta = 3
                    }
                }
                weights[static_cast<size_t>(dy) * side + dx] = weight;
                // Pixels outside the image count too, so a star at the edge loses the light that
                // falls beyond it.
                total += weight;
            }
        }
        // The share of the light within the reach, the rest lies in the wings beyond.
        const double inside = 1 - std::pow(1 + reach * reach / alpha2, 1 - MoffatBeta);
        // Dividing by the sampled sum keeps sampling error out of the star's flux. For alpha = 2
        // and reach = 6, inside is 1 - 10^-2 = 0.99, so 1% of the light is left out.
        const double scale = electrons * inside / total;
        for (int dy = 0; dy < side; ++dy) {
            const int row = firstRow + dy;
            if (row < 0 || row >= rows) {
                continue;
            }
            float *line = flux.data() + static_cast<size_t>(row) * columns;
            for (int dx = 0; dx < side; ++dx) {
                const int column = firstColumn + dx;
                if (column >= 0 && column < columns) {
                    line[column] +=
                        static_cast<float>(scale * weights[static_cast<size_t>(dy) * side + dx]);
                }
            }
        }
    }
}

} // namespace sim
