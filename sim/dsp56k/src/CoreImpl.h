// Internal state of the DSP56001 core and the helpers every execution unit shares.
#pragma once

#include "HostInterface.h"
#include "OpcodeTable.h"
#include "dsp56k/Core.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dsp56k {

using Impl = Core::Impl;
using AluFn = void (*)(Impl &, Word opcode);

// One pre-decoded instruction: handler, data ALU handler (parallel forms), operands, time.
struct Decoded {
    ExecFn exec = nullptr;
    AluFn alu = nullptr;
    Word op = 0;
    Word ext = 0;
    std::uint8_t words = 1;
    std::uint8_t clocks = 2; // oscillator clocks, without wait states or stalls
    Form form = Form::Unknown;
    bool valid = false;
};

// Builds the decoded form of one instruction word (illegal forms get the illegal handler).
Decoded decodeInstruction(Word opcode, Word extension);

// Register codes of the 6-bit register field.
namespace reg {
inline constexpr unsigned X0 = 4, X1 = 5, Y0 = 6, Y1 = 7, A0 = 8, B0 = 9, A2 = 10, B2 = 11, A1 = 12,
                          B1 = 13, A = 14, B = 15, R0 = 16, N0 = 24, M0 = 32, SR = 57, OMR = 58,
                          SP = 59, SSH = 60, SSL = 61, LA = 62, LC = 63;
constexpr bool valid(unsigned code) {
    return (code >= 4 && code < 40) || (code >= 57 && code <= 63);
}
} // namespace reg

// Interrupt vector addresses (P:) of the sources the core raises.
namespace vec {
inline constexpr std::uint16_t Reset = 0x00, StackError = 0x02, Trace = 0x04, Swi = 0x06,
                               IrqA = 0x08, IrqB = 0x0A, HostReceive = 0x20, HostTransmit = 0x22,
                               Illegal = 0x3E;
}

// What the core does between instructions.
enum class RunState : std::uint8_t {
    Running,
    HeldInReset, // the reset line is held
    Booting,     // the boot ROM waits for the next word (or HF0) from the host
    Waiting,     // WAIT: until an enabled interrupt is requested
    Stopped,     // STOP: until reset or IRQA
};

// Interrupt sources the core raises, in priority order: the level-3 sources in their fixed
// order, then the maskable ones in their tie-break order for equal levels.
enum class Interrupt : std::uint8_t {
    Illegal,
    StackError,
    Trace,
    Swi,
    IrqA,
    IrqB,
    HostCommand,
    HostReceive,
    HostTransmit,
};
inline constexpr unsigned kInterruptSources = 9;

class InterruptSet {
public:
    void add(Interrupt i) { bits_ = static_cast<std::uint16_t>(bits_ | bit(i)); }
    void remove(Interrupt i) { bits_ = static_cast<std::uint16_t>(bits_ & ~bit(i)); }
    void set(Interrupt i, bool on) { on ? add(i) : remove(i); }
    bool has(Interrupt i) const { return bits_ & bit(i); }
    bool empty() const { return bits_ == 0; }
    void clear() { bits_ = 0; }

private:
    static constexpr std::uint16_t bit(Interrupt i) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(i));
    }
    std::uint16_t bits_ = 0;
};

// The two words of an interrupt vector running as if inserted into the program.
struct FastInterrupt {
    bool active = false;
    std::uint16_t end = 0;      // the address after the two vector words
    std::uint16_t resumeAt = 0; // where the interrupted program continues
    std::uint8_t level = 0;     // the interrupt's level, for the mask if a JSR makes it long
};

inline constexpr std::int64_t sext56(std::int64_t v) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << 8) >> 8;
}
inline constexpr std::int64_t sext48(std::int64_t v) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << 16) >> 16;
}
inline constexpr std::int32_t sext24(Word v) {
    return static_cast<std::int32_t>(v << 8) >> 8;
}
inline constexpr std::uint64_t kMask56 = (std::uint64_t{1} << 56) - 1;

struct Core::Impl {
    explicit Impl(Bus &b);

    Bus &bus;
    Registers r;
    std::uint64_t clk = 0;
    std::uint64_t instrSerial =
        0; // instructions executed, to count external accesses per instruction
    std::uint64_t extAccessSerial = ~std::uint64_t{0};

    std::array<Word, 512> pram{};
    std::array<Word, 256> xram{};
    std::array<Word, 256> yram{};
    std::array<Decoded, 512> pcache{};
    std::uint16_t pInternalEnd = 512; // 0 in development mode: all P external

    // on-chip peripherals the core implements
    std::uint32_t pbc = 0, pcc = 0, pbddr = 0, pcddr = 0; // port control/direction
    std::uint32_t bcr = 0xFFFF;                           // bus control: wait states
    std::uint32_t ipr = 0;                                // interrupt priority
    HostInterface hi;

    // run state
    RunState state = RunState::Running;
    std::uint16_t bootAddress = 0;
    // Requests that stay until serviced: SWI, illegal instruction, stack error, trace, and the
    // IRQ pins' edges (taken only when IPR makes that pin edge-triggered).
    InterruptSet latched;
    // Every source requesting now (masked or not): the latched ones and the level conditions of
    // the pins and the host port, where IPR gives the source a level. Kept by updateRequests().
    InterruptSet requested;
    bool irqAPin = false, irqBPin = false; // asserted
    FastInterrupt fast;
    bool spinDetection = true; // option: skip idle polling loops
    bool running = false;      // inside run()

    // Signals of the instruction just executed to the run loop.
    bool attention = false;     // something needs the slow path after the next instruction
    bool jumped = false;        // the instruction changed the flow (no loop-end check)
    bool spinning = false;      // the instruction jumped to itself on a poll
    bool stopRequested = false; // the bus asked run() to return after this instruction
    bool illegalTaken = false;  // the illegal-instruction interrupt was just taken
    bool traceArmed = false;    // the instruction about to run started with SR.T set
    std::uint16_t curPc = 0;    // address of the instruction being executed
    std::function<void(const TraceRecord &)> trace;

    // --- run loop (Core.cpp)
    RunResult run(std::uint64_t until);
    void hardwareReset(OperatingMode mode);
    void resetPeripherals();
    const Decoded &fetch(std::uint16_t pc, Decoded &scratch);
    bool afterInstruction(const Decoded &d); // loop end, interrupts; false: stop running
    void loopEnd();
    void updateRequests();
    bool serviceInterrupt(); // takes the highest acceptable pending interrupt, if any
    bool interruptAcceptable() const;
    void request(Interrupt i) { // a latched source (SWI, illegal, stack error, trace)
        latched.add(i);
        updateRequests();
    }
    void bootStep();

    // --- memory map (Memory.cpp)
    // The on-chip registers of X:$FFC0-$FFFF that the core itself holds and that a read leaves
    // as they are; nothing for the others (HRX, and what the board models).
    std::optional<Word> controlRegister(std::uint16_t a) const;
    Word readXSlow(std::uint16_t a);
    Word readYSlow(std::uint16_t a);
    void writeXSlow(std::uint16_t a, Word v);
    void writeYSlow(std::uint16_t a, Word v);
    Word readP(std::uint16_t a);
    void writeP(std::uint16_t a, Word v);
    Word busRead(Space s, std::uint16_t a, unsigned waitShift);
    void busWrite(Space s, std::uint16_t a, Word v, unsigned waitShift);
    Word peekMem(Space s, std::uint16_t a);
    void pokeMem(Space s, std::uint16_t a, Word v);
    void invalidateP(std::uint16_t a);

    Word readX(std::uint16_t a) { return a < 256 ? xram[a] : readXSlow(a); }
    Word readY(std::uint16_t a) { return a < 256 ? yram[a] : readYSlow(a); }
    void writeX(std::uint16_t a, Word v) {
        if (a < 256)
            xram[a] = v & 0xFFFFFF;
        else
            writeXSlow(a, v & 0xFFFFFF);
    }
    void writeY(std::uint16_t a, Word v) {
        if (a < 256)
            yram[a] = v & 0xFFFFFF;
        else
            writeYSlow(a, v & 0xFFFFFF);
    }
    Word readMem(bool ySpace, std::uint16_t a) { return ySpace ? readY(a) : readX(a); }
    void writeMem(bool ySpace, std::uint16_t a, Word v) {
        if (ySpace)
            writeY(a, v);
        else
            writeX(a, v);
    }

    // --- registers (Registers.cpp)
    // Scaling position k from S1:S0: 47 no scaling, 48 scale down, 46 scale up (11 reserved: 47).
    int scaleK() const {
        static constexpr int kByMode[4] = {47, 48, 46, 47};
        return kByMode[(r.sr >> 10) & 3];
    }
    Word readAcc24(std::int64_t v);          // shifter/limiter, sets S and L
    std::uint64_t readAcc48(std::int64_t v); // 48-bit shifter/limiter
    static std::int64_t accFrom24(Word v) { return static_cast<std::int64_t>(sext24(v)) << 24; }
    Word readReg(unsigned code); // 6-bit register code
    void writeReg(unsigned code, Word v);
    std::uint64_t readL(unsigned lll); // L: register (X word high, Y word low)
    void writeL(unsigned lll, std::uint64_t v);
    void setSr(std::uint16_t v);
    void setOmr(std::uint8_t v);
    void push(std::uint16_t high, std::uint16_t low);
    void pop(std::uint16_t &high, std::uint16_t &low);
    void pushReturn(std::uint16_t returnPc); // JSR-style push (also turns a fast interrupt long)
    std::int64_t &acc(bool b) { return b ? r.b : r.a; }

    // --- address generation (Agu.cpp)
    // Rn arithmetic through Mn: base +/- magnitude (1 or Nn).
    std::uint16_t offsetBy(unsigned n, std::uint16_t base, std::uint16_t magnitude,
                           bool subtract) const;
    // Effective address of MMMRRR; newR gets the post-updated Rn (or unchanged).
    std::uint16_t effectiveAddress(unsigned mmmrrr, Word ext, std::uint16_t &newR);
    // Rn after the update of an address-update move or LUA: MM 00 -Nn, 01 +Nn, 10 -1, 11 +1.
    std::uint16_t postUpdated(unsigned mm, unsigned n) const;
    // Rn after an XY move's update: MM 00 (Rn) unchanged, 01 +Nn, 10 -1, 11 +1.
    std::uint16_t xyPostUpdated(unsigned mm, unsigned n) const;

    // --- data ALU (DataAlu.cpp)
    std::uint16_t flagsEUNZ(std::int64_t v) const {
        const int k = scaleK();
        const std::int64_t top = v >> k;
        return static_cast<std::uint16_t>(((top != 0 && top != -1) ? sr::E : 0) |
                                          ((((v >> k) ^ (v >> (k - 1))) & 1) ? 0 : sr::U) |
                                          (v < 0 ? sr::N : 0) | (v == 0 ? sr::Z : 0));
    }
    bool condition(unsigned cccc) const;
    void setCcr(std::uint16_t mask, std::uint16_t bits) {
        r.sr = static_cast<std::uint16_t>((r.sr & ~mask) | bits);
    }
};

// Data ALU opcode byte -> handler (nullptr = unassigned byte).
AluFn aluHandler(std::uint8_t opcodeByte);

inline std::optional<Word> Impl::controlRegister(std::uint16_t a) const {
    switch (a) {
    case 0xFFE0:
        return pbc;
    case 0xFFE1:
        return pcc;
    case 0xFFE2:
        return pbddr;
    case 0xFFE3:
        return pcddr;
    case 0xFFE8:
        return hi.hcr();
    case 0xFFE9:
        return hi.hsr();
    case 0xFFFE:
        return bcr;
    case 0xFFFF:
        return ipr;
    default:
        return std::nullopt;
    }
}

} // namespace dsp56k
