// Internal state of the DSP56001 core and the helpers every execution unit shares.
#pragma once

#include "HostInterface.h"
#include "OpcodeTable.h"
#include "dsp56k/Core.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace dsp56k {

using Impl = Core::Impl;
using AluFn = void (*)(Impl &, Word opcode);

// One pre-decoded instruction: handler, data ALU handler (parallel forms), operands, time.
struct Decoded {
    ExecFn exec = nullptr; // chained: as the run loop runs it (Variant::Chained...)
    AluFn alu = nullptr;
    Word op = 0;
    Word ext = 0;
    std::uint16_t nextPc = 0; // the address after the instruction
    std::uint8_t words = 1;
    std::uint8_t clocks = 2; // oscillator clocks, without wait states or stalls
    Form form = Form::Unknown;
    bool valid = false;
    bool endsLoop = false; // exec checks the end of a DO loop (Impl::markIfLoopEnd)
};

// Builds the decoded form of one instruction word (illegal forms get the illegal handler).
Decoded decodeInstruction(Word opcode, Word extension);
// The instruction's effect alone (Variant::Alone), as REP runs it.
ExecFn aloneHandler(const Decoded &d);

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

// BCR wait-state fields (bit position of each 4-bit field).
namespace bcrField {
inline constexpr unsigned X = 12, Y = 8, P = 4, Io = 0;
}

// Where an access to X/Y:$FFC0-$FFFF goes, known once the instruction is decoded: a register the
// core holds, a board register on the X page (on chip: no port A cycle), or one on the Y page
// (a port A cycle with BCR's I/O wait states).
enum class Io : std::uint8_t { Core, BoardX, BoardY };

// The board's handlers for one I/O page address, as the core calls them: the board's own, or its
// read() and write() through viaBus.
struct IoSlot {
    IoRead (*read)(void *device, std::uint64_t clock) = nullptr;
    void *readDevice = nullptr;
    std::uint64_t (*write)(void *device, Word value, std::uint64_t clock) = nullptr;
    void *writeDevice = nullptr;
};
// The device of the handlers that call read() and write().
struct ThroughBus {
    Bus *bus = nullptr;
    Space space = Space::Y;
    std::uint16_t address = 0;
};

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
    std::uint32_t ioWaitStates = 0xF;                     // BCR's I/O field, for the I/O page
    void setBcr(Word v) {
        bcr = v & 0xFFFF;
        ioWaitStates = (bcr >> bcrField::Io) & 0xF;
    }
    std::uint32_t ipr = 0; // interrupt priority
    HostInterface hi;
    // the board's registers of the I/O pages by their low six bits, handlers fixed at attach time
    std::array<IoSlot, 64> ioX{}, ioY{};
    std::array<ThroughBus, 64> viaBusX{}, viaBusY{};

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
    // A DO loop of a MOVEP from one board register on Y and one to another, whose passes the
    // board runs (Bus::ioCopy): its first instruction's address and words, and the board's
    // runner. Its first instruction carries the handler that calls the runner (runCopyLoop).
    struct CopyLoop {
        std::uint16_t at = 0xFFFF; // none
        Word readOp = 0, writeOp = 0;
        IoCopy copy;
    };
    CopyLoop copyLoop;
    bool copyLoops = true; // option
    std::uint64_t copiedPasses = 0;
    std::uint64_t runUntil = 0; // run()'s budget, for a copy loop
    bool running = false;       // inside run()
    // The chain of instructions a handler runs on to (see runChained): it ends at this clock, set
    // by the run loop from its budget or to 0 by raiseAttention; every instruction takes at least
    // 2 clocks, so a chain is at most kChainClocks / 2 instructions long.
    static constexpr std::uint64_t kChainClocks = 512;
    std::uint64_t chainUntil = 0;
    const Decoded *last = nullptr; // the instruction the chain ran last

    // Signals of the instruction just executed to the run loop.
    bool attention = false; // something needs the slow path after the next instruction
    void raiseAttention() { // (the running chain of instructions ends with this one)
        attention = true;
        chainUntil = 0;
    }
    bool jumped = false;         // the instruction changed the flow (no loop-end check)
    bool loopEndPending = false; // the instruction wrote LA: the slow path checks the loop end
    bool spinning = false;       // the instruction jumped to itself on a poll
    bool stopRequested = false;  // the bus asked run() to return after this instruction
    bool illegalTaken = false;   // the illegal-instruction interrupt was just taken
    bool traceArmed = false;     // the instruction about to run started with SR.T set
    std::function<void(const TraceRecord &)> trace;

    // --- run loop (Core.cpp)
    RunResult run(std::uint64_t until);
    void hardwareReset(OperatingMode mode);
    void resetPeripherals();
    const Decoded &fetch(std::uint16_t pc, Decoded &scratch); // decodes what is not cached
    const Decoded &instructionAt(std::uint16_t pc, Decoded &scratch) {
        return pc < pInternalEnd && pcache[pc].valid ? pcache[pc] : fetch(pc, scratch);
    }
    void loopEnd() { // at the loop's end: the next pass, or out of the loop after the last
        if (r.lc == 1) {
            loopExit();
        } else {
            --r.lc;
            r.pc = r.ssh[r.sp & 0xF];
        }
    }
    void loopExit();
    // The loop end is checked after an instruction that ends at LA + 1 (pc + words) and did not
    // jump, as on the chip; the run loop pays nothing for it: the instructions that end there
    // carry the check (markIfLoopEnd wraps their handler), marked whenever LA may have changed
    // and as they are decoded. Marks stay (a stale one costs only its check). An instruction
    // that writes LA itself is checked after it in the slow path (laWritten).
    void markLoopEnd();
    void markIfLoopEnd(std::uint16_t pc, Decoded &d) const;
    void markCopyLoop(); // the loop's first instruction, when the loop is a copy loop
    void place(std::uint16_t pc, Decoded &d) const;
    void laWritten() {
        markLoopEnd();
        loopEndPending = true;
        raiseAttention();
    }
    // The address of the running instruction, for its handler until it changes PC.
    std::uint16_t runningAt(const Decoded &d) const {
        return static_cast<std::uint16_t>(r.pc - d.words);
    }
    bool atLoopEnd() const { // after an instruction that did not jump
        return (r.sr & sr::LF) && r.pc == static_cast<std::uint16_t>(r.la + 1);
    }
    void updateRequests();
    bool serviceInterrupt(); // takes the highest acceptable pending interrupt, if any
    bool interruptAcceptable() const;
    void request(Interrupt i) { // a latched source (SWI, illegal, stack error, trace)
        latched.add(i);
        updateRequests();
    }
    void bootStep();

    // --- memory map (Memory.cpp)
    void attachIo(); // asks the bus for its I/O page handlers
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
    // I/O page accesses by the low six bits of the address, the destination known in advance.
    // OnlyAccess: the instruction makes no other port A access (MOVEP with a register).
    template <Io K, bool OnlyAccess = false> Word readIo(unsigned pp);
    template <Io K, bool OnlyAccess = false> void writeIo(unsigned pp, Word v);
    template <Io K, bool OnlyAccess> void stretch(std::uint64_t waitClocks);
    // A port A access has just ended: a second one in the same instruction costs a cycle more.
    void externalAccessDone() {
        if (extAccessSerial == instrSerial)
            clk += 2;
        extAccessSerial = instrSerial;
    }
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

// The registers of X:$FFC0-$FFFF that the core itself holds, by the address's low six bits;
// no read handler: the board's.
struct CoreRegister {
    Word (*read)(Impl &) = nullptr;
    void (*write)(Impl &, Word) = nullptr; // gets 24 bits
    bool readHasEffects = false;           // a peek must not call read
};
inline constexpr std::array<CoreRegister, 64> kCoreRegisters = [] {
    std::array<CoreRegister, 64> t{};
    t[0x20] = {[](Impl &c) -> Word { return c.pbc; }, [](Impl &c, Word v) { c.pbc = v & 0x3; }};
    t[0x21] = {[](Impl &c) -> Word { return c.pcc; }, [](Impl &c, Word v) { c.pcc = v & 0x1FF; }};
    t[0x22] = {[](Impl &c) -> Word { return c.pbddr; },
               [](Impl &c, Word v) { c.pbddr = v & 0x7FFF; }};
    t[0x23] = {[](Impl &c) -> Word { return c.pcddr; },
               [](Impl &c, Word v) { c.pcddr = v & 0x1FF; }};
    t[0x28] = {[](Impl &c) -> Word { return c.hi.hcr(); },
               [](Impl &c, Word v) {
                   c.hi.setHcr(v);
                   c.updateRequests();
               }};
    t[0x29] = {[](Impl &c) -> Word { return c.hi.hsr(); }, [](Impl &, Word) {}}; // read-only
    t[0x2B] = {[](Impl &c) -> Word { // HRX; HTX when written
                   const Word v = c.hi.readHrx();
                   c.updateRequests();
                   return v;
               },
               [](Impl &c, Word v) {
                   c.hi.writeHtx(v);
                   c.updateRequests();
               },
               true};
    t[0x3E] = {[](Impl &c) -> Word { return c.bcr; }, [](Impl &c, Word v) { c.setBcr(v); }};
    t[0x3F] = {[](Impl &c) -> Word { return c.ipr; },
               [](Impl &c, Word v) {
                   c.ipr = v & 0xFFFF;
                   c.updateRequests();
               }};
    return t;
}();

constexpr Io ioDestination(bool ySpace, unsigned pp) {
    return ySpace ? Io::BoardY : kCoreRegisters[pp & 0x3F].read ? Io::Core : Io::BoardX;
}

// The clock after a board register's access: the device's wait clocks, and on the Y page BCR's
// I/O wait states and a cycle for a second port A access in the instruction (none where the access
// is the instruction's only one). The clock is written only when it moves (mostly it does not).
template <Io K, bool OnlyAccess> void Impl::stretch(std::uint64_t waitClocks) {
    if constexpr (K == Io::BoardY) {
        waitClocks += ioWaitStates;
        if constexpr (!OnlyAccess) {
            if (extAccessSerial == instrSerial)
                waitClocks += 2;
        }
        extAccessSerial = instrSerial;
    }
    if (waitClocks != 0)
        clk += waitClocks;
}

template <Io K, bool OnlyAccess> Word Impl::readIo(unsigned pp) {
    if constexpr (K == Io::Core) {
        return kCoreRegisters[pp].read(*this);
    } else {
        const IoSlot &slot = K == Io::BoardY ? ioY[pp] : ioX[pp];
        const IoRead got = slot.read(slot.readDevice, clk);
        stretch<K, OnlyAccess>(got.waitClocks);
        return got.value & 0xFFFFFF;
    }
}

template <Io K, bool OnlyAccess> void Impl::writeIo(unsigned pp, Word v) {
    v &= 0xFFFFFF;
    if constexpr (K == Io::Core) {
        kCoreRegisters[pp].write(*this, v);
    } else {
        const IoSlot &slot = K == Io::BoardY ? ioY[pp] : ioX[pp];
        stretch<K, OnlyAccess>(slot.write(slot.writeDevice, v, clk));
    }
}

// The last instruction of a DO loop: the instruction, then the loop end unless it jumped (see
// Impl::markLoopEnd; the run loop does not look at the loop).
// Simple: F neither jumps nor writes LA, which spares the bookkeeping for those.
template <ExecFn F, bool Simple = false> void thenLoopEnd(Impl &c, const Decoded &d) {
    if constexpr (Simple) {
        F(c, d);
        if (c.atLoopEnd())
            c.loopEnd();
    } else {
        c.jumped = false;
        F(c, d);
        if (!c.jumped && c.atLoopEnd())
            c.loopEnd();
        c.loopEndPending = false; // checked, once, as after every instruction
    }
}
// An instruction as the run loop runs it, after which it runs the next one itself while it can:
// the next instruction is a call in tail position (a jump, once compiled), so that the handlers
// pass the processor on without returning to the loop for each instruction. The chain ends where
// the run loop has something to do (attention, the budget, an instruction not in the cache) and
// after kChainClocks, which bounds the stack should the calls not become jumps.
template <ExecFn F> void runChained(Impl &c, const Decoded &d) {
    F(c, d);
    c.clk += d.clocks;
    const std::uint16_t pc = c.r.pc;
    if (c.clk >= c.chainUntil || pc >= c.pInternalEnd || !c.pcache[pc].valid) {
        c.last = &d;
        return;
    }
    const Decoded &next = c.pcache[pc];
    ++c.instrSerial;
    c.r.pc = next.nextPc;
    return next.exec(c, next);
}

// For a specialiser: handler F in the variant asked for. Simple as for thenLoopEnd.
template <ExecFn F, bool Simple = false> constexpr ExecFn variantOf(Variant variant) {
    switch (variant) {
    case Variant::Alone:
        return F;
    case Variant::Chained:
        return &runChained<F>;
    default:
        return &runChained<&thenLoopEnd<F, Simple>>;
    }
}

// For a handler chosen at decode time: calls pick with the destination as a constant.
template <typename Pick> ExecFn forIo(Io destination, Pick pick) {
    switch (destination) {
    case Io::Core:
        return pick(std::integral_constant<Io, Io::Core>{});
    case Io::BoardX:
        return pick(std::integral_constant<Io, Io::BoardX>{});
    default:
        return pick(std::integral_constant<Io, Io::BoardY>{});
    }
}

} // namespace dsp56k
