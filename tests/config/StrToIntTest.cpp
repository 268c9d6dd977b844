// The dialogs' whole-number conversion: decimal and hexadecimal forms, blanks and limits.
#include "BrantisConfigExceptions.h"
#include "BrantisConfigUtils.h"

#include <gtest/gtest.h>

namespace {

// Runs StrToInt over a table of texts with their values, then over a list of texts it must refuse.
// Taken together they show the accepted form: leading spaces, at most one sign, an optional
// hexadecimal prefix, then digits up to the very end.
TEST(StrToInt, ReadsWholeNumbers) {
    // Decimal numbers must fit the signed range, but hexadecimal ones may fill all 32 bits:
    // $80000000 gives INT32_MIN, while 2147483648 is refused below. Leading zeros do not count
    // towards the size.
    const struct {
        const char *Text;
        int32_t Value;
    } cases[] = {
        {"0", 0},
        {"65535", 65535},
        {" 12", 12},
        {"   -1", -1},
        {"+42", 42},
        {"007", 7},
        {"$FF", 255},
        {"$ff", 255},
        {"0x10", 16},
        {"0X10", 16},
        {"x1A", 26},
        {"X1a", 26},
        {"-$10", -16},
        {"$FFFFFFFF", -1}, // 32 bits read as a signed pattern
        {"$80000000", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"00000000000000000000012", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StrToInt(c.Text), c.Value);
    }
}

TEST(StrToInt, RejectsWithTheConversionMessage) {
    const char *const texts[] = {
        "",
        " ",
        "12 ",
        "1 2",
        "abc",
        "12a",
        "-",
        "+",
        "$",
        "0x",
        "x",
        "$G",
        "1.5",
        "2147483648",
        "-2147483649",
        "$100000000",
        "99999999999999999999",
        "--1",
        "\t12",
        "0x-1",
        "1e3",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &error) {
            // The message quotes the text exactly as given, blanks included, so "12 " appears with
            // its trailing space.
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

} // namespace
