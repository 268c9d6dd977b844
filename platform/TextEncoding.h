// Conversions between the texts of the registry (UTF-8 in memory) and the encodings of its
// files and of the Windows API: UTF-16LE and the 8-bit Windows-1252 code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

bool IsValidUtf8(std::string_view bytes);

// Each byte of Windows-1252 becomes its UTF-8 character; the five bytes the code page
// leaves undefined map to the C1 controls of the same number, as Windows does.
std::string Windows1252ToUtf8(std::string_view bytes);

// 8-bit text of unknown encoding: valid UTF-8 is taken as it is, anything else as 1252.
std::string EightBitToUtf8(std::string_view bytes);

// Malformed UTF-8 sequences and unpaired surrogates become U+FFFD, one per fault.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16LE or UTF-16BE as bytes (no byte order mark); an odd trailing byte is ignored.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
std::string Utf16BeBytesToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LeBytes(std::string_view text);

} // namespace platform
