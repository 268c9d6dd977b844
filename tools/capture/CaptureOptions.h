// The capture tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace capture {

enum class FrameType { Light, Dark, Bias };

struct Region {
    uint16_t serialStart, serialEnd, parallelStart, parallelEnd; // unbinned, inclusive
};

struct CaptureOptions {
    std::string driverPath; // empty: the simulator variant next to the tool
    uint32_t frames = 1;
    uint32_t exposureMs = 1000;
    std::optional<Region> region; // empty: the whole CCD
    uint16_t serialBin = 1;
    uint16_t parallelBin = 1;
    bool gated = false;
    std::optional<int32_t> clearMode;
    std::optional<int32_t> shutterMode;
    FrameType type = FrameType::Light;
    std::string object = "object";
    std::string outputDir = "frames";
    std::string nameTemplate = "{object}_{type}_{exposure}_{binning}_{utc}_{seq}";
    bool preview = false;
    bool quiet = false;
    bool listParams = false;
    uint32_t waitLimitMs = 120000; // beyond the exposure, for a frame to arrive
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError with a message that names the offending option.
CaptureOptions ParseCommandLine(const std::vector<std::string> &arguments);
const char *UsageText();
const char *FrameTypeName(FrameType type); // "light", "dark", "bias"

} // namespace capture
