// `--list-params`: every camera parameter with its access, value, range and entries.
#pragma once

#include "DriverLibrary.h"

#include <cstdio>

namespace capture {

void PrintParameters(const DriverLibrary &driver, int16_t handle, std::FILE *out);

} // namespace capture
