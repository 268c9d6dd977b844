// Parsing the capture tool's command line.
#include "CaptureOptions.h"

#include "BrantisConfigExceptions.h"
#include "UnitUtils.h"

#include <charconv>
#include <limits>

namespace capture {

namespace {

template <typename T>
T ParseNumber(const std::string &option, const std::string &text, T minimum, T maximum) {
    int64_t value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end || value < int64_t(minimum) ||
        value > int64_t(maximum)) {
        throw UsageError(option + " expects a whole number from " + std::to_string(minimum) +
                         " to " + std::to_string(maximum) + ", not '" + text + "'");
    }
    return static_cast<T>(value);
}

uint32_t ParseExposure(const std::string &text) {
    int64_t microseconds = 0;
    try {
        microseconds = StrToDuration(text);
    } catch (const EAbort &) {
        throw UsageError("--exposure: '" + text +
                         "' is not a duration (try \"1.5 s\" or \"200 ms\")");
    } catch (const EConvertError &error) {
        throw UsageError(std::string("--exposure: ") + error.what());
    }
    if (microseconds % 1000 != 0) {
        throw UsageError("--exposure: the camera times exposures in whole milliseconds, not '" +
                         text + "'");
    }
    const int64_t milliseconds = microseconds / 1000;
    if (milliseconds >= (int64_t(1) << 31)) {
        throw UsageError("--exposure: '" + text + "' is longer than the camera can time");
    }
    return static_cast<uint32_t>(milliseconds);
}

// "SX:EX,SY:EY", unbinned and inclusive.
Region ParseRegion(const std::string &text) {
    const auto comma = text.find(',');
    const auto colon1 = text.find(':');
    const auto colon2 = text.find(':', comma == std::string::npos ? 0 : comma);
    if (comma == std::string::npos || colon1 == std::string::npos || colon1 > comma ||
        colon2 == std::string::npos) {
        throw UsageError("--region expects FIRSTCOL:LASTCOL,FIRSTROW:LASTROW, not '" + text + "'");
    }
    const auto part = [&](size_t from, size_t to) {
        return ParseNumber<uint16_t>("--region", text.substr(from, to - from), 0, 65535);
    };
    Region region{part(0, colon1), part(colon1 + 1, comma), part(comma + 1, colon2),
                  part(colon2 + 1, text.size())};
    if (region.serialEnd < region.serialStart || region.parallelEnd < region.parallelStart) {
        throw UsageError("--region: the last column and row must not come before the first");
    }
    return region;
}

void ParseBinning(const std::string &text, CaptureOptions &options) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) {
        options.serialBin = options.parallelBin = ParseNumber<uint16_t>("--bin", text, 1, 65535);
    } else {
        options.serialBin = ParseNumber<uint16_t>("--bin", text.substr(0, x), 1, 65535);
        options.parallelBin = ParseNumber<uint16_t>("--bin", text.substr(x + 1), 1, 65535);
    }
}

FrameType ParseFrameType(const std::string &text) {
    if (text == "light")
        return FrameType::Light;
    if (text == "dark")
        return FrameType::Dark;
    if (text == "bias")
        return FrameType::Bias;
    throw UsageError("--type expects light, dark or bias, not '" + text + "'");
}

} // namespace

const char *FrameTypeName(FrameType type) {
    switch (type) {
    case FrameType::Dark:
        return "dark";
    case FrameType::Bias:
        return "bias";
    default:
        return "light";
    }
}

CaptureOptions ParseCommandLine(const std::vector<std::string> &arguments) {
    CaptureOptions options;
    bool exposureGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                throw UsageError(name + " needs a value");
            return arguments[++i];
        };
        if (name == "-h" || name == "--help")
            options.help = true;
        else if (name == "-q" || name == "--quiet")
            options.quiet = true;
        else if (name == "--list-params")
            options.listParams = true;
        else if (name == "--preview")
            options.preview = true;
        else if (name == "--gated")
            options.gated = true;
        else if (name == "--driver")
            options.driverPath = value();
        else if (name == "-n" || name == "--frames")
            options.frames = ParseNumber<uint32_t>("--frames", value(), 1, 65535);
        else if (name == "-e" || name == "--exposure") {
            options.exposureMs = ParseExposure(value());
            exposureGiven = true;
        } else if (name == "--region")
            options.region = ParseRegion(value());
        else if (name == "--bin")
            ParseBinning(value(), options);
        else if (name == "--mode") {
            const std::string mode = value();
            if (mode != "timed" && mode != "gated")
                throw UsageError("--mode expects timed or gated, not '" + mode + "'");
            options.gated = mode == "gated";
        } else if (name == "--clear-mode")
            options.clearMode = ParseNumber<int32_t>(name, value(), 0, 5);
        else if (name == "--shutter-mode")
            options.shutterMode = ParseNumber<int32_t>(name, value(), 0, 4);
        else if (name == "--type")
            options.type = ParseFrameType(value());
        else if (name == "--object")
            options.object = value();
        else if (name == "-o" || name == "--output")
            options.outputDir = value();
        else if (name == "--name")
            options.nameTemplate = value();
        else if (name == "--wait-limit")
            options.waitLimitMs =
                static_cast<uint32_t>(ParseNumber<uint32_t>(name, value(), 1, 86400) * 1000u);
        else
            throw UsageError("unknown option '" + arg + "'");
    }
    if (options.type == FrameType::Bias) {
        if (exposureGiven && options.exposureMs != 0)
            throw UsageError("a bias frame has no exposure time; leave out --exposure");
        options.exposureMs = 0;
    }
    if (options.type != FrameType::Light && options.shutterMode && *options.shutterMode != 0)
        throw UsageError("dark and bias frames keep the shutter closed; leave out --shutter-mode");
    if (options.gated && options.type != FrameType::Light)
        throw UsageError("gated exposures always open the shutter: use --type light");
    if (options.object.empty())
        throw UsageError("--object must not be empty");
    if (options.nameTemplate.empty() || options.nameTemplate.find('/') != std::string::npos)
        throw UsageError("--name must be a file name without '/'");
    return options;
}

const char *UsageText() {
    return R"(Usage: brantis-capture [options]

Takes a sequence of frames with the Brantis camera and writes one FITS file per frame.

  -n, --frames N         frames in the sequence (default 1)
  -e, --exposure TIME    exposure time, e.g. "1.5 s", "200 ms", "2 min" (default 1 s)
      --type TYPE        light (default), dark (shutter closed) or bias (no exposure)
      --mode MODE        timed (default) or gated
      --region C0:C1,R0:R1   first and last column and row, unbinned (default: whole CCD)
      --bin S[xP]        binning, serial x parallel (default 1)
      --clear-mode N     clear mode 0..5 (3, 4 and 5 also clear after each frame)
      --shutter-mode N   shutter mode 0..4 (0 keeps the shutter closed)
      --object NAME      object name for the file name and the header (default "object")
  -o, --output DIR       output folder (default ./frames)
      --name TEMPLATE    file name without ".fits"; fields {object} {type} {exposure}
                         {binning} {utc} {seq} (default
                         "{object}_{type}_{exposure}_{binning}_{utc}_{seq}")
      --preview          also write a PNG preview with an automatic stretch
      --list-params      print every camera parameter and exit
      --driver PATH      driver library to load (default: the simulator variant)
      --wait-limit S     seconds to wait for a frame beyond its exposure (default 120)
  -q, --quiet            no progress line; only errors and the files written
  -h, --help             this text

Exit status: 0 when every frame was written, 1 on a camera or file error, 2 on a usage
error, 130 when interrupted (Ctrl-C aborts the sequence; no partial file is left).
)";
}

} // namespace capture
