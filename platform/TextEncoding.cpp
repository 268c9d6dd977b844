// Conversions between UTF-8, UTF-16LE and Windows-1252 for the registry store.
#include "TextEncoding.h"

#include <array>

namespace platform {

namespace {

// Converts text between encodings by way of single code points. DecodeUtf8 reads UTF-8 strictly,
// and AppendUtf8 and AppendUtf16 write a code point without checking it, so the callers must pass
// valid ones. The byte-oriented UTF-16 functions go through 16-bit units and leave surrogate
// handling to Utf8ToUtf16 and Utf16ToUtf8. Faulty input never stops a conversion: it becomes this
// character, and only IsValidUtf8 reports it.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string &out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // Above U+FFFF the offset from 0x10000 has 20 bits, ten for each surrogate: U+1F600 gives
        // 0xF600, hence 0xD83D and 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// Decodes one UTF-8 character at `pos`; returns false (and consumes one byte) when the
// sequence is malformed, overlong, a surrogate or beyond U+10FFFF.
bool DecodeUtf8(std::string_view text, size_t &pos, char32_t &c) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80) {
        c = lead;
        ++pos;
        return true;
    }
    size_t length = 0;
    // The smallest code point that needs this length; anything below it is an overlong form.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return false;
    }
    // Checked before the loop, which would otherwise read past the end of a truncated sequence.
    if (pos + length > text.size()) {
        ++pos;
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // These faults show only in the finished value: C0 AF yields 0x2F, below the minimum 0x80, and
    // ED A0 80 yields the surrogate 0xD800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += length;
    return true;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    size_t pos = 0;
    char32_t c = 0;
    while (pos < bytes.size()) {
        if (!DecodeUtf8(bytes, pos, c)) {
            return false;
        }
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        // Byte 0x80 becomes U+20AC through the table, while 0xE9 is its own code point and comes
        // out as C3 A9.
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t{b});
    }
    return out;
}

std::string EightBitToUtf8(std::string_view bytes) {
    // The choice covers the whole text: a single malformed byte sends everything through 1252,
    // valid multi-byte sequences included. Pure ASCII comes out the same either way.
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no UTF-8 sequence yields more units than it has bytes.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        AppendUtf16(out, DecodeUtf8(text, pos, c) ? c : kReplacementCharacter);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate counts only with a low one right behind it; D83D DE00 combines to
        // 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

namespace {
std::string Utf16BytesToUtf8(std::string_view bytes, size_t lowByte) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // `lowByte` is the offset of the low byte in each pair: AC 20 with 0 and 20 AC with 1 both
        // give 0x20AC. The casts to uint8_t keep a byte from 0x80 up from being sign-extended into
        // the other half.
        units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i + lowByte]) |
                                         (static_cast<uint8_t>(bytes[2 * i + 1 - lowByte]) << 8));
    }
    return Utf16ToUtf8(units);
}
} // namespace

std::string Utf16LeBytesToUtf8(std::string_view bytes) {
    return Utf16BytesToUtf8(bytes, 0);
}

std::string Utf16BeBytesToUtf8(std::string_view bytes) {
    return Utf16BytesToUtf8(bytes, 1);
}

std::string Utf8ToUtf16LeBytes(std::string_view text) {
    const std::u16string units = Utf8ToUtf16(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        // Split by arithmetic, so the order does not depend on the host. No terminating NUL is
        // added.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

} // namespace platform
