// Port access check of the hardware build: asks the kernel for the card's whole search range.
#include "CardPortAccess.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {
// The bases searched in auto-address mode, 0x200..0x3F0, with their sixteen ports each.
constexpr unsigned long CardPortsFirst = 0x200;
constexpr unsigned long CardPortsCount = 0x200;
} // namespace

bool CardPortsReachable() {
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
    // Needs CAP_SYS_RAWIO. The grant is given back at once: the port layer asks for each
    // card window itself when it first uses it.
    if (ioperm(CardPortsFirst, CardPortsCount, 1) != 0)
        return false;
    ioperm(CardPortsFirst, CardPortsCount, 0);
    return true;
#elif defined(_WIN32)
    // Windows 95, 98 and ME (high bit of the version set) let user code use the ports;
    // the NT family does not.
    return (GetVersion() & 0x80000000u) != 0;
#else
    (void)CardPortsFirst;
    (void)CardPortsCount;
    return false;
#endif
}
