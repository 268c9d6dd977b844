// The DSP56001 emulator: registers, run loop, host port (both sides) and bootstrap.
#pragma once

#include "dsp56k/Bus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dsp56k {

// Operating mode from the MODA/MODB pins at the end of reset.
enum class OperatingMode : std::uint8_t {
    SingleChip = 0, // reset vector P:$0000, internal program RAM
    Bootstrap = 1,  // load the program from the host port, then mode 2 at P:$0000
    Expanded = 2,   // reset vector P:$E000
    Development = 3 // all P external, reset vector P:$0000
};

enum class StopReason : std::uint8_t {
    BudgetReached,      // the clock reached the requested value
    Waiting,            // WAIT executed: idle until an enabled interrupt is requested
    IdleSpin,           // an instruction jumps to itself polling a bit that nothing on chip changes
    Stopped,            // STOP executed: halted until reset or IRQA
    HeldInReset,        // the reset line is held
    Booting,            // the bootstrap waits for the next word (or HF0) from the host
    IllegalInstruction, // an illegal-instruction interrupt was just raised (PC at P:$003E)
    StopRequested,      // requestStop() was called from the bus during the last instruction
};

struct RunResult {
    StopReason reason;
    std::uint64_t clock; // oscillator clocks since power-up when run() returned
};

// The programmer-visible registers. Accumulators are held sign-extended in 64 bits
// (only the low 56 bits are the register); all other values are right-aligned.
struct Registers {
    std::int64_t a = 0, b = 0;           // A2:A1:A0, B2:B1:B0
    Word x0 = 0, x1 = 0, y0 = 0, y1 = 0; // data ALU input registers, 24 bits
    std::array<std::uint16_t, 8> r{};    // address registers
    std::array<std::uint16_t, 8> n{};    // offset registers
    std::array<std::uint16_t, 8> m{};    // modifier registers ($FFFF = linear)
    std::uint16_t pc = 0;                // program counter
    std::uint16_t sr = 0x0300;           // status register MR:CCR
    std::uint8_t omr = 0;                // operating mode register
    std::uint8_t sp = 0;                 // stack pointer: UF, SE, 4-bit pointer
    std::uint16_t la = 0, lc = 0;        // loop address, loop counter
    std::array<std::uint16_t, 16> ssh{}; // system stack, high half (PC); entry 0 unused
    std::array<std::uint16_t, 16> ssl{}; // system stack, low half (SR); entry 0 unused
};

// Status register bits (SR), with the manual's long names.
namespace sr {
inline constexpr std::uint16_t C = 1u << 0;   // carry
inline constexpr std::uint16_t V = 1u << 1;   // overflow
inline constexpr std::uint16_t Z = 1u << 2;   // zero
inline constexpr std::uint16_t N = 1u << 3;   // negative
inline constexpr std::uint16_t U = 1u << 4;   // unnormalized
inline constexpr std::uint16_t E = 1u << 5;   // extension
inline constexpr std::uint16_t L = 1u << 6;   // limit (sticky)
inline constexpr std::uint16_t S = 1u << 7;   // scaling (sticky)
inline constexpr std::uint16_t I0 = 1u << 8;  // interrupt mask bit 0
inline constexpr std::uint16_t I1 = 1u << 9;  // interrupt mask bit 1
inline constexpr std::uint16_t S0 = 1u << 10; // scaling mode bit 0
inline constexpr std::uint16_t S1 = 1u << 11; // scaling mode bit 1
inline constexpr std::uint16_t T = 1u << 13;  // trace mode
inline constexpr std::uint16_t LF = 1u << 15; // loop flag
} // namespace sr

// Host-side register numbers of the host port (the card maps register n at offset 8 + n).
namespace hostreg {
inline constexpr unsigned ICR = 0; // interrupt control
inline constexpr unsigned CVR = 1; // command vector
inline constexpr unsigned ISR = 2; // interrupt status (read only)
inline constexpr unsigned IVR = 3; // interrupt vector
inline constexpr unsigned TXH = 5; // write: transmit high byte; read: RXH
inline constexpr unsigned TXM = 6; // write: transmit middle byte; read: RXM
inline constexpr unsigned TXL = 7; // write: transmit low byte (starts the transfer); read: RXL
} // namespace hostreg

// One executed instruction, for the trace option.
struct TraceRecord {
    std::uint16_t pc;
    Word opcode;
    Word extension; // 0 for one-word instructions
    std::uint64_t clock;
    std::string text; // disassembly
};

// A single DSP56001. Not thread-safe: the owner serialises run(), the host-side calls
// and the register/memory accessors (e.g. under one mutex in the simulator).
class Core {
public:
    explicit Core(Bus &bus); // the bus is borrowed and must outlive the core
    ~Core();
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    // Hardware reset with the given mode pins; the reset line is released afterwards.
    void reset(OperatingMode mode);
    // The card's reset line: true holds the DSP in reset; false releases it into
    // bootstrap mode 1 (the program then comes from the host port).
    void setResetLine(bool held);
    // The same, with the moment of the change in oscillator clocks. A reset ends a stalled bus
    // cycle at once: wait states counted past that moment never happen, and the clock goes
    // back to it (the program that boots next runs from then on).
    void setResetLine(bool held, std::uint64_t atClock);

    // Run until the clock reaches untilClock or something stops the core (an instruction
    // is never cut: the clock may end a little past untilClock). When the core is waiting
    // (WAIT, STOP, reset, bootstrap) or spinning idle, the clock is moved forward to
    // untilClock (an idle spin in whole iterations of the polling instruction): the caller
    // must therefore pass as untilClock no later than its next event, i.e. the next moment
    // at which anything the firmware can read (a status bit on the bus, a host register,
    // an interrupt pin) may change. Host accesses, IRQ changes and register writes between
    // two calls are seen by the next call.
    RunResult run(std::uint64_t untilClock);
    std::uint64_t clock() const; // oscillator clocks since power-up (2 per instruction cycle)
    // Called by the bus during an access: run() returns after the current instruction, with
    // the clock where that instruction ended (a device whose state the owner watches has
    // changed). Outside run() it has no effect.
    void requestStop();

    // Idle-spin detection (on by default). Off makes run() emulate polling loops.
    void setIdleSpinDetection(bool enabled);
    // Copy loops run by the board (Bus::ioCopy; on by default). Off runs every instruction.
    void setIoCopyLoops(bool enabled);
    // Passes of copy loops the board has run so far, for tests and benchmarks.
    std::uint64_t ioCopyPasses() const;
    // Called after every executed instruction when set (slow; for debugging).
    void setTrace(std::function<void(const TraceRecord &)> sink);

    // Host side of the host port: register 0..7 (offset & 7, so card offsets 8..15 work).
    std::uint8_t hostRead(unsigned reg);
    void hostWrite(unsigned reg, std::uint8_t value);

    // External interrupt pins, asserted = true (IRQA is also what ends STOP).
    void setIrqA(bool asserted);
    void setIrqB(bool asserted);

    // Registers and memory, for tests and debugging. Writes through poke() and
    // registers() take effect at the next instruction.
    Registers &registers();
    const Registers &registers() const;
    Word peek(Space space, std::uint16_t address); // no side effects on on-chip registers
    void poke(Space space, std::uint16_t address, Word value);

    struct Impl; // the emulator's internals (not part of the interface)

private:
    std::unique_ptr<Impl> impl_;
};

// Disassembly of one instruction in a56 syntax, lower case ("mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0").
// extension is the following P word (used only by two-word forms); address is where the
// instruction sits (for `*`-relative targets it is not needed: targets are absolute).
std::string disassemble(Word opcode, Word extension);
// Number of words (1 or 2) the instruction occupies.
unsigned instructionWords(Word opcode);

} // namespace dsp56k
