// Parsing the capture tool's command line.
#include "CaptureOptions.h"

#include "Exposure.h"
#include "FileNaming.h"
#include "SkyCoordinates.h"

#include <charconv>
#include <set>

namespace capture {

namespace {

// Reads one whole number for `option` and reports a bad one as a UsageError that quotes the text.
// T only sets the result's type and must have limits that fit in an int64_t, since parsing and the
// range check both run in 64 bits.
template <typename T>
T ParseNumber(const std::string &option, const std::string &text, T minimum, T maximum) {
    int64_t value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it can't use, so `ptr != end` is what refuses
    // "12abc". The range is checked before the cast below: 70000 cast straight to uint16_t would
    // wrap to 4464 and pass as a valid column.
    if (text.empty() || error != std::errc() || ptr != end || value < int64_t(minimum) ||
        value > int64_t(maximum)) {
        throw UsageError(option + " expects a whole number from " + std::to_string(minimum) +
                         " to " + std::to_string(maximum) + ", not '" + text + "'");
    }
    return static_cast<T>(value);
}

// from_chars reads a decimal point whatever the locale is, and takes exponents too, so "1e3" is
// 1000.
double ParseMillimetres(const std::string &option, const std::string &text) {
    double value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars also accepts "nan" and "inf". The comparisons are negated because each comparison
    // with NaN is false, so `!(value > 0)` refuses it where `value <= 0` would let it through;
    // infinity fails the upper limit.
    if (text.empty() || error != std::errc() || ptr != end || !(value > 0) || !(value < 1e6))
        throw UsageError(option + " expects millimetres, as 1000 or 203.2, not '" + text + "'");
    return value;
}

// "SX:EX,SY:EY", unbinned and inclusive.
Region ParseRegion(const std::string &text) {
    // For "0:99,0:49" the comma is at 4 and the colons at 1 and 6, which cuts the text into "0",
    // "99", "0" and "49". The second colon is searched for from the comma on, so it can't be the
    // first one again.
    const auto comma = text.find(',');
    const auto colon1 = text.find(':');
    const auto colon2 = text.find(':', comma == std::string::npos ? 0 : comma);
    if (comma == std::string::npos || colon1 == std::string::npos || colon1 > comma ||
        colon2 == std::string::npos) {
        throw UsageError("--region expects FIRSTCOL:LASTCOL,FIRSTROW:LASTROW, not '" + text + "'");
    }
    // Cuts out [from, to) and leaves the rest to ParseNumber, which also catches what the search
    // above misses: in "1:2:3,4:5" the second part is "2:3" and is refused as a number.
    const auto part = [&](size_t from, size_t to) {
        return ParseNumber<uint16_t>("--region", text.substr(from, to - from), 0, 65535);
    };
    // The order must match Region's fields: first and last column, then first and last row. Braces
    // evaluate from left to right, so the leftmost bad number is the one reported.
    Region region{part(0, colon1), part(colon1 + 1, comma), part(comma + 1, colon2),
                  part(colon2 + 1, text.size())};
    // Both ends are inclusive, so equal ends are a region one column or one row wide. Nothing here
    // compares the region with the CCD's size.
    if (region.serialEnd < region.serialStart || region.parallelEnd < region.parallelStart) {
        throw UsageError("--region: the last column and row must not come before the first");
    }
    return region;
}

// One number bins both directions alike; "2x4" bins 2 columns and 4 rows. `options` is written
// directly, so a later --bin replaces both values of an earlier one.
void ParseBinning(const std::string &text, CaptureOptions &options) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) {
        options.serialBin = options.parallelBin = ParseNumber<uint16_t>("--bin", text, 1, 65535);
    } else {
        // Splits at the first x only. "2x" leaves an empty second part and "2x3x4" leaves "3x4",
        // and ParseNumber refuses both.
        options.serialBin = ParseNumber<uint16_t>("--bin", text.substr(0, x), 1, 65535);
        options.parallelBin = ParseNumber<uint16_t>("--bin", text.substr(x + 1), 1, 65535);
    }
}

// Compares without regard to case, for ASCII letters only, so the result does not depend on the
// locale.
FrameType ParseFrameType(const std::string &text) {
    std::string lower = text;
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // FrameTypeName holds the accepted spellings. A new frame type has to be added to this list as
    // well as to that switch, or it can't be chosen on the command line.
    for (FrameType type : {FrameType::Light, FrameType::Dark, FrameType::Bias, FrameType::Flat}) {
        if (lower == FrameTypeName(type))
            return type;
    }
    throw UsageError("--type expects light, dark, bias or flat, not '" + text + "'");
}

// A text for the header: whole, printable ASCII.
std::string HeaderText(const std::string &option, const std::string &text) {
    // CheckTextValue doesn't know which option the text came from, so its message gets the
    // option's name in front here. The text itself is returned unchanged.
    try {
        CheckTextValue(text);
    } catch (const std::invalid_argument &error) {
        throw UsageError(option + ": " + error.what());
    }
    return text;
}

// Runs a parser that reports bad text as std::invalid_argument and turns that into a UsageError
// with the option's name in front. The result has whatever type `parse` returns; other exceptions
// pass through.
template <typename Parse>
auto Checked(const std::string &option, const std::string &text, Parse parse) {
    try {
        return parse(text);
    } catch (const std::invalid_argument &error) {
        throw UsageError(option + ": " + error.what());
    }
}

} // namespace

// ParseFrameType matches against these names, so changing one changes what --type accepts. Light
// is the default branch: a new type without a case of its own would be named "light".
const char *FrameTypeName(FrameType type) {
    switch (type) {
    case FrameType::Dark:
        return "dark";
    case FrameType::Bias:
        return "bias";
    case FrameType::Flat:
        return "flat";
    default:
        return "light";
    }
}

// As in FrameTypeName, a type without a case here comes out as a light frame.
const char *ImageTypeName(FrameType type) {
    switch (type) {
    case FrameType::Dark:
        return "Dark Frame";
    case FrameType::Bias:
        return "Bias Frame";
    case FrameType::Flat:
        return "Flat Frame";
    default:
        return "Light Frame";
    }
}

// Works in two passes: the loop reads each option by itself, then the checks after it compare
// options with each other. A rule that involves two options belongs after the loop, because they
// may come in either order. When an option is repeated the last value wins, except for --header,
// which refuses a repeated keyword.
CaptureOptions ParseCommandLine(const std::vector<std::string> &arguments) {
    CaptureOptions options;
    // These record that an option was typed, which its value can't show: "--frames 1" leaves the
    // same value as no --frames at all.
    bool exposureGiven = false, framesGiven = false, nameGiven = false;
    std::set<std::string> extraKeywords;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only long options take "--name=value"; "-n=5" stays whole and ends as an unknown option.
        // The split is at the first '=', so "--header=KEY=text" keeps "KEY=text" as its value.
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        // Returns the text after '=' or else takes the next argument and moves `i` past it. Call
        // it once per option at most: a second call would swallow the argument after that. The
        // next argument is taken even when it begins with a dash, which lets "--dec -05:23:28"
        // work.
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                throw UsageError(name + " needs a value");
            return arguments[++i];
        };
        ObservingInfo &o = options.observing;
        if (name == "-h" || name == "--help")
            options.help = true;
        else if (name == "-q" || name == "--quiet")
            options.quiet = true;
        else if (name == "--list-params")
            options.listParams = true;
        else if (name == "--list-keywords")
            options.listKeywords = true;
        else if (name == "--preview")
            options.preview = true;
        else if (name == "--loop")
            options.loop = true;
        else if (name == "--gated")
            options.gated = true;
        else if (name == "--driver")
            options.driverPath = value();
        else if (name == "-n" || name == "--frames") {
            options.frames = ParseNumber<uint32_t>("--frames", value(), 1, 65535);
            framesGiven = true;
        } else if (name == "-e" || name == "--exposure") {
            // ParseExposure throws std::invalid_argument, so it goes through Checked to get the
            // option's name into the message.
            options.exposureMs = Checked("--exposure", value(), ParseExposure);
            exposureGiven = true;
        } else if (name == "--region")
            options.region = ParseRegion(value());
        else if (name == "--bin")
            ParseBinning(value(), options);
        else if (name == "--mode") {
            // Kept in a variable because it is used several times and value() must not be called
            // again.
            const std::string mode = value();
            if (mode != "timed" && mode != "gated")
                throw UsageError("--mode expects timed or gated, not '" + mode + "'");
            // Assigns either way, so "--gated --mode timed" ends up timed.
            options.gated = mode == "gated";
        } else if (name == "--clear-mode")
            options.clearMode = ParseNumber<int32_t>(name, value(), 0, 5);
        else if (name == "--shutter-mode")
            options.shutterMode = ParseNumber<int32_t>(name, value(), 0, 4);
        else if (name == "--type")
            options.type = ParseFrameType(value());
        else if (name == "--object")
            o.object = HeaderText("--object", value());
        else if (name == "--telescope")
            o.telescope = HeaderText(name, value());
        else if (name == "--observer")
            o.observer = HeaderText(name, value());
        else if (name == "--filter")
            o.filter = HeaderText(name, value());
        else if (name == "--focal-length")
            o.focalLengthMm = ParseMillimetres(name, value());
        else if (name == "--aperture")
            o.apertureMm = ParseMillimetres(name, value());
        else if (name == "--ra")
            o.objectRa = Checked(name, value(), ParseRightAscension);
        else if (name == "--dec")
            o.objectDec = Checked(name, value(), ParseDeclination);
        else if (name == "--header") {
            HeaderCard card = Checked(name, value(), ParseHeaderOption);
            // COMMENT and HISTORY may repeat, so they are let through before the set is asked. For
            // other keywords insert().second is false when the keyword is already there.
            if (card.keyword != "COMMENT" && card.keyword != "HISTORY" &&
                !extraKeywords.insert(card.keyword).second)
                throw UsageError("--header: " + card.keyword + " is given twice");
            // Cards keep the order of the command line.
            o.extraCards.push_back(std::move(card));
        } else if (name == "--pixel-size") {
            // The result has three states: the outer optional is empty without the option, holds
            // an empty one for "none", and holds a size otherwise. The typed empty optional
            // matters: assigning std::nullopt would empty the outer one, and "none" would look
            // like no option at all.
            const std::string size = value();
            options.pixelSize =
                size == "none" ? std::optional<PixelSize>() : Checked(name, size, ParsePixelSize);
        } else if (name == "-o" || name == "--output")
            options.outputDir = value();
        else if (name == "--name") {
            options.nameTemplate = value();
            nameGiven = true;
        } else if (name == "--wait-limit")
            options.waitLimitMs =
                static_cast<uint32_t>(ParseNumber<uint32_t>(name, value(), 1, 86400) * 1000u);
        else
            throw UsageError("unknown option '" + arg + "'");
    }
    // The default exposure is 1000 ms, so a bias frame has to be set to 0 here. Only a time that
    // was typed and isn't 0 is a contradiction.
    if (options.type == FrameType::Bias) {
        if (exposureGiven && options.exposureMs != 0)
            throw UsageError("a bias frame has no exposure time; leave out --exposure");
        options.exposureMs = 0;
    }
    const bool shutterClosedType =
        options.type == FrameType::Dark || options.type == FrameType::Bias;
    // An explicit mode 0 agrees with a closed shutter and is let through.
    if (shutterClosedType && options.shutterMode && *options.shutterMode != 0)
        throw UsageError("dark and bias frames keep the shutter closed; leave out --shutter-mode");
    if (options.gated && shutterClosedType)
        throw UsageError("gated exposures always open the shutter: use --type light or flat");
    // The default is "object", so this is reached only when an empty name was typed.
    if (options.observing.object.empty())
        throw UsageError("--object must not be empty");
    // Refuses --frames with any count, even the default of 1.
    if (options.loop && framesGiven)
        throw UsageError("--loop takes frames until it is interrupted; leave out --frames");
    // Chosen after the loop since --loop may follow --name. Testing nameGiven and not an empty
    // template means that an empty --name reaches the check below and is not quietly replaced by a
    // default.
    if (!nameGiven)
        options.nameTemplate = options.loop ? LoopNameTemplate : DefaultNameTemplate;
    // Needs the final template and the final filter: the second argument tells the check whether a
    // filter was given.
    try {
        CheckNameTemplate(options.nameTemplate, !options.observing.filter.empty());
    } catch (const std::invalid_argument &error) {
        throw UsageError(std::string("--name: ") + error.what());
    }
    // Either field would give each frame a name of its own, so "focus_{seq}" would fill the folder
    // and not rewrite one file.
    if (options.loop && (options.nameTemplate.find("{seq}") != std::string::npos ||
                         options.nameTemplate.find("{utc}") != std::string::npos))
        throw UsageError("--loop writes every frame over one file; leave {seq} and {utc} out of "
                         "--name");
    return options;
}

// The defaults and ranges in this text are written by hand. Change them together with
// CaptureOptions and ParseCommandLine: "default 1 s" is exposureMs = 1000 and "default 120" is
// waitLimitMs = 120000.
std::string UsageText() {
    std::string fields;
    // The field list comes from NameTemplateFields, so the help follows a new template field
    // without an edit here.
    for (const std::string &field : NameTemplateFields())
        fields += " " + field;
    // A raw string ends at the first closing parenthesis directly followed by a double quote, so
    // the help text must not contain that pair. It is closed on purpose once, to insert the
    // fields.
    return R"(Usage: brantis-capture [options]

Takes a sequence of frames with the Brantis camera and writes one FITS file per frame.

Frames
  -n, --frames N         frames in the sequence (default 1)
  -e, --exposure TIME    exposure time: a number is seconds (30, 0.5); units work too
                         ("1.5 s", "200 ms", "2 min"); default 1 s
      --type TYPE        light (default), dark (shutter closed), bias (no exposure) or flat
      --mode MODE        timed (default) or gated
      --region C0:C1,R0:R1   first and last column and row, unbinned (default: whole CCD)
      --bin S[xP]        binning, serial x parallel (default 1)
      --clear-mode N     clear mode 0..5 (3, 4 and 5 also clear after each frame)
      --shutter-mode N   shutter mode 0..4 (0 keeps the shutter closed)
      --loop             focusing: short frames one after the other, each written over the
                         same file ("focus.fits"), until Ctrl-C

Files
  -o, --output DIR       output folder (default ./frames), made when missing
      --name TEMPLATE    file name without ".fits"; fields
                        )" +
           fields + R"(
                         (default "{object}_{type}_{exposure}_{binning}_{utc}_{seq}");
                         {seq} continues after the highest number already in the folder
      --preview          also write a PNG preview with an automatic stretch

Header
      --object NAME      object name for the file name and OBJECT (default "object")
      --ra RA            right ascension, hours ("5 35 17.3", "05:35:17.3") -> OBJCTRA
      --dec DEC          declination, degrees ("-5 23 28", "-05:23:28") -> OBJCTDEC
      --telescope TEXT   TELESCOP
      --observer TEXT    OBSERVER
      --filter TEXT      FILTER
      --focal-length MM  FOCALLEN, millimetres
      --aperture MM      APTDIA, aperture diameter in millimetres
      --pixel-size UM[xUM]  the CCD's pixel size in micrometres for XPIXSZ and YPIXSZ;
                         remembered for the CCD in the settings file; "none" forgets it
      --header KEY=VALUE another keyword (repeatable): T or F, a number, 'text' or text;
                         COMMENT=text and HISTORY=text add commentary
      --list-keywords    print the keywords the tool writes and exit

Camera
      --list-params      print every camera parameter and exit
      --driver PATH      driver library to load (default: the simulator variant)
      --wait-limit S     seconds to wait for a frame beyond its exposure (default 120)
  -q, --quiet            no progress; only errors and the files written
  -h, --help             this text

Settings file: $XDG_CONFIG_HOME/brantis/capture.conf (else ~/.config/brantis/capture.conf).

Exit status: 0 when every frame was written, 1 on a camera or file error, 2 on a usage
error, 128 + the signal when interrupted (130 for Ctrl-C; 0 in the --loop). Ctrl-C, SIGTERM
and SIGHUP abort the exposure or readout at once and close the shutter; the frame in progress
is not kept, every finished frame is.

The simulated camera (the default driver) reads these environment variables:
  BRANTIS_SIM_SCENE               sky (default), flat or ramp
  BRANTIS_SIM_SEED                seed of the scene's stars, optics and noise (default 1)
  BRANTIS_SIM_LIMITING_MAGNITUDE  faintest stars in the field, 0..25 (default 20)
  BRANTIS_SIM_SEEING              star image FWHM, arcseconds, 0.2..30 (default 3)
  BRANTIS_SIM_SKY_BRIGHTNESS      magnitudes per square arcsecond, 10..25 (default 20)
  BRANTIS_SIM_STAR_DENSITY        stars per square degree brighter than magnitude 12,
                                  0..10000 (default 60)
  BRANTIS_SIM_FOCAL_LENGTH        the telescope's, millimetres, 10..100000 (default 1000)
  BRANTIS_SIM_PIXEL_SIZE          the CCD's pixel pitch, micrometres, 1..100 (default 6.8)
  BRANTIS_SIM_ZERO_POINT          magnitude giving 1 e-/s, 10..30 (default 21)
  BRANTIS_SIM_ANTIBLOOMING        1: the CCD drains excess charge; 0: it blooms (default)
  BRANTIS_SIM_TIME_FACTOR         simulated seconds per second (default 1); 0 runs free of
                                  the clock, so exposures pass at once
  BRANTIS_SIM_FIFO_OVERFLOW       1: a PC that reads too late loses pixels (default); 0: the
                                  readout waits for the PC
  BRANTIS_SIM_STATE               the simulated card's state file
  BRANTIS_SIM_FAULT               faults to show: no-card, dsp-stall-after=N, short-frame=N
docs/simulator.md describes them.
)";
}

} // namespace capture
