// Registry export file reader: decodes the file's text, then reads it line by line, keeping
// what it does not take where a save can write it back.
#include "RegistryFileParser.h"

#include "TextEncoding.h"

#include <optional>

namespace platform {

namespace {

constexpr std::string_view kVersion4Header = "REGEDIT4";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameRegistryName(s.substr(0, prefix.size()), prefix);
}

std::optional<uint32_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// 1 to `maxDigits` hex digits and nothing else.
std::optional<uint32_t> ParseHexNumber(std::string_view digits, size_t maxDigits) {
    if (digits.empty() || digits.size() > maxDigits) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char c : digits) {
        const auto digit = HexDigit(c);
        if (!digit) {
            return std::nullopt;
        }
        value = (value << 4) | *digit;
    }
    return value;
}

// The file's text as UTF-8: UTF-16 after its byte order mark, or without one when the first
// character (ASCII in every registry file) shows a zero byte beside it; else 8-bit text.
std::string DecodeFileText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        return Utf16LeBytesToUtf8(bytes.substr(2));
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return Utf16BeBytesToUtf8(bytes.substr(2));
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return EightBitToUtf8(bytes.substr(3));
    }
    if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') {
        return Utf16LeBytesToUtf8(bytes);
    }
    if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0') {
        return Utf16BeBytesToUtf8(bytes);
    }
    return EightBitToUtf8(bytes);
}

// The text's lines one at a time, with a look at the next; lines end in CR LF, LF or a lone
// CR. Nothing is held per line, so blank lines cost nothing.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return next_ >= text_.size(); }
    size_t Number() const { return number_; } // of the line last taken, from 1

    std::string_view Peek() const { return text_.substr(next_, EndOfLine() - next_); }

    std::string_view Take() {
        const size_t end = EndOfLine();
        const std::string_view line = text_.substr(next_, end - next_);
        next_ = end + (text_.substr(end).starts_with("\r\n") ? 2 : 1);
        ++number_;
        return line;
    }

private:
    size_t EndOfLine() const { return std::min(text_.find_first_of("\r\n", next_), text_.size()); }

    std::string_view text_;
    size_t next_ = 0;
    size_t number_ = 0;
};

// The elements of a key path (empty ones skipped, as SplitKeyPath does), counted without
// taking them apart, and the first of them.
size_t CountKeyPathElements(std::string_view path) {
    size_t count = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        count += path[i] != '\\' && (i == 0 || path[i - 1] == '\\');
    }
    return count;
}

std::string_view FirstKeyPathElement(std::string_view path) {
    const size_t start = std::min(path.find_first_not_of('\\'), path.size());
    const size_t end = std::min(path.find('\\', start), path.size());
    return path.substr(start, end - start);
}

// A quoted text at the start of `s` with its \\ and \" escapes undone; other backslashes
// stand for themselves. Advances `s` past the closing quote; empty when it is missing.
std::optional<std::string> TakeQuoted(std::string_view &s) {
    if (s.empty() || s.front() != '"') {
        return std::nullopt;
    }
    std::string text;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            text += s[++i];
        } else if (s[i] == '"') {
            s.remove_prefix(i + 1);
            return text;
        } else {
            text += s[i];
        }
    }
    return std::nullopt;
}

// Comma-separated bytes, e.g. "41,00,42,00,"; a trailing comma is allowed.
std::optional<std::string> ParseHexBytes(std::string_view list) {
    std::string bytes;
    while (!TrimLeft(list).empty()) {
        const size_t comma = std::min(list.find(','), list.size());
        const auto byte = ParseHexNumber(TrimRight(TrimLeft(list.substr(0, comma))), 2);
        if (!byte) {
            return std::nullopt;
        }
        bytes += static_cast<char>(*byte);
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return bytes;
}

class RegistryFileReader {
public:
    explicit RegistryFileReader(std::string_view text) : lines_(text) {}

    RegistryFile Read() {
        while (!lines_.AtEnd()) {
            const std::string_view raw = lines_.Take();
            const std::string_view line = TrimLeft(raw);
            if (line.empty()) {
                continue;
            }
            if (!formatSeen_) {
                // Only the first line that is not blank or a comment names the format.
                if (line.front() == ';') {
                    file_.preamble.emplace_back(raw);
                    continue;
                }
                const std::string_view format = TrimRight(line);
                if (format != kVersion4Header && format != kRegistryFormatLine) {
                    return Refused("it does not begin with \"" + std::string(kRegistryFormatLine) +
                                   "\" or \"" + std::string(kVersion4Header) + "\"");
                }
                eightBitTexts_ = format == kVersion4Header;
                formatSeen_ = true;
            } else if (line.front() == '[') {
                if (!ReadSectionHeader(raw, TrimRight(line))) {
                    return Refused(std::move(problem_));
                }
            } else if (section_ == Section::Key && (line.front() == '"' || line.front() == '@')) {
                ReadValueLine(raw, line);
            } else {
                Keep(raw);
            }
        }
        return std::move(file_);
    }

private:
    // Where the lines being read belong.
    enum class Section {
        Preamble, // before the first section header
        Key,      // a key below HKEY_CURRENT_USER: key_
        Foreign,  // the last of file_.foreignSections
        Deleted,  // after a key deletion, whose lines regedit ignores
    };

    static RegistryFile Refused(std::string problem) {
        RegistryFile refused;
        refused.problem = std::move(problem);
        return refused;
    }

    // A line the reader does not take, kept with the section it stands in.
    void Keep(std::string_view raw) {
        switch (section_) {
        case Section::Preamble:
            file_.preamble.emplace_back(raw);
            break;
        case Section::Key:
            key_->KeepLine(std::string(raw));
            break;
        case Section::Foreign:
            file_.foreignSections.back().lines.emplace_back(raw);
            break;
        case Section::Deleted:
            file_.dropsLines = true;
            break;
        }
    }

    // False, with problem_ set, when the header nests keys deeper than the store holds.
    bool ReadSectionHeader(std::string_view raw, std::string_view line) {
        std::string_view path;
        bool deletion = false;
        if (line.size() >= 2 && line.back() == ']') {
            path = line.substr(1, line.size() - 2);
            deletion = path.starts_with('-');
            if (deletion) {
                path.remove_prefix(1);
            }
        }
        const size_t elements = CountKeyPathElements(path);
        if (elements == 0 || !SameRegistryName(FirstKeyPathElement(path), kRegistryRootName) ||
            (deletion && elements == 1)) {
            // Another root, a header that cannot be read, or a deletion of the root itself
            // (which regedit never does): kept as it stands.
            file_.foreignSections.push_back({std::string(raw), {}});
            section_ = Section::Foreign;
            return true;
        }
        const size_t depth = elements - 1; // below the root
        if (depth > kMaxRegistryKeyDepth) {
            problem_ = "line " + std::to_string(lines_.Number()) + " nests keys " +
                       std::to_string(depth) + " levels deep, and this program reads at most " +
                       std::to_string(kMaxRegistryKeyDepth);
            return false;
        }
        std::vector<std::string> keyPath = SplitKeyPath(path);
        keyPath.erase(keyPath.begin());
        if (deletion) {
            file_.dropsLines |= file_.root.DeletePath(keyPath);
            section_ = Section::Deleted;
        } else {
            key_ = &file_.root.CreatePath(keyPath);
            section_ = Section::Key;
        }
        return true;
    }

    void ReadValueLine(std::string_view raw, std::string_view line) {
        std::vector<std::string_view> spanned{raw}; // kept when the value cannot be read
        if (!ReadValue(line, spanned)) {
            for (const std::string_view taken : spanned) {
                if (!TrimLeft(taken).empty()) {
                    key_->KeepLine(std::string(taken));
                }
            }
        }
    }

    // Sets or removes the value; false when the line cannot be read. `spanned` receives the
    // continuation lines the value takes.
    bool ReadValue(std::string_view line, std::vector<std::string_view> &spanned) {
        std::string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (auto quoted = TakeQuoted(line)) {
            name = std::move(*quoted);
        } else {
            return false;
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() != '=') {
            return false;
        }
        std::string_view data = TrimRight(TrimLeft(line.substr(1)));
        std::string joined;
        if (StartsWithNoCase(data, "hex")) {
            joined = JoinContinuationLines(data, spanned);
            data = joined;
        }
        if (data == "-") {
            key_->RemoveValue(name);
            return true;
        }
        auto value = ParseData(data);
        if (value) {
            key_->SetValue(name, std::move(*value));
        }
        return value.has_value();
    }

    // Hex data goes on over the following lines while a line ends in a backslash.
    std::string JoinContinuationLines(std::string_view first,
                                      std::vector<std::string_view> &spanned) {
        std::string data(first);
        while (!data.empty() && data.back() == '\\' && !lines_.AtEnd()) {
            const std::string_view following = TrimRight(TrimLeft(lines_.Peek()));
            if (!following.empty() &&
                std::string_view("[\"@;").find(following.front()) != std::string_view::npos) {
                break; // a damaged file: the next entry starts here
            }
            data.pop_back();
            data += following;
            spanned.push_back(lines_.Take());
        }
        if (!data.empty() && data.back() == '\\') {
            data.pop_back();
        }
        return data;
    }

    std::optional<RegistryData> ParseData(std::string_view data) const {
        if (data.starts_with('"')) {
            auto text = TakeQuoted(data);
            if (!text || !TrimLeft(data).empty()) {
                return std::nullopt;
            }
            return StringData(kRegSz, *text);
        }
        if (StartsWithNoCase(data, "dword:")) {
            const auto value = ParseHexNumber(data.substr(6), 8);
            return value ? std::optional(DwordData(*value)) : std::nullopt;
        }
        uint32_t type = kRegBinary;
        if (StartsWithNoCase(data, "hex:")) {
            data.remove_prefix(4);
        } else if (StartsWithNoCase(data, "hex(")) {
            const size_t close = data.find("):");
            const auto number = close == std::string_view::npos
                                    ? std::nullopt
                                    : ParseHexNumber(data.substr(4, close - 4), 8);
            if (!number) {
                return std::nullopt;
            }
            type = *number;
            data.remove_prefix(close + 2);
        } else {
            return std::nullopt;
        }
        auto bytes = ParseHexBytes(data);
        if (!bytes) {
            return std::nullopt;
        }
        const bool text = type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
        if (text && eightBitTexts_) {
            // REGEDIT4 files hold texts in the 8-bit code page; in memory they are UTF-16LE.
            *bytes = Utf8ToUtf16LeBytes(EightBitToUtf8(*bytes));
        }
        return RegistryData{type, std::move(*bytes)};
    }

    LineCursor lines_;
    RegistryFile file_;
    Section section_ = Section::Preamble;
    RegistryNode *key_ = nullptr; // the key of a Section::Key; nodes stay where they are
    bool formatSeen_ = false;
    bool eightBitTexts_ = false; // REGEDIT4: texts in hex data are 8-bit, not UTF-16LE
    std::string problem_;
};

} // namespace

RegistryFile ParseRegistryFile(std::string_view fileBytes) {
    if (fileBytes.size() > kMaxRegistryFileBytes) {
        RegistryFile refused;
        refused.problem = TooLargeRegistryFileProblem();
        return refused;
    }
    const std::string text = DecodeFileText(fileBytes);
    return RegistryFileReader(text).Read();
}

std::string TooLargeRegistryFileProblem() {
    return "it is larger than " + std::to_string(kMaxRegistryFileBytes >> 20) +
           " MiB, the most this program reads";
}

} // namespace platform
