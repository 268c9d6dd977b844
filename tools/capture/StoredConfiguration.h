// The camera configuration as stored, read only for what the camera's parameters do not
// tell: whether one is stored at all, the card's address, and how long a row shift takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace capture {

bool ConfigurationStored();

// The card address of the stored configuration; empty when none is stored.
std::optional<uint32_t> ConfiguredCardAddress();

// One row shifted toward the serial register, microseconds: the CCD's parallel states times
// its parallel delay, at least 1; empty when the CCD has no stored definition.
std::optional<uint32_t> RowShiftMicroseconds(const std::string &ccdName);

} // namespace capture
