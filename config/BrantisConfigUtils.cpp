// Name trimming and checks, whole-number conversion and the Pellix card's port sequences.
#include "BrantisConfigUtils.h"

#include "BrantisConfigExceptions.h"
#include "PortIO.h"

#include <algorithm>
#include <limits>
#include <string>

// Blanks are all bytes up to 32, so tabs and line ends go too. Without the unsigned cast, UTF-8
// bytes from 0x80 up would be negative where char is signed and be trimmed as well.
std::string TrimBlanks(const std::string &text) {
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    // base() turns the reverse position into the one just past the last kept character: for " ab "
    // first is 1 and last is 3.
    auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // In a text of blanks alone first is the end and last the beginning, so this test also
    // prevents a reversed range.
    return first < last ? std::string(first, last) : std::string();
}

namespace {
// Folds ASCII letters only; the bytes of other letters must match exactly.
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t codePoint;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = byte & 0x07;
        } else {
            // A continuation byte in the leading place, or a byte from 0xF8 up, starts no
            // sequence.
            return false;
        }
        // Must come before the loop, which reads up to text[i + extra]: a lone 0xC3 at the end
        // gives 0 + 1 >= 1 and fails.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each further byte adds 6 bits: 0xC3 0xA4 gives 0x03, then (0x03 << 6) | 0x24 = 0xE4.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Indexed by the number of further bytes. 0xC0 0x80 decodes to 0, below the 0x80 that two
        // bytes must reach, and is refused as overlong.
        static constexpr uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[extra] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}
} // namespace

bool SameTextIgnoringCase(const std::string &a, const std::string &b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

bool IsValidCCDName(const std::string &name) {
    // A registry key name holds at most 255 characters and no backslash, which separates
    // the elements of a path.
    constexpr size_t MaxKeyNameBytes = 255;
    std::string trimmed = TrimBlanks(name);
    if (trimmed.empty() || trimmed.size() > MaxKeyNameBytes)
        return false;
    // Bytes from 128 up pass here and are judged by the UTF-8 check.
    for (char c : trimmed) {
        auto code = static_cast<unsigned char>(c);
        if (c == '\\' || code < 32 || code == 127)
            return false;
    }
    return IsValidUtf8(trimmed);
}

void CheckCCDName(const std::string &name) {
    if (!IsValidCCDName(name))
        throw EBrantisConfig("The CCD name is invalid.");
}

// Stricter than CheckCCDName, which loading and saving rely on, so a longer name already stored
// still loads and saves.
void CheckNewCCDName(const std::string &name) {
    CheckCCDName(name);
    const size_t bytes = TrimBlanks(name).size();
    if (bytes > MaxActiveCCDNameBytes)
        throw EBrantisConfig(
            "The CCD name is too long: the camera reads at most " +
            std::to_string(MaxActiveCCDNameBytes) + " bytes of it, and this one takes " +
            std::to_string(bytes) +
            " (letters such as \xC3\xA4, \xC3\xA9 or \xC3\x9F take 2 bytes each).");
}

int32_t StrToInt(const std::string &text) {
    // Never returns; the declared result type only allows "return fail()" in the parser.
    auto fail = [&text]() -> int32_t {
        throw EConvertError("'" + text + "' is not a valid integer value");
    };
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Catches texts without a digit, such as an empty one, "-" or "0x".
    if (i == text.size())
        return fail();
    // Hexadecimal texts take up to 32 bits and read them as a signed pattern ($FFFFFFFF is
    // -1); decimal texts must fit the signed 32-bit range.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    // 64 bits leave room for one more digit beyond the limit, so the test after each digit comes
    // before any overflow.
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return fail();
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > limit)
            return fail();
    }
    auto pattern = static_cast<uint32_t>(magnitude);
    // Negating unsigned also handles the lowest number: for "-2147483648" the pattern 0x80000000
    // stays the same and reads as that value.
    if (negative)
        pattern = 0u - pattern;
    return static_cast<int32_t>(pattern);
}

uint8_t ReadPort(uint16_t port) {
    return platform::Ports().ReadByte(port);
}

void WritePort(uint16_t port, uint8_t value) {
    platform::Ports().WriteByte(port, value);
}

namespace {
bool IsSignature(uint8_t value) {
    return value == AutoAddressSignatureA || value == AutoAddressSignatureB;
}
} // namespace

// Returns the first matching base, or 0, which callers take as "not found".
uint16_t FindAutoAddressedCard() {
    for (unsigned base = FirstAutoAddressBase; base <= LastAutoAddressBase;
         base += CardWindowPorts) {
        auto port = static_cast<uint16_t>(base);
        ReadPort(port); // read once and ignored, as the card expects
        if (!IsSignature(ReadPort(port)))
            continue;
        // One matching port is not enough: each port of the window must show a signature, or the
        // search moves on to the next window.
        unsigned offset = 0;
        while (offset < CardWindowPorts &&
               IsSignature(ReadPort(static_cast<uint16_t>(base + offset))))
            ++offset;
        if (offset == CardWindowPorts)
            return port;
    }
    return 0;
}

// The order of the writes is the protocol: start on the control port, five address bits and three
// closing values on the data port, then 0 on the control port. For 0x300 the code is 0x30 & 0x1F =
// 0x10, sent as 0, 0, 0, 0, 1.
void ChangeCardAddress(uint16_t base, uint16_t newAddress) {
    const auto control = static_cast<uint16_t>(base + CardControlOffset);
    const auto addressData = static_cast<uint16_t>(base + CardAddressDataOffset);
    // Address bits 4 to 8, least significant first; bit 9 is implied and bits 0 to 3 are 0.
    const unsigned code = (newAddress >> 4) & 0x1F;
    WritePort(control, CardAddressSequenceStart);
    for (unsigned bit = 0; bit < 5; ++bit)
        WritePort(addressData, static_cast<uint8_t>((code >> bit) & 1));
    // Closing pattern of the address sequence.
    for (uint8_t value : {1, 0, 0})
        WritePort(addressData, value);
    WritePort(control, 0);
}

// Sends the card the address at which it already answers, so it stays where it was found.
void FixCardAddress(uint16_t base) {
    ChangeCardAddress(base, base);
}
