// The tool's settings file: "key = value" lines, comments with '#'; lines it does not know are
// kept as they are.
#include "Settings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace capture {

namespace {

// Holds the settings file as a list of its lines and interprets them only when asked. The
// constructor reads the lines and notes bad pixel sizes, PixelSizeOf searches them, SetPixelSize
// edits them in memory, and only Save changes the file. Because whole lines are kept, comments and
// unknown keys survive a round trip.
constexpr const char *PixelSizeKey = "pixel-size"; // "pixel-size[KAF 1400] = 6.8x6.8"

// Dropping '\r' as well lets files with Windows line ends parse.
std::string Trim(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string KeyOf(const std::string &ccdName) {
    return std::string(PixelSizeKey) + "[" + ccdName + "]";
}

// The key of a "key = value" line (up to its last '='), or empty for comments and blanks.
std::string LineKey(const std::string &line, std::string *value = nullptr) {
    // '#' starts a comment only at the head of a line; after a value it would count as part of the
    // value.
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#')
        return "";
    // Splitting at the last '=' allows one inside a CCD name: "pixel-size[A=B] = 6.8" has the key
    // "pixel-size[A=B]".
    const size_t equals = trimmed.rfind('=');
    if (equals == std::string::npos)
        return "";
    if (value)
        *value = Trim(trimmed.substr(equals + 1));
    return Trim(trimmed.substr(0, equals));
}

double ParseMicrometres(const std::string &text, const std::string &whole) {
    double value = 0;
    const std::string t = Trim(text);
    // The number must use up the whole text, so "6.8um" is refused. The negated comparisons also
    // refuse "nan", which from_chars accepts and for which every comparison is false.
    auto [ptr, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || error != std::errc() || ptr != t.data() + t.size() || !(value >= 0.1) ||
        !(value <= 1000)) {
        throw std::invalid_argument("'" + whole +
                                    "' is no pixel size: give micrometres from 0.1 to 1000, "
                                    "as 6.8 or 9x6.8 (width x height)");
    }
    return value;
}

} // namespace

// Only the first x splits: "9x6.8" gives 9 wide and 6.8 high, while "9x" and "9x6x8" throw because
// the second part is no number.
PixelSize ParsePixelSize(const std::string &text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        const double side = ParseMicrometres(text, text);
        return {side, side};
    }
    return {ParseMicrometres(text.substr(0, x), text), ParseMicrometres(text.substr(x + 1), text)};
}

// Written in the form ParsePixelSize reads; %g keeps six significant digits, so 6.1234567 is
// stored as 6.12346.
std::string PixelSizeText(const PixelSize &size) {
    char text[64];
    std::snprintf(text, sizeof text, "%gx%g", size.widthUm, size.heightUm);
    return text;
}

// Relative values of either variable are passed over, and the user database is the last resort. An
// empty result means no home was found: the constructor then reads nothing and Save throws.
std::string Settings::DefaultPath() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/brantis/capture.conf";
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd *user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr)
        return "";
    return std::string(home) + "/.config/brantis/capture.conf";
}

Settings::Settings(std::string path) : path_(std::move(path)) {
    if (path_.empty())
        return;
    // A file that cannot be opened yields no lines and no problem, so a first run starts with
    // empty settings.
    std::ifstream in(path_);
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        ++number;
        lines_.push_back(line);
        std::string value;
        const std::string key = LineKey(line, &value);
        // rfind from position 0 tests for a prefix. A bad value is only noted in problems_; its
        // line stays in lines_.
        if (key.rfind(PixelSizeKey, 0) != 0)
            continue;
        try {
            ParsePixelSize(value);
        } catch (const std::invalid_argument &error) {
            problems_.push_back(path_ + ", line " + std::to_string(number) + ": " + error.what());
        }
    }
}

// The first line with the CCD's key decides, even when its value is bad; a later duplicate is not
// consulted.
std::optional<PixelSize> Settings::PixelSizeOf(const std::string &ccdName) const {
    const std::string wanted = KeyOf(ccdName);
    for (const std::string &line : lines_) {
        std::string value;
        if (LineKey(line, &value) != wanted)
            continue;
        try {
            return ParsePixelSize(value);
        } catch (const std::invalid_argument &) {
            return std::nullopt; // named in Problems()
        }
    }
    return std::nullopt;
}

void Settings::SetPixelSize(const std::string &ccdName, const std::optional<PixelSize> &size) {
    const std::string key = KeyOf(ccdName);
    std::vector<std::string> kept;
    for (const std::string &line : lines_) {
        // Removes every line with this key, duplicates included. Comments and blanks have an empty
        // key, which never equals one from KeyOf, so they stay.
        if (LineKey(line) != key)
            kept.push_back(line);
    }
    if (size) {
        // The heading is added only when no other line is left, as in a new file.
        if (kept.empty())
            kept.push_back("# brantis-capture settings: the pixel size of each CCD, micrometres "
                           "(--pixel-size)");
        kept.push_back(key + " = " + PixelSizeText(*size));
    }
    lines_ = std::move(kept);
}

void Settings::Save() const {
    namespace fs = std::filesystem;
    if (path_.empty())
        throw std::runtime_error("no home folder to keep the settings in");
    std::error_code error;
    fs::create_directories(fs::path(path_).parent_path(), error);
    if (error)
        throw std::runtime_error("cannot save " + path_ + ": " + error.message());
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the old settings in one step.
    const std::string temporary = path_ + ".new-" + std::to_string(::getpid());
    std::FILE *out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr)
        throw std::runtime_error("cannot save " + path_ + ": " + std::strerror(errno));
    for (const std::string &line : lines_)
        std::fprintf(out, "%s\n", line.c_str());
    // fflush has to come first, as fsync reaches only what has left the stdio buffer. errno is
    // saved at once because fclose may overwrite it.
    const bool written = std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    const int writeError = errno;
    // fclose stands first so that the stream is closed even after a failed write; the rename runs
    // only when both writing and closing succeeded, so a failure leaves the old file in place.
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        const int reason = written ? errno : writeError;
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot save " + path_ + ": " + std::strerror(reason));
    }
}

} // namespace capture
