// Durations as text with units ("42 us", "1.5 ms", "1 hr 30 min"), held as a signed 64-bit
// count of microseconds.
#pragma once

#include <cstdint>
#include <string>

enum TTimeUnit : uint8_t {
    tuNone = 0, // a number without a unit, read as milliseconds
    tuMicroseconds = 1,
    tuMilliseconds = 2,
    tuSeconds = 3,
    tuMinutes = 4,
    tuHours = 5,
    tuDays = 6,
};

// Bit n stands for the unit with ordinal n.
using TTimeUnits = uint8_t;
constexpr TTimeUnits UnitSet(TTimeUnit unit) {
    return static_cast<TTimeUnits>(1u << unit);
}

// Raises EAbort for a text it cannot read, EConvertError
// ("'%s' is not a valid floating point value") for a malformed number.
int64_t ParseDuration(const std::string &text, TTimeUnits &unitsMet);
int64_t StrToDuration(const std::string &text);
std::string FormatDuration(TTimeUnits units, int64_t microseconds);

// A duration of 0 or more microseconds as whole milliseconds, to the nearest one (halves up):
// 1.5 ms is 2 ms.
int64_t NearestMilliseconds(int64_t microseconds);

// The decimal separator of the user's locale, read once at first use; tests may set it.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
