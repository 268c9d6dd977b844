// The configuration's registry key and the rule for its active CCD.
#include "ConfigurationKey.h"

namespace platform {

namespace {

// Removes leading and trailing characters whose code is 32 or less.
std::string Trimmed(const std::string &text) {
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The first ActiveCCDMaxLength bytes of a name, without splitting a UTF-8 character at the cut.
std::string CutToMaxLength(const std::string &name) {
    if (name.size() <= ActiveCCDMaxLength)
        return name;
    size_t length = ActiveCCDMaxLength;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return name.substr(0, length);
}

} // namespace

std::string ActiveCCDName(const std::optional<std::string> &stored) {
    const std::string name = Trimmed(stored.value_or(""));
    return name.empty() ? DefaultActiveCCD : CutToMaxLength(name);
}

std::optional<std::string> CCDKeyPath(const std::string &name) {
    if (name.find('\\') != std::string::npos)
        return std::nullopt;
    return std::string(ConfigurationKeyPath) + "\\" + name;
}

} // namespace platform
