// UTF-8 text to and from the Win32 API's wide characters (UTF-16 on Windows).
#pragma once

#include "TextEncoding.h"

#include <string>

inline std::wstring Wide(const std::string &utf8) {
    const std::u16string text = platform::Utf8ToUtf16(utf8);
    return {text.begin(), text.end()};
}

inline std::string Utf8(const std::wstring &wide) {
    return platform::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}
