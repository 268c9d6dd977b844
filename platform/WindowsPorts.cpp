// The processor's port instructions for the hardware build on Windows: usable from user code
// on Windows 95, 98 and ME only; on the NT family every grant is refused (empty bus).
#include "HardwarePorts.h"

#include <cstring>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

namespace {

// Windows 95, 98 and ME leave IN and OUT open to user code. The NT family traps them (the
// process would die of a privileged-instruction fault), and no 64-bit Windows is of the
// older family, so there the card is out of reach and reads as an empty bus.
bool UserCodeMayUsePorts() {
#if defined(__i386__)
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
#else
    return false;
#endif
}

int SystemGrantAccess(unsigned long, unsigned long, int) {
    // The answer cannot change while the process runs; ask the system once.
    static const bool allowed = UserCodeMayUsePorts();
    return allowed ? 0 : -1;
}

#if defined(__i386__)
uint8_t SystemReadByte(uint16_t port) {
    uint8_t value;
    __asm__ volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void SystemWriteByte(uint16_t port, uint8_t value) {
    __asm__ volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void SystemReadWords(uint16_t port, void *destination, uint32_t count) {
    // rep insw stores at ES:EDI upwards (the direction flag is clear by the calling
    // convention); x86 stores need no alignment.
    __asm__ volatile("rep insw" : "+D"(destination), "+c"(count) : "d"(port) : "memory");
}
#else
// Never reached: access is always refused here (see UserCodeMayUsePorts).
uint8_t SystemReadByte(uint16_t) {
    return 0xFF;
}
void SystemWriteByte(uint16_t, uint8_t) {}
void SystemReadWords(uint16_t, void *destination, uint32_t count) {
    std::memset(destination, 0xFF, static_cast<size_t>(count) * 2);
}
#endif

} // namespace

PortInstructions SystemPortInstructions() {
    return {SystemGrantAccess, SystemReadByte, SystemWriteByte, SystemReadWords};
}

} // namespace platform
