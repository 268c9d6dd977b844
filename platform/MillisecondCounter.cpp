// The millisecond counter: timeGetTime on Windows, the monotonic clock elsewhere.
#include "MillisecondCounter.h"

#ifdef _WIN32
#include <windows.h>
// mmsystem.h needs the types of windows.h: a block of its own keeps clang-format from
// sorting it first.
#include <mmsystem.h>
#else
#include <time.h>
#endif

namespace platform {

namespace {
MillisecondSource g_source = nullptr;
void *g_context = nullptr;

uint32_t SystemMilliseconds() {
#ifdef _WIN32
    return timeGetTime();
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Truncation to 32 bits is the counter's wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
#endif
}
} // namespace

uint32_t MillisecondCounter() { return g_source ? g_source(g_context) : SystemMilliseconds(); }

void SetMillisecondSource(MillisecondSource source, void *context) {
    g_source = source;
    g_context = context;
}

} // namespace platform
