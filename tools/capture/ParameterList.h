// `--list-params`: every camera parameter with its access, value, range and entries.
#pragma once

#include "KevraLibrary.h"

#include <cstdio>

namespace capture {

void PrintParameters(const kevra::Library &driver, int16_t handle, std::FILE *out);

} // namespace capture
