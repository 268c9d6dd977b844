// Tests of the text conversions behind the registry store.
#include "TextEncoding.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextEncoding, EightBitTextIsUtf8WhenValidElseWindows1252) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"KAF 1400", "KAF 1400"},
        {"Ger\xC3\xA4t", "Ger\xC3\xA4t"},                     // valid UTF-8 stays
        {"Ger\xE4t", "Ger\xC3\xA4t"},                         // 1252 a-umlaut
        {"\x80 \x9F \x81", "\xE2\x82\xAC \xC5\xB8 \xC2\x81"}, // euro, Y-diaeresis, undefined
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                     // overlong UTF-8 is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},     // encoded surrogate is not UTF-8
        {"\xF0\x9F\x93", "\xC3\xB0\xC5\xB8\xE2\x80\x9C"},     // truncated sequence
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EightBitToUtf8(c.bytes), c.utf8) << c.bytes;
    }
}

TEST(TextEncoding, Utf16RoundTripsEveryPlane) {
    const std::string text = "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\xB7"; // A, a-umlaut, euro, camera
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{u'A', 0x00E4, 0x20AC, 0xD83D, 0xDCF7}));
    EXPECT_EQ(Utf16ToUtf8(units), text);
    EXPECT_EQ(Utf16LeBytesToUtf8(Utf8ToUtf16LeBytes(text)), text);
    EXPECT_EQ(Utf8ToUtf16LeBytes("A\xC3\xA4"), std::string("A\0\xE4\0", 4));
}

TEST(TextEncoding, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              (std::u16string{u'a', 0xFFFD, u'b'}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx"); // lone high
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xDC00}), "x\xEF\xBF\xBD"); // lone low
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string("A\0B", 3)), "A");            // odd byte dropped
}

} // namespace
} // namespace platform
