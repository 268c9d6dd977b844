// Direct port access for the hardware build of the driver and the configuration program.
#include "HardwarePorts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define BRANTIS_HAS_PORT_INSTRUCTIONS 1
#endif

namespace platform {

// On Windows the port instructions come from WindowsPorts.cpp.
#ifndef _WIN32
namespace {

#ifdef BRANTIS_HAS_PORT_INSTRUCTIONS
int SystemGrantAccess(unsigned long firstPort, unsigned long portCount, int turnOn) {
    return ::ioperm(firstPort, portCount, turnOn);
}
uint8_t SystemReadByte(uint16_t port) {
    return ::inb(port);
}
void SystemWriteByte(uint16_t port, uint8_t value) {
    ::outb(value, port);
}
void SystemReadWords(uint16_t port, void *destination, uint32_t count) {
    ::insw(port, destination, count); // rep insw; x86 stores need no alignment
}
#else
// No port instructions here: access is always refused, so the others are never reached.
int SystemGrantAccess(unsigned long, unsigned long, int) {
    return -1;
}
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
#endif

HardwarePorts::HardwarePorts(const PortInstructions &instructions) : instructions_(instructions) {}

bool HardwarePorts::HasAccess(uint16_t port) {
    WindowAccess &access = windows_[port / kWindowPorts];
    if (access == WindowAccess::NotAsked) {
        // The base address is the configuration's business, so each window is asked for on
        // first use, once: a refusal is remembered rather than asked again at every access.
        const unsigned long firstPort = port & ~(kWindowPorts - 1u);
        access = instructions_.grantAccess(firstPort, kWindowPorts, 1) == 0 ? WindowAccess::Granted
                                                                            : WindowAccess::Refused;
    }
    return access == WindowAccess::Granted;
}

uint8_t HardwarePorts::ReadByte(uint16_t port) {
    return HasAccess(port) ? instructions_.readByte(port) : 0xFF;
}

void HardwarePorts::WriteByte(uint16_t port, uint8_t value) {
    if (HasAccess(port)) {
        instructions_.writeByte(port, value);
    }
}

void HardwarePorts::ReadWords(uint16_t port, void *destination, uint32_t count) {
    if (HasAccess(port)) {
        instructions_.readWords(port, destination, count);
    } else {
        std::memset(destination, 0xFF, static_cast<size_t>(count) * 2); // words of 0xFFFF
    }
}

bool HardwarePorts::OpenCardWindow(uint16_t base) {
    const unsigned long firstPort = base & ~(kWindowPorts - 1u);
    WindowAccess &access = windows_[firstPort / kWindowPorts];
    if (access != WindowAccess::Granted)
        access = instructions_.grantAccess(firstPort, kWindowPorts, 1) == 0 ? WindowAccess::Granted
                                                                            : WindowAccess::Refused;
    return access == WindowAccess::Granted;
}

void HardwarePorts::CloseCardWindow(uint16_t base) {
    const unsigned long firstPort = base & ~(kWindowPorts - 1u);
    WindowAccess &access = windows_[firstPort / kWindowPorts];
    if (access == WindowAccess::Granted)
        instructions_.grantAccess(firstPort, kWindowPorts, 0);
    access = WindowAccess::NotAsked;
}

std::string HardwarePorts::CardLockName(uint16_t base) const {
    char name[32];
    std::snprintf(name, sizeof name, "pellix-0x%03x", base);
#ifdef _WIN32
    return name;
#else
    // The system's folder for device locks, shared by all users; /tmp where there is none.
    std::error_code error;
    const char *folder = std::filesystem::is_directory("/run/lock", error) ? "/run/lock" : "/tmp";
    return std::string(folder) + "/brantis-" + name + ".lock";
#endif
}

} // namespace platform
