// Where the configuration lives in the registry, as the configuration program writes it and
// the driver and the simulator read it: the key below HKEY_CURRENT_USER, and the rule that
// turns the stored active CCD into the name of the subkey that defines it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

inline constexpr const char *ConfigurationKeyPath = "\\Software\\Corvane\\Brantis Configuration";

// The CCD taken when the configuration names none.
inline constexpr const char *DefaultActiveCCD = "KAF 1400";

// The longest active CCD name the driver keeps, in bytes: a longer one is cut.
inline constexpr size_t ActiveCCDMaxLength = 16;

// The active CCD that the stored ActiveCCD value names: without the leading and trailing
// characters whose code is 32 or less, cut to ActiveCCDMaxLength bytes (never inside a UTF-8
// character), and DefaultActiveCCD when nothing is left or nothing is stored.
std::string ActiveCCDName(const std::optional<std::string> &stored);

// The path of the subkey that defines the CCD `name`; empty when no subkey can have that name
// (a backslash would reach a key further down instead).
std::optional<std::string> CCDKeyPath(const std::string &name);

} // namespace platform
