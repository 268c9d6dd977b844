// Exposure times: the observer's text read as seconds or with units, checked against the times
// the camera can time.
#include "Exposure.h"

#include "BrantisConfigExceptions.h"
#include "UnitUtils.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace capture {

// Finds the smallest power of two that brings the count of steps below 65536, that is, into 16
// bits. Up to 65535 ms the step is 1; 100000 ms halves once to 50000, step 2; 200000 ms halves
// twice, step 4.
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
        // Stops at the last digit that isn't 0. There is one after the point, since whole seconds
        // took the other branch, so "1." can't result.
        while (result[end - 1] == '0')
            --end;
        result.erase(end, unit - end);
    }
    return result;
}
} // namespace

namespace {

// The duration's exact microseconds. ParseDuration reads through binary floating point and
// cuts toward zero, so "0.001 s" would come out as 999 us; here each number's decimal digits
// are multiplied by its unit's factor (which ParseDuration gives exactly for "1 unit") in
// integers. Empty when the text has a form this does not read (an exponent), so the caller
// keeps ParseDuration's value.
std::optional<int64_t> ExactMicroseconds(const std::string &text, bool bareIsSeconds) {
    // Each turn of the loop reads one number with its unit and adds it: "1 min 30 s" gives
    // 60000000 + 30000000. The result is empty when the caller should keep its own value, and -1
    // when the time is no whole number of microseconds.
    int64_t total = 0;
    size_t i = 0;
    const auto blank = [&] { return i < text.size() && (text[i] == ' ' || text[i] == '\t'); };
    while (blank())
        ++i;
    while (i < text.size()) {
        std::string whole, fraction;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            whole += text[i++];
        if (i < text.size() && text[i] == '.') {
            for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9';)
                fraction += text[i++];
        }
        if (whole.empty() && fraction.empty())
            return std::nullopt;
        std::string word;
        // The unit is everything up to the next digit or point, blanks included, which the two
        // loops below trim off.
        while (i < text.size() && !((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
            word += text[i++];
        while (!word.empty() && (word.back() == ' ' || word.back() == '\t'))
            word.pop_back();
        while (!word.empty() && (word.front() == ' ' || word.front() == '\t'))
            word.erase(0, 1);
        if (word.find_first_of("eE+-") == 0)
            return std::nullopt; // an exponent or a sign
        // A number without a unit counts as seconds or as milliseconds, as the caller says.
        const int64_t factor =
            word.empty() ? (bareIsSeconds ? 1000000 : 1000) : StrToDuration("1 " + word);
        // Trailing zeros go first, so that "1.5000000000" isn't turned away by the length limit
        // below. The limits keep std::stoll and the products of the fraction within 64 bits.
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (whole.size() > 12 || fraction.size() > 9)
            return std::nullopt;
        // Ten to the number of decimals: "001" reads as 1 with scale 1000, so leading zeros still
        // count.
        int64_t scale = 1;
        for (size_t k = 0; k < fraction.size(); ++k)
            scale *= 10;
        const int64_t wholeValue = whole.empty() ? 0 : std::stoll(whole);
        const int64_t fractionValue = fraction.empty() ? 0 : std::stoll(fraction);
        // Tested by division, as the product itself could overflow.
        if (wholeValue > INT64_MAX / factor / 2)
            return std::nullopt;
        // The multiple of `scale` inside `factor` always divides evenly, so the remainder decides.
        // For "0.0000005 s" that is 5 * 1000000 against a scale of 10000000: half a microsecond,
        // refused.
        if ((fractionValue * (factor % scale)) % scale != 0)
            return -1; // not a whole microsecond: refused as such
        total += wholeValue * factor + fractionValue * (factor / scale) +
                 fractionValue * (factor % scale) / scale;
    }
    return total;
}

} // namespace

// ParseDuration decides whether the text is a duration and which units it has; ExactMicroseconds
// then corrects the value. Bad text is reported as std::invalid_argument.
uint32_t ParseExposure(const std::string &text) {
    // Command lines are written with a decimal point, whatever the user's locale.
    SetDecimalSeparator('.');
    if (const size_t first = text.find_first_not_of(" \t");
        first != std::string::npos && text[first] == '-')
        throw std::invalid_argument("an exposure time cannot be negative ('" + text + "')");
    int64_t microseconds = 0;
    bool bare = false;
    try {
        TTimeUnits units = 0;
        microseconds = ParseDuration(text, units);
        // tuNone marks a number without a unit. Alone it means seconds, so "30" is read again as
        // "30 s"; together with other units it is ambiguous and refused.
        if (units & UnitSet(tuNone)) {
            if (units != UnitSet(tuNone)) {
                throw std::invalid_argument("'" + text +
                                            "' mixes numbers with and without units; give every "
                                            "number its unit (\"1 min 30 s\")");
            }
            // A bare number is seconds, as in every astronomy program.
            bare = true;
            microseconds = StrToDuration(text + " s");
        }
    } catch (const EAbort &) {
        throw std::invalid_argument("'" + text +
                                    "' is not a duration (try 30 for 30 seconds, \"1.5 s\", "
                                    "\"200 ms\" or \"2 min\")");
    } catch (const EConvertError &) {
        throw std::invalid_argument("'" + text + "' is not a duration (try 30 for 30 seconds)");
    }
    if (const std::optional<int64_t> exact = ExactMicroseconds(text, bare)) {
        if (*exact < 0)
            throw std::invalid_argument("the camera times exposures in whole milliseconds; '" +
                                        text + "' is not a whole number of them");
        microseconds = *exact;
    }
    // "0.0015 s" is 1500 us and leaves 500, so it is refused, not rounded.
    if (microseconds % 1000 != 0) {
        throw std::invalid_argument("the camera times exposures in whole milliseconds; '" + text +
                                    "' is not a whole number of them");
    }
    const uint64_t ms = static_cast<uint64_t>(microseconds / 1000);
    // Compared in 64 bits, before the cast to uint32_t below could cut a huge time down to a valid
    // one.
    if (ms > LongestExposureMs) {
        throw std::invalid_argument("'" + text + "' is longer than the camera can time (at most " +
                                    DurationText(LongestExposureMs / 1000.0) + ")");
    }
    const uint32_t step = ExposureStepMs(static_cast<uint32_t>(ms));
    if (ms % step != 0) {
        // 100001 ms has step 2, so the message offers 100000 and 100002 ms. Times with this step
        // begin at 32768 * step, here 65.536 s; a step of 1 never gets here.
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
        // The text always has a point, which stops the loop: "30.000" becomes "30." and then "30",
        // not "3".
        std::string s = text;
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
        return s + " s";
    }
    // Rounded before it is split, so 119.6 gives "2 min 0 s" and not "1 min 60 s".
    const auto total = static_cast<uint64_t>(std::llround(seconds));
    const uint64_t hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
    // From an hour on the seconds are dropped: 3725 s reads "1 h 2 min".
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
