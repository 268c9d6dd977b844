// Reading sexagesimal and decimal right ascensions and declinations.
#include "SkyCoordinates.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace capture {

namespace {

struct Angle {
    bool negative = false;
    double value = 0; // in the first component's unit (hours or degrees)
};

// One to three numbers, separated by blanks, ':' or the unit letters given; only the last may
// have a fraction, and the second and third are below 60.
Angle ParseSexagesimal(const std::string &text, const std::string &separators, const char *what) {
    const auto fail = [&](const std::string &why) -> Angle {
        throw std::invalid_argument("'" + text + "' is no " + what + " (" + why + ")");
    };
    Angle angle;
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return fail("it is empty");
    if (text[i] == '+' || text[i] == '-')
        angle.negative = text[i++] == '-';
    std::vector<std::string> parts;
    std::string current;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || c == '.') {
            current += c;
        } else if (c == ' ' || c == ':' || separators.find(c) != std::string::npos ||
                   static_cast<unsigned char>(c) >= 0x80) {
            // A UTF-8 degree sign is two bytes above 0x7F; they separate like 'd'.
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            return fail(std::string("'") + c + "' is not part of one");
        }
    }
    if (!current.empty())
        parts.push_back(current);
    if (parts.empty() || parts.size() > 3)
        return fail("give one to three numbers");
    double scale = 1;
    for (size_t n = 0; n < parts.size(); ++n) {
        double number = 0;
        const std::string &part = parts[n];
        auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (error != std::errc() || ptr != part.data() + part.size())
            return fail("'" + part + "' is not a number");
        if (n + 1 < parts.size() && part.find('.') != std::string::npos)
            return fail("only the last number may have a fraction");
        if (n > 0 && number >= 60)
            return fail("minutes and seconds are below 60");
        angle.value += number / scale;
        scale *= 60;
    }
    return angle;
}

// "DD MM SS.s" of a positive value, rounded to `decimals` places of the seconds.
std::string Sexagesimal(double value, int decimals) {
    const double unit = std::pow(10.0, decimals);
    const auto total = static_cast<long long>(std::llround(value * 3600.0 * unit));
    const long long wholeSeconds = total / static_cast<long long>(unit);
    const long long fraction = total % static_cast<long long>(unit);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld %02lld %02lld.%0*lld", wholeSeconds / 3600,
                  wholeSeconds / 60 % 60, wholeSeconds % 60, decimals, fraction);
    return text;
}

} // namespace

std::string ParseRightAscension(const std::string &text) {
    const Angle ra = ParseSexagesimal(text, "hms", "right ascension");
    if (ra.negative || ra.value >= 24)
        throw std::invalid_argument("'" + text + "': a right ascension runs from 0 to 24 hours");
    std::string result = Sexagesimal(ra.value, 2);
    if (result.rfind("24", 0) == 0) // 23 59 59.999 rounds up to the start of the circle
        result.replace(0, 2, "00");
    return result;
}

std::string ParseDeclination(const std::string &text) {
    const Angle dec = ParseSexagesimal(text, "dms'\"", "declination");
    if (dec.value > 90)
        throw std::invalid_argument("'" + text + "': a declination runs from -90 to +90 degrees");
    // Sign first, appended rather than prepended: GCC 12 at -O3 misreads an insert at the
    // front of a temporary as an overlapping copy (-Wrestrict).
    std::string result(1, dec.negative && dec.value > 0 ? '-' : '+');
    result += Sexagesimal(dec.value, 1);
    return result;
}

} // namespace capture
