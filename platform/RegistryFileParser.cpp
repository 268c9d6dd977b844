// Registry export file reader: decodes the file's text, then reads it line by line.
#include "RegistryFileParser.h"

#include "TextEncoding.h"

#include <optional>

namespace platform {

namespace {

constexpr std::string_view kRootName = "HKEY_CURRENT_USER";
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

// The file's text as UTF-8: UTF-16LE after its byte order mark, else 8-bit text.
std::string DecodeFileText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        return Utf16LeBytesToUtf8(bytes.substr(2));
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return EightBitToUtf8(bytes);
}

// Lines end in CR LF, LF or a lone CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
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
    explicit RegistryFileReader(std::string_view text) : lines_(SplitLines(text)) {}

    RegistryNode Read() {
        for (next_ = 0; next_ < lines_.size();) {
            const std::string_view line = TrimLeft(lines_[next_++]);
            if (line.empty() || line.front() == ';') {
                continue;
            }
            if (line.front() == '[') {
                ReadSectionHeader(line);
            } else if (line.front() == '"' || line.front() == '@') {
                ReadValueLine(line);
            } else if (!headerSeen_) {
                // Only the first line that is not blank or a comment names the format.
                eightBitTexts_ = TrimRight(line) == kVersion4Header;
            }
            headerSeen_ = true;
        }
        return std::move(root_);
    }

private:
    void ReadSectionHeader(std::string_view line) {
        key_ = nullptr; // until a usable header names the key, values go nowhere
        line = TrimRight(line);
        if (line.size() < 2 || line.back() != ']') {
            return;
        }
        std::string_view path = line.substr(1, line.size() - 2);
        const bool deletion = path.starts_with('-');
        if (deletion) {
            path.remove_prefix(1);
        }
        std::vector<std::string> elements = SplitKeyPath(path);
        if (elements.empty() || !SameRegistryName(elements.front(), kRootName)) {
            return;
        }
        elements.erase(elements.begin());
        if (!deletion) {
            key_ = &root_.CreatePath(elements);
        } else if (!elements.empty()) {
            root_.DeletePath(elements); // regedit never deletes the root itself
        }
    }

    void ReadValueLine(std::string_view line) {
        std::string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (auto quoted = TakeQuoted(line)) {
            name = std::move(*quoted);
        } else {
            return;
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() != '=') {
            return;
        }
        std::string_view data = TrimRight(TrimLeft(line.substr(1)));
        std::string joined;
        if (StartsWithNoCase(data, "hex")) {
            joined = JoinContinuationLines(data);
            data = joined;
        }
        if (key_ == nullptr) {
            return;
        }
        if (data == "-") {
            key_->RemoveValue(name);
        } else if (auto value = ParseData(data)) {
            key_->SetValue(name, std::move(*value));
        }
    }

    // Hex data goes on over the following lines while a line ends in a backslash.
    std::string JoinContinuationLines(std::string_view first) {
        std::string data(first);
        while (!data.empty() && data.back() == '\\' && next_ < lines_.size()) {
            const std::string_view following = TrimRight(TrimLeft(lines_[next_]));
            if (!following.empty() &&
                std::string_view("[\"@;").find(following.front()) != std::string_view::npos) {
                break; // a damaged file: the next entry starts here
            }
            data.pop_back();
            data += following;
            ++next_;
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

    std::vector<std::string_view> lines_;
    size_t next_ = 0;
    RegistryNode root_;
    RegistryNode *key_ = nullptr; // the key of the current section
    bool headerSeen_ = false;
    bool eightBitTexts_ = false; // REGEDIT4: texts in hex data are 8-bit, not UTF-16LE
};

} // namespace

RegistryNode ParseRegistryFile(std::string_view fileBytes) {
    const std::string text = DecodeFileText(fileBytes);
    return RegistryFileReader(text).Read();
}

} // namespace platform
