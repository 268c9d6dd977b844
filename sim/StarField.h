// The stars in the telescope's field: drawn from the counts of real fields and rendered
// through the seeing onto the image area.
#pragma once

#include "CcdGeometry.h"
#include "RandomStream.h"
#include "SceneParameters.h"

#include <vector>

namespace sim {

struct Star {
    double column = 0; // position, pixels from the image area's corner (0.5 = first centre)
    double row = 0;
    double magnitude = 0;
};

// Counts of stars brighter than m rise by 10^StarCountSlope a magnitude (log N = 0.35 m, as
// in fields away from the Milky Way's plane); StarDensityMagnitude is where the density
// setting counts them.
inline constexpr double StarCountSlope = 0.35;
inline constexpr double StarDensityMagnitude = 12.0;
// At most this many stars are drawn (the brightest): fainter ones add nothing a frame shows.
inline constexpr double MostStars = 4e6;

// Stars per square degree brighter than `magnitude`.
double StarsBrighterThan(double magnitude, const SceneParameters &parameters);

// The stars of an image area, down to the limiting magnitude.
std::vector<Star> DrawStars(const CcdGeometry &geometry, const SceneParameters &parameters,
                            RandomStream &random);

// Adds the stars' light, electrons per second, to `flux` (image rows x image columns). A
// star image is a Moffat profile (beta = 3) of the seeing's FWHM, normalised to the star's
// flux and cut where it falls below 0.01 e-/s a pixel.
void RenderStars(const std::vector<Star> &stars, const CcdGeometry &geometry,
                 const SceneParameters &parameters, std::vector<float> &flux);

} // namespace sim
