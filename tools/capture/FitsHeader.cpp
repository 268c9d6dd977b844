// The header keywords of a frame in one table, and the FITS rules for the observer's own.
#include "FitsHeader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#ifndef BRANTIS_VERSION
// Builds the cards of a frame's header and checks what an observer adds to it. The Keywords table
// drives both: HeaderCards walks it, calls each entry's value function on the FrameHeader and
// appends the extra cards, while CheckKeyword searches it to refuse a keyword the tool already
// writes. A new table entry therefore also closes that keyword to --header. ParseHeaderOption
// turns one option text into a card, and its text values pass CheckTextValue or, for COMMENT and
// HISTORY, CheckPrintable alone. A build that defines no version writes "unknown" after the
// program name in SWCREATE.
#define BRANTIS_VERSION "unknown"
#endif

namespace capture {

namespace {

using Value = std::optional<CardValue>;

std::optional<CardValue> TextIfKnown(const std::string &text) {
    return text.empty() ? Value() : Value(text);
}
// Absence is told by the optional, not by the number, so a given 0 is still written.
std::optional<CardValue> RealIfKnown(const std::optional<double> &value) {
    return value ? Value(*value) : Value();
}

// The order is the order in the file: time, frame, object and observing, camera, sequence.
const HeaderKeyword Keywords[] = {
    {"DATE-OBS", ValueKind::Text, Presence::Always, "UTC start of the exposure", nullptr,
     [](const FrameHeader &h) -> Value { return h.dateObs; }},
    {"DATE-END", ValueKind::Text, Presence::Always, "UTC end of the exposure", nullptr,
     [](const FrameHeader &h) -> Value { return h.dateEnd; }},
    {"MJD-OBS", ValueKind::Real, Presence::Always, "[d] modified Julian date of DATE-OBS", nullptr,
     [](const FrameHeader &h) -> Value { return h.mjdObs; }},
    {"TIMESYS", ValueKind::Text, Presence::Always, "time scale of the dates", nullptr,
     [](const FrameHeader &) -> Value { return std::string("UTC"); }},
    {"DATE", ValueKind::Text, Presence::Always, "UTC time the file was written", nullptr,
     [](const FrameHeader &h) -> Value { return h.dateWritten; }},
    {"EXPTIME", ValueKind::Real, Presence::Always, "[s] exposure time", "--exposure",
     [](const FrameHeader &h) -> Value { return h.exposureSeconds; }},
    {"IMAGETYP", ValueKind::Text, Presence::Always, "type of frame, as the shutter was used",
     "--type", [](const FrameHeader &h) -> Value { return h.imageType; }},
    {"OBJECT", ValueKind::Text, Presence::Always, "object observed", "--object",
     [](const FrameHeader &h) -> Value { return h.object; }},
    {"OBJCTRA", ValueKind::Text, Presence::WhenKnown, "[h] right ascension of the object", "--ra",
     [](const FrameHeader &h) { return TextIfKnown(h.objectRa); }},
    {"OBJCTDEC", ValueKind::Text, Presence::WhenKnown, "[deg] declination of the object", "--dec",
     [](const FrameHeader &h) { return TextIfKnown(h.objectDec); }},
    {"TELESCOP", ValueKind::Text, Presence::WhenKnown, "telescope", "--telescope",
     [](const FrameHeader &h) { return TextIfKnown(h.telescope); }},
    {"OBSERVER", ValueKind::Text, Presence::WhenKnown, "observer", "--observer",
     [](const FrameHeader &h) { return TextIfKnown(h.observer); }},
    {"FILTER", ValueKind::Text, Presence::WhenKnown, "filter", "--filter",
     [](const FrameHeader &h) { return TextIfKnown(h.filter); }},
    {"FOCALLEN", ValueKind::Real, Presence::WhenKnown, "[mm] focal length", "--focal-length",
     [](const FrameHeader &h) { return RealIfKnown(h.focalLengthMm); }},
    {"APTDIA", ValueKind::Real, Presence::WhenKnown, "[mm] aperture diameter", "--aperture",
     [](const FrameHeader &h) { return RealIfKnown(h.apertureMm); }},
    {"INSTRUME", ValueKind::Text, Presence::Always, "camera", nullptr,
     [](const FrameHeader &) -> Value { return std::string("Brantis"); }},
    {"CCDNAME", ValueKind::Text, Presence::Always, "CCD in the camera head", nullptr,
     [](const FrameHeader &h) -> Value { return h.ccdName; }},
    {"XPIXSZ", ValueKind::Real, Presence::WhenKnown, "[um] pixel width, binned", "--pixel-size",
     [](const FrameHeader &h) -> Value {
         // Scaled by the serial factor because a binned pixel spans that many on the chip: 9 um at
         // a factor of 2 gives 18.
         return h.pixelWidthUm ? Value(*h.pixelWidthUm * h.serialBin) : Value();
     }},
    {"YPIXSZ", ValueKind::Real, Presence::WhenKnown, "[um] pixel height, binned", "--pixel-size",
     [](const FrameHeader &h) -> Value {
         return h.pixelHeightUm ? Value(*h.pixelHeightUm * h.parallelBin) : Value();
     }},
    {"XBINNING", ValueKind::Integer, Presence::Always, "serial binning factor", "--bin",
     [](const FrameHeader &h) -> Value { return int64_t{h.serialBin}; }},
    {"YBINNING", ValueKind::Integer, Presence::Always, "parallel binning factor", "--bin",
     [](const FrameHeader &h) -> Value { return int64_t{h.parallelBin}; }},
    {"XORGSUBF", ValueKind::Integer, Presence::Always, "first column of the region, unbinned",
     "--region", [](const FrameHeader &h) -> Value { return int64_t{h.serialOrigin}; }},
    {"YORGSUBF", ValueKind::Integer, Presence::Always, "first row of the region, unbinned",
     "--region", [](const FrameHeader &h) -> Value { return int64_t{h.parallelOrigin}; }},
    {"ADCBITS", ValueKind::Integer, Presence::Always, "converter resolution in bits", nullptr,
     [](const FrameHeader &h) -> Value { return int64_t{h.adcBits}; }},
    {"PIXTIME", ValueKind::Real, Presence::Always, "[us] converter pixel time", nullptr,
     [](const FrameHeader &h) -> Value { return h.pixelTimeNs / 1000.0; }},
    {"READMODE", ValueKind::Text, Presence::Always, "exposure mode: timed or gated", "--mode",
     [](const FrameHeader &h) -> Value { return std::string(h.gated ? "gated" : "timed"); }},
    {"FRAME", ValueKind::Integer, Presence::Always, "frame number in the sequence", nullptr,
     [](const FrameHeader &h) -> Value { return int64_t{h.frameNumber}; }},
    {"NFRAMES", ValueKind::Integer, Presence::WhenKnown, "frames in the sequence", "--frames",
     [](const FrameHeader &h) -> Value {
         return h.frameCount ? Value(int64_t{*h.frameCount}) : Value();
     }},
    {"ROWORDER", ValueKind::Text, Presence::Always, "first row is the first read out", nullptr,
     [](const FrameHeader &) -> Value { return std::string("BOTTOM-UP"); }},
    {"SWCREATE", ValueKind::Text, Presence::Always, "software that wrote this file", nullptr,
     [](const FrameHeader &) -> Value { return std::string("brantis-capture " BRANTIS_VERSION); }},
};

// Keywords that describe the file's structure and data, which only the writer sets.
constexpr const char *StructuralKeywords[] = {
    "SIMPLE",   "BITPIX", "NAXIS",  "EXTEND", "BZERO",    "BSCALE",  "BLANK",    "END",
    "XTENSION", "PCOUNT", "GCOUNT", "GROUPS", "CHECKSUM", "DATASUM", "CONTINUE",
};

bool IsCommentary(const std::string &keyword) {
    return keyword == "COMMENT" || keyword == "HISTORY";
}

// Accepts 0x20 to 0x7E. The bytes are read as unsigned because a signed char would put those from
// 0x80 up below zero, and they would be reported as control characters.
void CheckPrintable(const std::string &text) {
    for (const unsigned char c : text) {
        if (c >= 0x80) {
            throw std::invalid_argument(
                "'" + text +
                "' holds characters outside ASCII, which a FITS header cannot hold; write it "
                "in ASCII letters");
        }
        if (c < 0x20 || c == 0x7F)
            throw std::invalid_argument("'" + text + "' holds a control character");
    }
}

// Returns the keyword in capitals and compares only that form, so "exptime" is refused like
// "EXPTIME". The typed form is kept for the message about a malformed keyword.
std::string CheckKeyword(const std::string &typed) {
    std::string keyword = typed;
    for (char &c : keyword) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (keyword.empty() || keyword.size() > 8 ||
        keyword.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") != std::string::npos) {
        throw std::invalid_argument("'" + typed +
                                    "' is no FITS keyword (1 to 8 letters, digits, '-' or '_')");
    }
    for (const HeaderKeyword &k : Keywords) {
        if (keyword == k.keyword) {
            throw std::invalid_argument(
                keyword + " is written by brantis-capture itself" +
                (k.option ? std::string(" (give it with ") + k.option + ")" : std::string()));
        }
    }
    // rfind with position 0 tests the start only, so whatever begins with NAXIS is refused, and a
    // keyword that merely contains it is not.
    const bool numbered = keyword.rfind("NAXIS", 0) == 0; // NAXIS1, NAXIS2 ...
    if (numbered ||
        std::find_if(std::begin(StructuralKeywords), std::end(StructuralKeywords),
                     [&](const char *k) { return keyword == k; }) != std::end(StructuralKeywords)) {
        throw std::invalid_argument(keyword + " describes the file's data; it cannot be set");
    }
    return keyword;
}

// Tries the kinds from strict to loose: quoted text, logical, integer, real, then text as typed.
// The order matters, since the integer "42" would also read as a real. The text must not be empty;
// ParseHeaderOption sees to that.
CardValue ParseValue(const std::string &text) {
    // Quotes force text, so '42' stays the characters 42. The length test keeps a single quote
    // from serving as both ends.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        const std::string inner = text.substr(1, text.size() - 2);
        CheckTextValue(inner);
        return inner;
    }
    if (text == "T" || text == "F")
        return text == "T";
    const char *begin = text.data();
    const char *end = begin + text.size();
    // digits starts after a sign, and digits < end keeps a lone "+" or "-" from counting as an
    // integer.
    if (const char *digits = begin + (text[0] == '+' || text[0] == '-');
        digits < end && std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; })) {
        int64_t integer = 0;
        // from_chars takes a '-' but no '+', so a '+' is stepped over.
        auto [ptr, error] = std::from_chars(begin + (text[0] == '+'), end, integer);
        // Digits out of range, such as 9223372036854775808, are an error here rather than going on
        // as a real, which could lose digits unnoticed.
        if (error != std::errc() || ptr != end)
            throw std::invalid_argument("'" + text + "' is too large for a FITS integer");
        return integer;
    }
    double real = 0;
    auto [ptr, error] = std::from_chars(begin + (text[0] == '+'), end, real);
    // ptr == end requires the whole text to be the number: "1.5e3" is 1500, while "12 arcsec" goes
    // on as text. The letter test keeps "inf" and "nan" as text too.
    if (error == std::errc() && ptr == end && std::isfinite(real) &&
        text.find_first_of("0123456789") != std::string::npos &&
        text.find_first_of("iInN") == std::string::npos) {
        return real;
    }
    CheckTextValue(text);
    return text;
}

} // namespace

const char *ValueKindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Integer:
        return "integer";
    case ValueKind::Real:
        return "real";
    case ValueKind::Logical:
        return "logical";
    default:
        return "text";
    }
}

std::span<const HeaderKeyword> HeaderKeywords() {
    return Keywords;
}

std::vector<HeaderCard> HeaderCards(const FrameHeader &header) {
    std::vector<HeaderCard> cards;
    for (const HeaderKeyword &k : Keywords) {
        std::optional<CardValue> value = k.value(header);
        if (!value)
            continue;
        // index() counts the variant's alternatives, so this works only while ValueKind lists them
        // in the same order: text 0, integer 1, real 2, logical 3. A mismatch is an error in the
        // table, not in what the observer typed.
        if (value->index() != static_cast<size_t>(k.kind))
            throw std::logic_error(std::string("the value of ") + k.keyword +
                                   " is not of its table's kind");
        // Texts such as the object or observer are checked here, and a refused one throws before
        // any card is returned. The extra cards are appended without a check, as ParseHeaderOption
        // checks those it makes.
        if (const auto *text = std::get_if<std::string>(&*value))
            CheckTextValue(*text);
        cards.push_back({k.keyword, std::move(*value), k.comment});
    }
    cards.insert(cards.end(), header.extraCards.begin(), header.extraCards.end());
    return cards;
}

void CheckTextValue(const std::string &text) {
    CheckPrintable(text);
    // A quote inside the value is doubled in the card. Of the card's 80 characters, the keyword,
    // "= " and the enclosing quotes take 12 and leave 68: a text of 67 with two quotes needs 69
    // and is refused.
    const size_t quotes = static_cast<size_t>(std::count(text.begin(), text.end(), '\''));
    if (text.size() + quotes > 68) {
        throw std::invalid_argument("'" + text + "' is " + std::to_string(text.size()) +
                                    " characters long; a FITS header value holds at most 68" +
                                    (quotes ? " (each ' counts twice)" : ""));
    }
}

HeaderCard ParseHeaderOption(const std::string &text) {
    // The first '=' splits the text, so a value may hold more of them: NOTE=a=b gives "a=b".
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw std::invalid_argument("expects KEYWORD=VALUE, not '" + text + "'");
    std::string typedKeyword = text.substr(0, equals);
    // Blanks around the '=' are dropped, so "GAIN = 1.5" reads as GAIN and 1.5. A blank before the
    // keyword stays and makes CheckKeyword refuse it.
    while (!typedKeyword.empty() && typedKeyword.back() == ' ')
        typedKeyword.pop_back();
    std::string value = text.substr(equals + 1);
    // A value of blanks alone becomes empty: accepted for COMMENT and HISTORY, refused below for
    // the rest.
    if (const size_t first = value.find_first_not_of(' '); first != std::string::npos)
        value.erase(0, first);
    else
        value.clear();
    std::string keyword = typedKeyword;
    for (char &c : keyword) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    // Commentary skips ParseValue, so "COMMENT=42" holds the text 42; WriteCard relies on finding
    // a string there. The limit of 68 characters does not apply either.
    if (IsCommentary(keyword)) {
        CheckPrintable(value);
        return {keyword, value, ""};
    }
    keyword = CheckKeyword(typedKeyword);
    if (value.empty())
        throw std::invalid_argument(keyword + " needs a value");
    return {keyword, ParseValue(value), ""};
}

} // namespace capture
