// The capture tool's command line.
#pragma once

#include "FitsHeader.h"
#include "Settings.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace capture {

enum class FrameType { Light, Dark, Bias, Flat };

struct Region {
    uint16_t serialStart, serialEnd, parallelStart, parallelEnd; // unbinned, inclusive
};

// What goes into the header besides what the camera says.
struct ObservingInfo {
    std::string object = "object";
    std::string objectRa, objectDec; // as the header writes them; empty when not given
    std::string telescope, observer, filter;
    std::optional<double> focalLengthMm, apertureMm;
    std::vector<HeaderCard> extraCards; // --header
};

struct CaptureOptions {
    std::string driverPath; // empty: the simulator variant next to the tool
    uint32_t frames = 1;
    bool loop = false; // focusing: frames until interrupted, each over one file
    uint32_t exposureMs = 1000;
    std::optional<Region> region; // empty: the whole CCD
    uint16_t serialBin = 1;
    uint16_t parallelBin = 1;
    bool gated = false;
    std::optional<int32_t> clearMode;
    std::optional<int32_t> shutterMode;
    FrameType type = FrameType::Light;
    ObservingInfo observing;
    // --pixel-size: a size to remember for the camera's CCD, or "none" to forget it.
    std::optional<std::optional<PixelSize>> pixelSize;
    std::string outputDir = "frames";
    std::string nameTemplate; // empty: DefaultNameTemplate or, in the loop, LoopNameTemplate
    bool preview = false;
    bool quiet = false;
    bool listParams = false;
    bool listKeywords = false;
    uint32_t waitLimitMs = 120000; // beyond the exposure, for a frame to arrive
    bool help = false;
};

inline constexpr const char *DefaultNameTemplate =
    "{object}_{type}_{exposure}_{binning}_{utc}_{seq}";
inline constexpr const char *LoopNameTemplate = "focus";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError with a message that names the offending option.
CaptureOptions ParseCommandLine(const std::vector<std::string> &arguments);
std::string UsageText();
const char *FrameTypeName(FrameType type); // "light", "dark", "bias", "flat"
const char *ImageTypeName(FrameType type); // "Light Frame", "Dark Frame" ... (IMAGETYP)

} // namespace capture
