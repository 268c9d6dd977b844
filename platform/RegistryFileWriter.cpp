// Registry export file writer: texts quoted where regedit reads them back unchanged, every
// other value as hex bytes.
#include "RegistryFileWriter.h"

#include "TextEncoding.h"

#include <cstdio>

namespace platform {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kHexLineWidth = 76; // characters before a line of hex bytes is continued

// Escapes just the two characters that TakeQuoted in the reader unescapes, so C:\a goes out as
// "C:\\a". A line break passes through as it is, which is why QuotableText turns such texts away
// beforehand.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + '"';
}

// A REG_SZ goes in quotes when reading the quotes back gives the very same bytes, which
// rules out line breaks, missing terminators, inner NULs and unpaired surrogates.
std::optional<std::string> QuotableText(const RegistryData &data) {
    if (data.type != kRegSz) {
        return std::nullopt;
    }
    auto text = StringOf(data);
    // StringOf stops at the first zero unit, so building the data anew and comparing shows
    // whatever it left out: an "a" stored without its terminator is two bytes, but comes back as
    // four. Line breaks would survive that comparison, yet the reader ends a line at them, hence
    // the separate test.
    if (!text || text->find_first_of("\r\n") != std::string::npos ||
        StringData(kRegSz, *text) != data) {
        return std::nullopt;
    }
    return text;
}

// `lineStart` is the offset in `out` where the current line begins, so the value's name and the
// type prefix count towards the width of the first line. Empty data leaves the prefix alone, which
// the reader takes as zero bytes.
void AppendHexData(std::string &out, size_t lineStart, const RegistryData &data) {
    char buffer[16];
    if (data.type == kRegBinary) {
        out += "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", data.type);
        out += buffer;
    }
    for (size_t i = 0; i < data.bytes.size(); ++i) {
        // The 3 is for two digits and a comma. A continued line holds two spaces and 24 bytes, 74
        // characters, since a 25th would make 77; the backslash comes on top.
        if (out.size() - lineStart + 3 > kHexLineWidth) {
            out += '\\';
            out += kLineEnd;
            lineStart = out.size();
            out += "  ";
        }
        // Without the cast, a byte such as 80 could be sign-extended and print as ffffff80.
        std::snprintf(buffer, sizeof buffer, "%02x", static_cast<uint8_t>(data.bytes[i]));
        out += buffer;
        if (i + 1 < data.bytes.size()) {
            out += ',';
        }
    }
}

void AppendValue(std::string &out, const RegistryValue &value) {
    const size_t lineStart = out.size();
    out += value.name.empty() ? "@" : Quoted(value.name);
    out += '=';
    // The order matters: DwordOf takes only a REG_DWORD of exactly four bytes, so one of another
    // length falls through to the hex form, which keeps both its type and its bytes.
    if (const auto dword = DwordOf(value.data)) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", *dword);
        out += buffer;
    } else if (const auto text = QuotableText(value.data)) {
        out += Quoted(*text);
    } else {
        AppendHexData(out, lineStart, value.data);
    }
    out += kLineEnd;
}

void AppendLine(std::string &out, std::string_view line) {
    out += line;
    out += kLineEnd;
}

void AppendSection(std::string &out, std::string_view path, const RegistryNode &key) {
    out += '[';
    out += path;
    out += ']';
    out += kLineEnd;
    for (const RegistryValue &value : key.Values()) {
        AppendValue(out, value);
    }
    // Kept lines must stand under their own key's header, because the reader gives a line to the
    // section it is in.
    for (const std::string &line : key.KeptLines()) {
        AppendLine(out, line);
    }
    out += kLineEnd;
}

// An empty key without subkeys still needs a header, as no longer path would bring it back on
// reading.
bool NeedsSection(const RegistryNode &key) {
    return !key.Values().empty() || !key.KeptLines().empty() || key.Subkeys().empty();
}

// Every key below the root in preorder, without recursion: one path grows and shrinks.
void AppendKeyTree(std::string &out, const RegistryNode &root) {
    struct Level {
        RegistryNode::SubkeyList::const_iterator next, end;
        size_t pathLength; // of the parent's path
    };
    std::string path(kRegistryRootName);
    std::vector<Level> levels{{root.Subkeys().begin(), root.Subkeys().end(), path.size()}};
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.end) {
            levels.pop_back();
            continue;
        }
        const RegistryNode &key = *level.next++;
        // Cuts the path back to the parent before the next name is added: after
        // HKEY_CURRENT_USER\A\B, a sibling C of A starts again from the 17 characters of the
        // root's name.
        path.resize(level.pathLength);
        path += '\\';
        path += key.Name();
        if (NeedsSection(key)) {
            AppendSection(out, path, key);
        }
        // This may move the storage of `levels`, so `level` must not be used after it. A key
        // without subkeys adds an empty level, which the next round pops.
        levels.push_back({key.Subkeys().begin(), key.Subkeys().end(), path.size()});
    }
}

std::string FormatParts(const RegistryNode &root, const std::vector<std::string> &preamble,
                        const std::vector<RegistryForeignSection> &foreignSections) {
    std::string text(kRegistryFormatLine);
    text += kLineEnd;
    text += kLineEnd;
    for (const std::string &line : preamble) {
        AppendLine(text, line);
    }
    if (!preamble.empty()) {
        text += kLineEnd;
    }
    // The root is written here because AppendKeyTree starts with its subkeys. An empty root needs
    // no header: the reader starts out with one.
    if (!root.Values().empty() || !root.KeptLines().empty()) {
        AppendSection(text, kRegistryRootName, root);
    }
    AppendKeyTree(text, root);
    for (const RegistryForeignSection &section : foreignSections) {
        AppendLine(text, section.header);
        for (const std::string &line : section.lines) {
            AppendLine(text, line);
        }
        text += kLineEnd;
    }
    // The byte order mark is joined on after the conversion, as its two raw bytes are not UTF-8
    // text.
    return "\xFF\xFE" + Utf8ToUtf16LeBytes(text);
}

} // namespace

std::string FormatRegistryFile(const RegistryFile &file) {
    return FormatParts(file.root, file.preamble, file.foreignSections);
}

std::string FormatRegistryFile(const RegistryNode &root) {
    return FormatParts(root, {}, {});
}

} // namespace platform
