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

// A DO loop whose body is exactly `movep y:<<from,R` then `movep R,y:<<to` (R one of X0..Y1),
// passes of which the board runs in one call (Bus::ioCopy): the core gives the clock, its budget
// and the instructions' own clocks, the board does what that many passes through the two
// registers' handlers would do, pass after pass, and says how far it got.
struct IoCopyLoop {
    std::uint64_t clock = 0;  // in: the clock at the first pass's read; out: after the last pass
    std::uint64_t until = 0;  // no pass may end at or after this clock (the run's budget)
    std::uint32_t passes = 0; // in: at most this many; out: the passes made
    std::uint64_t readClocks = 0;  // the read's clocks besides the device's own wait
    std::uint64_t writeClocks = 0; // the write's clocks besides the device's own wait
    Word last = 0;                 // out: the word the last pass moved (24 bits)
};
// The board stops after a pass in which it called Core::requestStop() (or anything else that
// needs the core's attention); fewer passes than asked are always allowed, none included.
struct IoCopy {
    void (*run)(void *device, IoCopyLoop &loop) = nullptr;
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
    // The board's runner of a copy loop from register `from` to register `to` of the I/O pages
    // (see IoCopyLoop), asked when the core meets such a loop. None by default: the core runs
    // each instruction.
    virtual IoCopy ioCopy(Space /*fromSpace*/, std::uint16_t /*from*/, Space /*toSpace*/,
                          std::uint16_t /*to*/) {
        return {};
    }
};

// A bus with nothing on it: reads give 0, writes vanish.
class EmptyBus final : public Bus {
public:
    Word read(Space, std::uint16_t, BusCycle &) override { return 0; }
    void write(Space, std::uint16_t, Word, BusCycle &) override {}
};

} // namespace dsp56k
