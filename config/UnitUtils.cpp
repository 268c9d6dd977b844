// Durations as text: parsing texts such as "1 hr 30 min" into microseconds and writing
// microseconds in chosen units, with the user's decimal separator.
#include "UnitUtils.h"

#include "BrantisConfigExceptions.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

std::optional<char> g_decimalSeparator;

// Reads the separator of the user's numeric settings without leaving the process in
// another locale.
char UserDecimalSeparator() {
    const char *current = std::setlocale(LC_ALL, nullptr);
    const std::string saved = current ? current : "C";
    char separator = '.';
    if (std::setlocale(LC_ALL, "")) {
        const char *point = std::localeconv()->decimal_point;
        // A separator of more than one byte cannot be typed into our single-byte classes.
        if (point && point[0] != '\0' && point[1] == '\0')
            separator = point[0];
    }
    std::setlocale(LC_ALL, saved.c_str());
    return separator;
}

struct TUnitInfo {
    TTimeUnit Unit;
    int64_t Microseconds; // per unit
    const char *Name;     // when formatting
};

// From the largest unit down; microseconds last.
constexpr std::array<TUnitInfo, 6> FormatUnits = {{
    {tuDays, 86400000000LL, "day"},
    {tuHours, 3600000000LL, "hr"},
    {tuMinutes, 60000000LL, "min"},
    {tuSeconds, 1000000LL, "s"},
    {tuMilliseconds, 1000LL, "ms"},
    {tuMicroseconds, 1LL, "us"},
}};

constexpr int64_t MicrosecondsPer(TTimeUnit unit) {
    switch (unit) {
    case tuNone: // a bare number counts as milliseconds
    case tuMilliseconds:
        return 1000;
    case tuMicroseconds:
        return 1;
    case tuSeconds:
        return 1000000;
    case tuMinutes:
        return 60000000;
    case tuHours:
        return 3600000000LL;
    case tuDays:
        return 86400000000LL;
    }
    return 1000;
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trim(const std::string &text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool StartsWith(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Which unit a unit word selects; only its beginning counts ("sec", "minutes", "msec").
std::optional<TTimeUnit> UnitOfWord(const std::string &word) {
    if (word.empty())
        return tuNone;
    // Tested in this order: "ms" before "m", "mic" before "m".
    static const struct {
        const char *Prefix;
        TTimeUnit Unit;
    } prefixes[] = {
        {"us", tuMicroseconds}, {"mic", tuMicroseconds}, {"ms", tuMilliseconds}, {"s", tuSeconds},
        {"m", tuMinutes},       {"h", tuHours},          {"d", tuDays},
    };
    for (const auto &entry : prefixes)
        if (StartsWith(word, entry.Prefix))
            return entry.Unit;
    return std::nullopt;
}

// The standard decimal conversion: optional sign, digits with at most one separator (at
// least one digit), optional exponent "e" with optional sign and at least one digit.
long double ToFloat(const std::string &run, char separator) {
    auto fail = [&run]() -> long double {
        throw EConvertError("'" + run + "' is not a valid floating point value");
    };
    size_t i = 0;
    bool negative = false;
    if (i < run.size() && (run[i] == '+' || run[i] == '-'))
        negative = run[i++] == '-';
    std::string plain; // unsigned, with '.' as the separator, for from_chars
    size_t digits = 0;
    bool seenSeparator = false;
    for (; i < run.size() && run[i] != 'e'; ++i) {
        char c = run[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            plain += c;
        } else if (c == separator && !seenSeparator) {
            seenSeparator = true;
            plain += '.';
        } else {
            return fail();
        }
    }
    if (digits == 0)
        return fail();
    if (i < run.size()) { // exponent
        plain += 'e';
        ++i;
        if (i < run.size() && (run[i] == '+' || run[i] == '-'))
            plain += run[i++];
        size_t exponentDigits = 0;
        for (; i < run.size(); ++i, ++exponentDigits) {
            if (run[i] < '0' || run[i] > '9')
                return fail();
            plain += run[i];
        }
        if (exponentDigits == 0)
            return fail();
    }
    long double value = 0;
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too small to tell from zero counts as zero; too large is no number we can hold.
        size_t e = plain.find('e');
        bool tiny = e != std::string::npos && e + 1 < plain.size() && plain[e + 1] == '-';
        if (!tiny)
            return fail();
        value = 0;
    } else if (error != std::errc() || end != plain.data() + plain.size()) {
        return fail();
    }
    return negative ? -value : value;
}

// "%g" as the program writes it: up to 15 significant digits, no trailing zeros, the
// separator only before a fraction, and an exponent only below 0.00001 or from 1e15 up.
std::string FormatGeneral(long double value, char separator) {
    if (value == 0)
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14Le", value);
    // Collect the 15 digits and the exponent whatever the process locale writes as point.
    std::string text(buffer);
    bool negative = text[0] == '-';
    size_t ePos = text.find_last_of("eE");
    std::string digits;
    for (size_t k = 0; k < ePos; ++k)
        if (text[k] >= '0' && text[k] <= '9')
            digits += text[k];
    int exponent = std::atoi(text.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string result = negative ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        result += digits[0];
        if (digits.size() > 1)
            result += separator + digits.substr(1);
        result += 'E';
        result += std::to_string(exponent);
    } else if (exponent < 0) {
        result += "0";
        result += separator;
        result += std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            result += digits + std::string(whole - digits.size(), '0');
        } else {
            result += digits.substr(0, whole);
            result += separator;
            result += digits.substr(whole);
        }
    }
    return result;
}

} // namespace

char DecimalSeparator() {
    if (!g_decimalSeparator)
        g_decimalSeparator = UserDecimalSeparator();
    return *g_decimalSeparator;
}

void SetDecimalSeparator(char separator) {
    g_decimalSeparator = separator;
}

int64_t ParseDuration(const std::string &text, TTimeUnits &unitsMet) {
    const char separator = DecimalSeparator();
    auto isNumberStart = [separator](char c) {
        return c == '+' || c == '-' || (c >= '0' && c <= '9') || c == separator;
    };
    auto isNumberChar = [&](char c) { return isNumberStart(c) || c == 'e'; };

    std::string lower = text;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string input = Trim(lower);
    if (input.empty())
        throw EAbort();

    long double total = 0;
    TTimeUnits met = 0;
    size_t position = 0;
    bool atEnd = false;
    while (!atEnd) {
        // Number: whatever comes before it is skipped.
        while (position < input.size() && !isNumberStart(input[position]))
            ++position;
        if (position == input.size())
            throw EAbort();
        size_t runEnd = position;
        while (runEnd < input.size() && isNumberChar(input[runEnd]))
            ++runEnd;
        atEnd = runEnd == input.size();
        long double number = ToFloat(input.substr(position, runEnd - position), separator);
        position = runEnd;

        // Unit: the text up to the next number.
        TTimeUnit unit = tuNone;
        if (!atEnd) {
            size_t wordEnd = position;
            while (wordEnd < input.size() && !isNumberStart(input[wordEnd]))
                ++wordEnd;
            atEnd = wordEnd == input.size();
            std::optional<TTimeUnit> found =
                UnitOfWord(Trim(input.substr(position, wordEnd - position)));
            if (!found)
                throw EAbort();
            unit = *found;
            position = wordEnd;
        }
        met = static_cast<TTimeUnits>(met | UnitSet(unit));
        total += number * static_cast<long double>(MicrosecondsPer(unit));
    }
    // Greater than 9223372036854775807 means 2^63 or more; NaN fails both comparisons.
    if (!(total >= 0) || total >= 0x1p63L)
        throw EAbort();
    unitsMet = met;
    return static_cast<int64_t>(total);
}

int64_t StrToDuration(const std::string &text) {
    TTimeUnits unitsMet = 0;
    return ParseDuration(text, unitsMet);
}

std::string FormatDuration(TTimeUnits units, int64_t microseconds) {
    units = static_cast<TTimeUnits>(units & 0x7E); // bits 0 (no unit) and 7 mean nothing
    if (units == 0)
        units = UnitSet(tuMilliseconds);
    const char separator = DecimalSeparator();

    std::string text;
    int64_t remaining = microseconds;
    const TUnitInfo *smallest = nullptr;
    for (const TUnitInfo &info : FormatUnits)
        if (units & UnitSet(info.Unit))
            smallest = &info;
    for (const TUnitInfo &info : FormatUnits) {
        if (!(units & UnitSet(info.Unit)))
            continue;
        if (!text.empty())
            text += ' ';
        const int64_t count = remaining / info.Microseconds; // toward zero
        remaining %= info.Microseconds;                      // keeps the sign of the dividend
        if (&info == smallest && info.Unit != tuMicroseconds) {
            long double value = static_cast<long double>(count) +
                                static_cast<long double>(remaining) / info.Microseconds;
            text += FormatGeneral(value, separator) + " " + info.Name;
        } else {
            text += std::to_string(count) + " " + info.Name;
        }
    }
    return text;
}

int64_t NearestMilliseconds(int64_t microseconds) {
    return microseconds / 1000 + (microseconds % 1000 >= 500 ? 1 : 0);
}
