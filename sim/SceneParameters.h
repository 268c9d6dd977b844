// What the sky, the telescope and the camera are like: the settings of the sky and flat
// scenes (from BRANTIS_SIM_* in the environment) and the camera's fixed properties.
#pragma once

#include "Scene.h"

#include <cmath>

namespace sim {

struct SceneParameters {
    // The sky and the telescope; each has a BRANTIS_SIM_* setting.
    double limitingMagnitude = 20.0; // the faintest stars in the field
    double seeingArcsec = 3.0;       // FWHM of a star image
    double skyBrightness = 20.0;     // magnitudes per square arcsecond
    double starDensity = 60.0;       // stars per square degree brighter than magnitude 12
    double focalLengthMm = 1000.0;
    double pixelSizeMicrons = 6.8; // the KAF 1400's
    double zeroPoint = 21.0;       // the magnitude that gives 1 e-/s: aperture, filter, QE

    // The camera.
    double darkElectronsPerSecond = 1.0; // mean dark current of a pixel
    double hotPixelFraction = 5e-4;      // pixels with 10 to 1000 times the mean
    double preflashElectronsPerSecond = 5000.0;
    double flatElectronsPerSecond = 20000.0; // the flat panel's light at the centre
    ConverterResponse response{1000.0, 8.0, 1.5};

    double ArcsecondsPerPixel() const { return 206.264806 * pixelSizeMicrons / focalLengthMm; }
    // A source of `magnitude`, electrons per second in all.
    double ElectronsPerSecond(double magnitude) const {
        return std::pow(10.0, -0.4 * (magnitude - zeroPoint));
    }
    // The sky's light on one pixel, electrons per second.
    double SkyElectronsPerSecond() const {
        const double scale = ArcsecondsPerPixel();
        return ElectronsPerSecond(skyBrightness) * scale * scale;
    }
    double SeeingFwhmPixels() const { return seeingArcsec / ArcsecondsPerPixel(); }
};

} // namespace sim
