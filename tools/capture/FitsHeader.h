// The FITS header of a frame: every keyword the tool writes, in one table (HeaderKeywords),
// and the FITS rules for the keywords and values an observer adds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace capture {

// The value of a header card; the alternatives in the order of ValueKind.
using CardValue = std::variant<std::string, int64_t, double, bool>;
enum class ValueKind { Text, Integer, Real, Logical };
const char *ValueKindName(ValueKind kind); // "text", "integer", "real", "logical"

struct HeaderCard {
    std::string keyword;
    CardValue value; // COMMENT and HISTORY cards: the text
    std::string comment;
};

// What the header of one frame says. Texts that are empty and values that are absent are
// not known and not written.
struct FrameHeader {
    std::string dateObs;     // UTC start of the exposure, "YYYY-MM-DDThh:mm:ss.sss"
    std::string dateEnd;     // UTC end of the exposure (start + exposure time), same form
    double mjdObs = 0;       // the start as a modified Julian date (JD - 2400000.5), days
    std::string dateWritten; // UTC time the file was written, "YYYY-MM-DDThh:mm:ss"
    double exposureSeconds = 0;
    std::string imageType; // "Light Frame", "Dark Frame", "Bias Frame", "Flat Frame"
    std::string object;
    std::string objectRa;  // "HH MM SS.ss", hours
    std::string objectDec; // "+DD MM SS.s", degrees
    std::string telescope, observer, filter;
    std::optional<double> focalLengthMm, apertureMm;
    std::string ccdName;
    std::optional<double> pixelWidthUm, pixelHeightUm; // one unbinned pixel, micrometres
    uint16_t serialBin = 1, parallelBin = 1;
    uint16_t serialOrigin = 0, parallelOrigin = 0; // first column and row, unbinned
    int adcBits = 0;
    int pixelTimeNs = 0;
    bool gated = false;
    uint32_t frameNumber = 1;
    std::optional<uint32_t> frameCount; // absent in the focusing loop
    std::vector<HeaderCard> extraCards; // the observer's own (--header), after the tool's
};

enum class Presence { Always, WhenKnown };

// One keyword the tool writes: its value's kind, when it is written, the card's comment, the
// option that gives it (null when none does) and where its value comes from.
struct HeaderKeyword {
    const char *keyword;
    ValueKind kind;
    Presence presence;
    const char *comment;
    const char *option;
    std::optional<CardValue> (*value)(const FrameHeader &);
};

// The tool's keywords in the order they are written, after the image's own (SIMPLE, BITPIX,
// NAXIS, NAXIS1, NAXIS2, EXTEND, BZERO, BSCALE). docs/capture.md lists the same table.
std::span<const HeaderKeyword> HeaderKeywords();

// The cards of a frame's header: the table's keywords that are known, then the extra cards.
std::vector<HeaderCard> HeaderCards(const FrameHeader &header);

// A text that a header card holds whole: printable ASCII, at most 68 characters once its
// quotes are doubled. Throws std::invalid_argument with the reason.
void CheckTextValue(const std::string &text);

// `KEY=VALUE` of --header: the keyword (1 to 8 of A-Z, 0-9, '-', '_'; lower case is raised)
// must not be one the tool writes or one that describes the data; the value is a logical (T
// or F), an integer, a real, a text in single quotes, or else the text as typed. COMMENT and
// HISTORY take any printable text. Throws std::invalid_argument with the reason.
HeaderCard ParseHeaderOption(const std::string &text);

} // namespace capture
