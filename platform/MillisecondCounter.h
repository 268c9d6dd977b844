// The system's 32-bit millisecond counter: wraps after 2^32 ms; only differences matter.
#pragma once

#include <cstdint>

namespace platform {

uint32_t MillisecondCounter();

// Tests replace the counter with a function of their own; null restores the system's.
using MillisecondSource = uint32_t (*)(void *context);
void SetMillisecondSource(MillisecondSource source, void *context);

} // namespace platform
