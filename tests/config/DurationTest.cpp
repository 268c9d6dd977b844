// Durations as text: the parsing and formatting tables, with a full stop and with a comma
// as the user's decimal separator.
#include "BrantisConfigExceptions.h"
#include "UnitUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Checks duration texts in both directions, mostly from tables: parsing into microseconds plus the
// set of units met, and formatting with a chosen set of units. The decimal separator is shared by
// the whole program, so each test holds a DecimalSeparatorScope, which sets one and restores the
// previous one on leaving, also when an exception passes through. Two kinds of refusal are kept
// apart: EAbort, which is silent, and EConvertError, whose message names the malformed number. A
// last test feeds formatted text back to the parser.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(char separator) : Saved(DecimalSeparator()) {
        SetDecimalSeparator(separator);
    }
    ~DecimalSeparatorScope() { SetDecimalSeparator(Saved); }

private:
    char Saved;
};

// Units is the set of units the parser must report; a number without a unit is reported as tuNone.
struct ParseCase {
    const char *Text;
    int64_t Microseconds;
    TTimeUnits Units;
};

// One-member sets that the tables combine with |, so hr | min is a text in which both units occur.
constexpr TTimeUnits us = UnitSet(tuMicroseconds), ms = UnitSet(tuMilliseconds),
                     sec = UnitSet(tuSeconds), min = UnitSet(tuMinutes), hr = UnitSet(tuHours),
                     day = UnitSet(tuDays), none = UnitSet(tuNone);

const ParseCase ReadableTexts[] = {
    {"10", 10000, none}, // a bare number is milliseconds
    {"10 us", 10, us},
    {"10us", 10, us},
    {"10 MS", 10000, ms},
    {"  2.5 ms  ", 2500, ms},
    {"1 h 30 m", 5400000000LL, hr | min},
    {"1h30m", 5400000000LL, hr | min},
    {"1 hr 30 min", 5400000000LL, hr | min},
    {"1 m 30 s", 90000000, min | sec},
    {"2 d", 172800000000LL, day},
    {"2 days", 172800000000LL, day},
    {"5 micro", 5, us},
    {"5 mic", 5, us},
    {"5 min", 300000000, min},
    {"5 msec", 5000, ms},
    {"3 seconds", 3000000, sec},
    {"delay 10 ms", 10000, ms},
    {"1e3 us", 1000, us},
    {"1E3 US", 1000, us},
    {"2.5e-1 ms", 250, ms},
    {"1.5", 1500, none},
    {".5 ms", 500, ms},
    {"5. ms", 5000, ms},
    {"+7 us", 7, us},
    {"10 ms -2 ms", 8000, ms},
    {"1.0005 us", 1, us}, // truncated toward zero
    {"0.5 ms", 500, ms},
    {"0.3 ms", 300, ms},
    {"2.3 ms", 2300, ms},
    {"65.535 ms", 65535, ms},
    {"0", 0, none},
    {"-0 ms", 0, ms},
    {"2 s 500 ms 20", 2520000, sec | ms | none},
    {"9223372036854775807 us", 9223372036854775807LL, us},
    {"106751991 d", 9223372022400000000LL, day},
    {"1e-9999 ms", 0, ms}, // too small to tell from zero
};

class ParseReadable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseReadable, GivesMicrosecondsAndUnitsMet) {
    DecimalSeparatorScope dot('.');
    // Starting with all bits set shows that the parser replaces the set instead of adding to it.
    TTimeUnits units = 0xFF;
    EXPECT_EQ(ParseDuration(GetParam().Text, units), GetParam().Microseconds);
    EXPECT_EQ(units, GetParam().Units);
    EXPECT_EQ(StrToDuration(GetParam().Text), GetParam().Microseconds);
}
INSTANTIATE_TEST_SUITE_P(Durations, ParseReadable, ::testing::ValuesIn(ReadableTexts));

// Texts that are rejected silently: nothing to show the user beyond focusing the field.
const char *const SilentlyRejected[] = {
    "ms",          "",       "   ",          "abc",      "5 x",
    "-5 ms",       "1,5 ms", "10 ms -20 ms", "1e4000 d", "9223372036854775808 us",
    "106751992 d", "1 yr",   "\t\n",
};

// A minus sign is allowed within a term, but not a negative total: "10 ms -2 ms" is readable
// above, while "10 ms -20 ms" is refused here. "9223372036854775808 us" and "106751992 d" lie just
// past the 64-bit limit.
TEST(ParseDuration, RejectsUnreadableTextsSilently) {
    DecimalSeparatorScope dot('.');
    for (const char *text : SilentlyRejected) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StrToDuration(text), EAbort);
    }
}

// Malformed numbers name the whole run of number characters.
TEST(ParseDuration, MalformedNumbersRaiseTheConversionError) {
    DecimalSeparatorScope dot('.');
    // The message quotes only the faulty run of characters, not the whole text: "10 ms 1.2.3"
    // complains about '1.2.3', although its first term is readable. Exponents as large as that of
    // "1e99999" count as malformed too.
    const struct {
        const char *Text;
        const char *Message;
    } cases[] = {
        {"1.2.3 ms", "'1.2.3' is not a valid floating point value"},
        {"5-3 ms", "'5-3' is not a valid floating point value"},
        {"1e ms", "'1e' is not a valid floating point value"},
        {"- ms", "'-' is not a valid floating point value"},
        {". us", "'.' is not a valid floating point value"},
        {"1e3e3", "'1e3e3' is not a valid floating point value"},
        {"1e99999 ms", "'1e99999' is not a valid floating point value"},
        {"10 ms 1.2.3", "'1.2.3' is not a valid floating point value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            StrToDuration(c.Text);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &error) {
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
}

// Only the separator in force is part of a number. With the comma, "2,5e1 us" reads as 2.5 times
// 10, which is 25, and a second comma makes the number malformed just as a second full stop does
// above.
TEST(ParseDuration, CommaSeparatorReadsCommasAndNotFullStops) {
    DecimalSeparatorScope comma(',');
    EXPECT_EQ(StrToDuration("1,5 ms"), 1500);
    EXPECT_EQ(StrToDuration("1,5"), 1500);
    EXPECT_EQ(StrToDuration("2,5e1 us"), 25);
    EXPECT_THROW(StrToDuration("1.5 ms"), EAbort); // "." starts a unit word that matches none
    EXPECT_THROW(StrToDuration("1,2,3 ms"), EConvertError);
}

// Units selects the units to write, and Microseconds is the value to spread over them.
struct FormatCase {
    TTimeUnits Units;
    int64_t Microseconds;
    const char *Text;
};

// The value is divided from the largest chosen unit down, and the smallest one takes the rest,
// with a fraction if needed: 2500000 in seconds and microseconds is 2 s with 500000 us left, while
// 90000000 in minutes alone is 1.5. With no usable unit in the set, milliseconds are used.
// INT64_MIN has no positive counterpart in 64 bits, so a formatter that simply negated it would
// overflow.
const FormatCase FormatTable[] = {
    {ms, 10000, "10 ms"},
    {ms, 1500, "1.5 ms"},
    {ms, 0, "0 ms"},
    {us, 42, "42 us"},
    {hr | min, 5400000000LL, "1 hr 30 min"},
    {min, 90000000, "1.5 min"},
    {sec | us, 2500000, "2 s 500000 us"},
    {0, 2000, "2 ms"},
    {none, 2000, "2 ms"},
    {static_cast<TTimeUnits>(none | us | 0x80), 7, "7 us"}, // bits 0 and 7 mean nothing
    {day | hr | min | sec | ms | us, 90061001001LL, "1 day 1 hr 1 min 1 s 1 ms 1 us"},
    {day, 129600000000LL, "1.5 day"},
    {ms, 65535000, "65535 ms"},
    {ms, 1, "0.001 ms"},
    {sec, 10, "0.00001 s"}, // still written out below the exponent threshold
    {sec, 1, "1E-6 s"},     // below 0.00001: exponent form
    {ms, -1500, "-1.5 ms"},
    {hr | min, -5400000000LL, "-1 hr -30 min"},
    {ms, 123456789012345678LL, "123456789012346 ms"}, // 15 significant digits
    {us, INT64_MIN, "-9223372036854775808 us"},
    {ms, INT64_MAX, "9.22337203685478E15 ms"},
};

class FormatRow : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatRow, WritesTheText) {
    DecimalSeparatorScope dot('.');
    EXPECT_EQ(FormatDuration(GetParam().Units, GetParam().Microseconds), GetParam().Text);
}
INSTANTIATE_TEST_SUITE_P(Durations, FormatRow, ::testing::ValuesIn(FormatTable));

// The separator appears only where there is a fraction, so 10000 us is "10 ms" under either
// setting.
TEST(FormatDuration, WritesTheUsersSeparator) {
    DecimalSeparatorScope comma(',');
    EXPECT_EQ(FormatDuration(UnitSet(tuMilliseconds), 1500), "1,5 ms");
    EXPECT_EQ(FormatDuration(UnitSet(tuMinutes), 90000000), "1,5 min");
    EXPECT_EQ(FormatDuration(UnitSet(tuMilliseconds), 10000), "10 ms");
}

// What the edit dialog writes into a field must read back as the same value.
TEST(Durations, FormattedTextsParseBack) {
    for (char separator : {'.', ','}) {
        DecimalSeparatorScope scope(separator);
        for (int64_t value : {0LL, 1LL, 42LL, 999LL, 1500LL, 65535LL, 1234567LL, 65535000LL}) {
            SCOPED_TRACE(value);
            EXPECT_EQ(StrToDuration(FormatDuration(UnitSet(tuMicroseconds), value)), value);
            // The multiple of 1000 is a whole number of milliseconds, so the text has no fraction
            // and stays well within 15 significant digits.
            int64_t wholeMilliseconds = value * 1000;
            EXPECT_EQ(StrToDuration(FormatDuration(UnitSet(tuMilliseconds), wholeMilliseconds)),
                      wholeMilliseconds);
        }
        // This value has a fraction, so it is the one that takes the separator itself through both
        // directions: "1.5 ms" or "1,5 ms".
        EXPECT_EQ(StrToDuration(FormatDuration(UnitSet(tuMilliseconds), 1500)), 1500);
    }
}

} // namespace
