// The card's I/O ports on real hardware (Linux on x86): each 16-port window is granted with
// ioperm when the driver opens it or on its first use (the configuration program's search);
// where access is refused the ports read as an empty ISA bus.
#pragma once

#include "CardAddresses.h"
#include "PortIO.h"

#include <array>

namespace platform {

// The processor's port instructions and the system's grant of access to them; tests put
// fakes in their place so that no real port is ever touched.
struct PortInstructions {
    int (*grantAccess)(unsigned long firstPort, unsigned long portCount, int turnOn); // 0: granted
    uint8_t (*readByte)(uint16_t port);
    void (*writeByte)(uint16_t port, uint8_t value);
    void (*readWords)(uint16_t port, void *destination, uint32_t count);
};

// ioperm, inb, outb and rep insw; on other systems every grant is refused.
PortInstructions SystemPortInstructions();

class HardwarePorts final : public PortIO {
public:
    explicit HardwarePorts(const PortInstructions &instructions = SystemPortInstructions());

    // Without access: reads give 0xFF (nothing drives an empty ISA bus), writes go nowhere,
    // so the driver ends in its normal time-out.
    uint8_t ReadByte(uint16_t port) override;
    void WriteByte(uint16_t port, uint8_t value) override;
    void ReadWords(uint16_t port, void *destination, uint32_t count) override;

    // Asks for the window at `base` now, and again after a refusal (the process may have
    // gained the right since).
    bool OpenCardWindow(uint16_t base) override;
    void CloseCardWindow(uint16_t base) override;
    // /run/lock/brantis-pellix-0x220.lock (POSIX), "pellix 0x220" (Windows): every program
    // that drives the card at that base, whoever runs it, meets the same lock.
    std::string CardLockName(uint16_t base) const override;

private:
    static constexpr unsigned kWindowPorts = CardWindowPorts;

    enum class WindowAccess : uint8_t { NotAsked, Granted, Refused };

    bool HasAccess(uint16_t port);

    PortInstructions instructions_;
    std::array<WindowAccess, 0x10000 / kWindowPorts> windows_{}; // all NotAsked
};

} // namespace platform
