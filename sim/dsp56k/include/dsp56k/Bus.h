// The board a DSP56001 core sits in: external memory and the I/O pages, as the core sees them.
#pragma once

#include <cstdint>

namespace dsp56k {

using Word = std::uint32_t; // a 24-bit DSP word in the low bits; the high 8 bits are always 0

enum class Space : std::uint8_t { X, Y, P };

// One external bus access. The core fills in the clock; the device may stretch the
// access by adding wait clocks (how a slow peripheral paces the firmware).
struct BusCycle {
    std::uint64_t clock = 0; // oscillator clocks since power-up at the start of the instruction
    std::uint64_t waitClocks = 0; // set by the device: clocks the access is stretched by
};

// What a register's own read handler gives back: the value, and the clocks the device stretches
// the access by (as BusCycle::waitClocks).
struct IoRead {
    Word value = 0;
    std::uint64_t waitClocks = 0;
};

// Handlers of the board's own for one register of the I/O pages, which the core calls directly
// (no virtual call, no search by address) for every access to that register: `clock` is the clock
// at the access (as BusCycle::clock), a write handler returns its wait clocks, and `device` is
// handed back. They must do what read() and write() would do there: the core no longer calls
// read() or write() for the register, except to peek or poke it for a debugger.
struct IoHandlers {
    IoRead (*read)(void *device, std::uint64_t clock) = nullptr; // nullptr: read()
    std::uint64_t (*write)(void *device, Word value,
                           std::uint64_t clock) = nullptr; // nullptr: write()
    void *device = nullptr;
};

// Everything off the chip. The core calls it for:
//  - P, X and Y addresses outside the on-chip RAM/ROM (P:$0200 and up, X/Y:$0100 and up
//    unless the data ROMs are enabled),
//  - Y:$FFC0-$FFFF (the board's I/O page),
//  - X:$FFC0-$FFFF registers the core does not implement itself (port B/C data, SSI, SCI,
//    reserved addresses). The core implements PBC, PCC, PBDDR, PCDDR, HCR, HSR, HRX/HTX,
//    BCR and IPR.
// Values passed in and returned are 24-bit; the core masks what it gets back.
class Bus {
public:
    virtual ~Bus() = default;
    virtual Word read(Space space, std::uint16_t address, BusCycle &cycle) = 0;
    virtual void write(Space space, std::uint16_t address, Word value, BusCycle &cycle) = 0;
    // The board's handlers for X/Y:$FFC0-$FFFF, asked once per address when a core is built on
    // this bus (the bus must be ready to answer then). None by default: read() and write().
    virtual IoHandlers ioHandlers(Space, std::uint16_t) { return {}; }
};

// A bus with nothing on it: reads give 0, writes vanish.
class EmptyBus final : public Bus {
public:
    Word read(Space, std::uint16_t, BusCycle &) override { return 0; }
    void write(Space, std::uint16_t, Word, BusCycle &) override {}
};

} // namespace dsp56k
