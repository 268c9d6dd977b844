// File names of captured frames.
#include "FileNaming.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace capture {

namespace {

// Turns a file name template into names, and recognises names the same template gave earlier.
// Parts splits the template into text, time stamp and sequence parts with the field values filled
// in; ExpandNameTemplate joins them, while NextSequenceNumber matches them against existing names
// through MatchFrom. Because both go through Parts, a change to how a value is spelled reaches
// writing and matching together. Parts expects a template that CheckNameTemplate has accepted.
enum class Part { Text, Sequence, Utc };

struct NamePart {
    Part kind;
    std::string text;
};

// Bytes from 0x80 up pass, so the multi-byte letters of UTF-8 text stay whole; the parameter is
// unsigned because a signed char could never reach that range. A space or '/' becomes '_'.
char SafeForFileName(unsigned char c) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '+' || c >= 0x80;
    return keep ? static_cast<char>(c) : '_';
}

std::string Safe(const std::string &text) {
    std::string safe;
    for (const unsigned char c : text)
        safe += SafeForFileName(c);
    return safe;
}

// Whole seconds are written in seconds, the rest in milliseconds, so nothing is rounded: 30000
// gives "30s", 1500 gives "1500ms", 0 gives "0s".
std::string ExposureText(uint32_t ms) {
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%us", ms / 1000);
    else
        std::snprintf(text, sizeof text, "%ums", ms);
    return text;
}

// The template split at its fields; the field values filled in and made safe.
std::vector<NamePart> Parts(const std::string &nameTemplate, const NameFields &fields) {
    std::vector<NamePart> parts;
    // Extends the last part when that is text, so "{object}_{type}" ends up as a single text part;
    // only a time stamp or sequence number interrupts it.
    const auto text = [&](const std::string &value) {
        if (parts.empty() || parts.back().kind != Part::Text)
            parts.push_back({Part::Text, ""});
        parts.back().text += Safe(value);
    };
    for (size_t i = 0; i < nameTemplate.size();) {
        const size_t open = nameTemplate.find('{', i);
        text(nameTemplate.substr(i, open - i));
        if (open == std::string::npos)
            break;
        const size_t close = nameTemplate.find('}', open);
        const std::string field = nameTemplate.substr(open, close - open + 1);
        i = close + 1;
        if (field == "{object}") {
            text(fields.object);
        } else if (field == "{type}") {
            text(fields.type);
        } else if (field == "{exposure}") {
            text(ExposureText(fields.exposureMs));
        } else if (field == "{binning}") {
            text(std::to_string(fields.serialBin) + "x" + std::to_string(fields.parallelBin));
        } else if (field == "{filter}") {
            text(fields.filter);
        } else if (field == "{utc}") {
            char stamp[32];
            std::tm tm{};
            gmtime_r(&fields.utc, &tm);
            // These 15 characters are the shape MatchFrom tests for; change the two together.
            std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
            parts.push_back({Part::Utc, stamp});
        } else if (field == "{seq}") {
            char seq[16];
            // At least four digits, more when needed: 7 gives "0007", 12345 gives "12345".
            // MatchFrom's lower bound of 4 digits depends on this padding.
            std::snprintf(seq, sizeof seq, "%04u", fields.sequence);
            parts.push_back({Part::Sequence, seq});
        } else {
            throw std::invalid_argument("unknown field " + field); // CheckNameTemplate refuses it
        }
    }
    // A leading dot would hide the file.
    if (!parts.empty() && parts.front().kind == Part::Text) {
        // The dot can come from a field value, such as an object typed ".M31", which
        // CheckNameTemplate does not see. Each dot of the leading run is replaced: "..a" becomes
        // "__a".
        std::string &first = parts.front().text;
        for (size_t k = 0; k < first.size() && first[k] == '.'; ++k)
            first[k] = '_';
    }
    return parts;
}

bool DigitsAt(const std::string &name, size_t pos, size_t count) {
    if (pos > name.size() || name.size() - pos < count)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(pos),
                       name.begin() + static_cast<std::ptrdiff_t>(pos + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The end of a file name after its template's parts: ".fits", or "-<digits>.fits" where a
// taken name got a number.
bool IsNameEnd(std::string_view rest) {
    if (!rest.empty() && rest.front() == '-') {
        size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        // A '-' needs at least one digit: "-2.fits" is a name end, "-.fits" is not.
        if (digits == 1)
            return false;
        rest.remove_prefix(digits);
    }
    return rest == ".fits";
}

// Whether name[pos..] is made of parts[i..] and a name's end, the text parts as they stand, a
// time stamp as any 8 digits, "T" and 6 digits, a sequence number as 4 to 9 digits (the longest
// that lets the rest match is taken first). The first sequence number's digits go to `first`.
bool MatchFrom(const std::string &name, size_t pos, const std::vector<NamePart> &parts, size_t i,
               std::string &first) {
    // pos does not exceed the name's length here, which substr and compare need: a part moves it
    // only past characters already found.
    if (i == parts.size())
        return IsNameEnd(std::string_view(name).substr(pos));
    const NamePart &part = parts[i];
    switch (part.kind) {
    case Part::Text:
        return name.compare(pos, part.text.size(), part.text) == 0 &&
               MatchFrom(name, pos + part.text.size(), parts, i + 1, first);
    case Part::Utc:
        return DigitsAt(name, pos, 8) && pos + 8 < name.size() && name[pos + 8] == 'T' &&
               DigitsAt(name, pos + 9, 6) && MatchFrom(name, pos + 15, parts, i + 1, first);
    case Part::Sequence:
        // A shorter run is tried when the rest fails. For "{seq}{exposure}" at 30 s,
        // "000130s.fits" fails with 6 and 5 digits and matches with 4: "0001", then "30s".
        for (size_t digits = 9; digits >= 4; --digits) {
            if (!DigitsAt(name, pos, digits))
                continue;
            // Only the call that filled first may clear it on failure; a second {seq} must leave
            // the earlier number alone.
            const bool isFirst = first.empty();
            if (isFirst)
                first = name.substr(pos, digits);
            if (MatchFrom(name, pos + digits, parts, i + 1, first))
                return true;
            if (isFirst)
                first.clear();
        }
        return false;
    }
    return false;
}

} // namespace

const std::vector<std::string> &NameTemplateFields() {
    static const std::vector<std::string> fields = {"{object}", "{type}", "{exposure}", "{binning}",
                                                    "{filter}", "{utc}",  "{seq}"};
    return fields;
}

void CheckNameTemplate(const std::string &nameTemplate, bool filterGiven) {
    if (nameTemplate.empty())
        throw std::invalid_argument("the file name template is empty");
    if (nameTemplate.find('/') != std::string::npos)
        throw std::invalid_argument("'" + nameTemplate +
                                    "' holds a '/'; the files go into the output folder (-o)");
    if (nameTemplate[0] == '.')
        throw std::invalid_argument("'" + nameTemplate +
                                    "' begins with '.', which hides the files");
    for (size_t i = 0; i < nameTemplate.size(); ++i) {
        if (nameTemplate[i] == '}')
            throw std::invalid_argument("'" + nameTemplate + "' has a '}' without its '{'");
        if (nameTemplate[i] != '{')
            continue;
        // Searching for either brace catches a '{' inside an open field: in "{a{b}" the next brace
        // is '{', so the template is refused.
        const size_t close = nameTemplate.find_first_of("{}", i + 1);
        if (close == std::string::npos || nameTemplate[close] != '}')
            throw std::invalid_argument("'" + nameTemplate + "' has a '{' without its '}'");
        const std::string field = nameTemplate.substr(i, close - i + 1);
        const auto &known = NameTemplateFields();
        if (std::find(known.begin(), known.end(), field) == known.end()) {
            std::string list;
            for (const std::string &k : known)
                list += (list.empty() ? "" : " ") + k;
            throw std::invalid_argument("unknown field " + field + " in '" + nameTemplate +
                                        "'; the fields are " + list);
        }
        if (field == "{filter}" && !filterGiven)
            throw std::invalid_argument("'" + nameTemplate +
                                        "' uses {filter}, but no --filter is given");
        // Continues after the field, so a '}' seen at the top of the loop has no partner.
        i = close;
    }
}

std::string ExpandNameTemplate(const std::string &nameTemplate, const NameFields &fields) {
    std::string name;
    for (const NamePart &part : Parts(nameTemplate, fields))
        name += part.text;
    return name;
}

uint32_t NextSequenceNumber(const std::vector<std::string> &existing,
                            const std::string &nameTemplate, const NameFields &fields) {
    // The field values are made safe here just as in ExpandNameTemplate, so an object "M 31" is
    // looked for as "M_31".
    const std::vector<NamePart> parts = Parts(nameTemplate, fields);
    if (std::none_of(parts.begin(), parts.end(),
                     [](const NamePart &part) { return part.kind == Part::Sequence; }))
        return 1; // without {seq} a taken name gets "-2", "-3" ...
    uint32_t highest = 0;
    for (const std::string &name : existing) {
        std::string digits;
        // MatchFrom accepts at most 9 digits, so the number and highest + 1 fit 32 bits. Gaps are
        // not filled: 0001 and 0007 lead to 8.
        if (MatchFrom(name, 0, parts, 0, digits))
            highest = std::max<uint32_t>(highest, static_cast<uint32_t>(std::stoul(digits)));
    }
    return highest + 1;
}

} // namespace capture
