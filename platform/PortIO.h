// The one narrow door to the Pellix card's I/O ports: byte reads and writes, and blocks of
// 16-bit reads from the FIFO data port. Hardware, simulator and test fakes all sit behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class PortIO {
public:
    virtual ~PortIO() = default;

    virtual uint8_t ReadByte(uint16_t port) = 0;
    virtual void WriteByte(uint16_t port, uint8_t value) = 0;

    // `count` consecutive 16-bit reads of one port, stored in order at `destination`
    // (2 bytes a word, host byte order; `destination` need not be aligned).
    virtual void ReadWords(uint16_t port, void *destination, uint32_t count) = 0;

    // Asks the system for access to the sixteen ports of the card at `base` and no others;
    // false when it is refused. Layers that need no grant (simulations, fakes) say true.
    virtual bool OpenCardWindow(uint16_t /*base*/) { return true; }
    // Gives the access asked for by OpenCardWindow back.
    virtual void CloseCardWindow(uint16_t /*base*/) {}

    // What one process at a time may own to drive the card at `base`: a lock file's path
    // (POSIX) or a mutex name (Windows), taken with platform::CardLock. Empty when there is
    // nothing to share (a fake, an empty bus).
    virtual std::string CardLockName(uint16_t /*base*/) const { return {}; }
};

// The port layer the process uses: one put in place by SetPorts(), else the default, created
// at the first call from the choice below.
PortIO &Ports();

// Replaces the port layer (tests, tools); borrowed, not owned. Null brings the default back.
void SetPorts(PortIO *ports);

// Makes a program's or library variant's own port layer.
using PortsFactory = std::unique_ptr<PortIO> (*)();

// Chooses the default port layer. Each variant does it in a small file of its own as it is
// loaded (static initialisation, before anything can call Ports()): the hardware variants take
// the card's real ports, the simulator variants the simulated unit. Without a choice the
// default is an empty ISA bus (EmptyBusPorts).
void ChooseDefaultPorts(PortsFactory factory);

// A new port layer of the chosen kind (an empty bus without a choice), apart from the one
// Ports() holds.
std::unique_ptr<PortIO> CreateDefaultPorts();

} // namespace platform
