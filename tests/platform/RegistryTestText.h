// Helpers of the registry tests: file bytes written out by hand, independent of the store's
// own encoders.
#pragma once

#include "RegistryFileParser.h"

#include <ostream>
#include <string>
#include <string_view>

namespace platform::test {

// UTF-16LE bytes with the byte order mark, as regedit saves its files.
inline std::string Utf16LeFile(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

} // namespace platform::test

namespace platform {

// Readable failure messages for trees: one line per key and per value.
inline void PrintTo(const RegistryNode &node, std::ostream *out) {
    const auto print = [out](const RegistryNode &key, const std::string &path, auto &self) -> void {
        *out << "\n[" << path << "]";
        for (const RegistryValue &value : key.Values()) {
            *out << "\n  \"" << value.name << "\" type " << value.data.type << ":";
            for (const char byte : value.data.bytes) {
                *out << ' ' << std::hex << (static_cast<unsigned>(byte) & 0xFF) << std::dec;
            }
        }
        for (const std::string &line : key.KeptLines()) {
            *out << "\n  kept: " << line;
        }
        for (const RegistryNode &subkey : key.Subkeys()) {
            self(subkey, path + "\\" + subkey.Name(), self);
        }
    };
    print(node, "", print);
}

inline void PrintTo(const RegistryForeignSection &section, std::ostream *out) {
    *out << section.header;
    for (const std::string &line : section.lines) {
        *out << " | " << line;
    }
}

} // namespace platform
