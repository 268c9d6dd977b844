// Exposure times: the observer's text read as seconds or with units, checked against the times
// the camera can time.
#include "Exposure.h"

#include "BrantisConfigExceptions.h"
#include "UnitUtils.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace capture {

uint32_t ExposureStepMs(uint32_t ms) {
    uint32_t step = 1;
    for (uint32_t count = ms; count >= 65536u; count >>= 1)
        step <<= 1;
    return step;
}

namespace {
std::string MillisecondsText(uint64_t ms) {
    char text[40];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(ms / 1000));
    else
        std::snprintf(text, sizeof text, "%llu.%03llu s",
                      static_cast<unsigned long long>(ms / 1000),
                      static_cast<unsigned long long>(ms % 1000));
    std::string result = text;
    // "1.500 s" reads better as "1.5 s".
    if (result.find('.') != std::string::npos) {
        const size_t unit = result.find(' ');
        size_t end = unit;
        while (result[end - 1] == '0')
            --end;
        result.erase(end, unit - end);
    }
    return result;
}
} // namespace

uint32_t ParseExposure(const std::string &text) {
    // Command lines are written with a decimal point, whatever the user's locale.
    SetDecimalSeparator('.');
    if (const size_t first = text.find_first_not_of(" \t");
        first != std::string::npos && text[first] == '-')
        throw std::invalid_argument("an exposure time cannot be negative ('" + text + "')");
    int64_t microseconds = 0;
    try {
        TTimeUnits units = 0;
        microseconds = ParseDuration(text, units);
        if (units & UnitSet(tuNone)) {
            if (units != UnitSet(tuNone)) {
                throw std::invalid_argument("'" + text +
                                            "' mixes numbers with and without units; give every "
                                            "number its unit (\"1 min 30 s\")");
            }
            // A bare number is seconds, as in every astronomy program.
            microseconds = StrToDuration(text + " s");
        }
    } catch (const EAbort &) {
        throw std::invalid_argument("'" + text +
                                    "' is not a duration (try 30 for 30 seconds, \"1.5 s\", "
                                    "\"200 ms\" or \"2 min\")");
    } catch (const EConvertError &) {
        throw std::invalid_argument("'" + text + "' is not a duration (try 30 for 30 seconds)");
    }
    if (microseconds % 1000 != 0) {
        throw std::invalid_argument("the camera times exposures in whole milliseconds; '" + text +
                                    "' is " + std::to_string(microseconds) + " us");
    }
    const uint64_t ms = static_cast<uint64_t>(microseconds / 1000);
    if (ms > LongestExposureMs) {
        throw std::invalid_argument("'" + text + "' is longer than the camera can time (at most " +
                                    DurationText(LongestExposureMs / 1000.0) + ")");
    }
    const uint32_t step = ExposureStepMs(static_cast<uint32_t>(ms));
    if (ms % step != 0) {
        const uint64_t below = ms - ms % step;
        throw std::invalid_argument("the camera times exposures of " +
                                    MillisecondsText(32768ull * step) + " and longer in steps of " +
                                    std::to_string(step) + " ms, so " + MillisecondsText(ms) +
                                    " cannot be timed; use " + MillisecondsText(below) + " or " +
                                    MillisecondsText(below + step));
    }
    return static_cast<uint32_t>(ms);
}

std::string DurationText(double seconds) {
    char text[64];
    if (seconds < 60) {
        // Whole milliseconds at most, without trailing zeros.
        std::snprintf(text, sizeof text, "%.3f", seconds);
        std::string s = text;
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
        return s + " s";
    }
    const auto total = static_cast<uint64_t>(std::llround(seconds));
    const uint64_t hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
    if (hours > 0)
        std::snprintf(text, sizeof text, "%llu h %llu min", static_cast<unsigned long long>(hours),
                      static_cast<unsigned long long>(minutes));
    else
        std::snprintf(text, sizeof text, "%llu min %llu s",
                      static_cast<unsigned long long>(minutes),
                      static_cast<unsigned long long>(rest));
    return text;
}

} // namespace capture
