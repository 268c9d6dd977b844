// The run loop, reset and bootstrap, interrupt arbitration, and the public Core interface.
#include "CoreImpl.h"
#include "Handlers.h"

#include <algorithm>

namespace dsp56k {
namespace {

constexpr std::uint64_t kResetClocks = 4;     // two instruction cycles before the first fetch
constexpr std::uint64_t kBootWordClocks = 12; // the boot ROM's loop: about six cycles a word

// IPR level field (00 off, 01..11 = IPL 0..2) -> IPL, or -1 when disabled.
int levelOf(std::uint32_t field) {
    return field == 0 ? -1 : static_cast<int>(field) - 1;
}

} // namespace

Impl::Impl(Bus &b) : bus(b) {
    attachIo();
    hardwareReset(OperatingMode::SingleChip);
}

void Impl::resetPeripherals() {
    pbc = pcc = pbddr = pcddr = 0;
    ipr = 0;
    hi.resetDspSide();
    updateRequests();
}

void Impl::hardwareReset(OperatingMode mode) {
    const std::uint8_t pins = static_cast<std::uint8_t>(mode);
    r = Registers{};
    r.m.fill(0xFFFF);
    r.sr = 0x0300;
    r.omr = pins;
    pInternalEnd = (pins == 3) ? 0 : 512;
    for (auto &d : pcache)
        d.valid = false;
    hi.reset();
    setBcr(0xFFFF);
    state = RunState::Running;
    spinning = illegalTaken = traceArmed = false;
    fast = FastInterrupt{};
    latched.clear();
    resetPeripherals();
    clk += kResetClocks;
    switch (mode) {
    case OperatingMode::Bootstrap:
        state = RunState::Booting;
        bootAddress = 0;
        pbc = 1; // the boot ROM turns the host interface on
        r.pc = 0;
        break;
    case OperatingMode::Expanded:
        r.pc = 0xE000;
        break;
    default:
        r.pc = 0;
        break;
    }
    raiseAttention();
}

// The boot ROM's effect: words from HRX into P:$0000.., ended by the 512th word or by HF0.
// A word already received is always taken before HF0 is looked at.
void Impl::bootStep() {
    while (state == RunState::Booting) {
        if (hi.receiveFull()) {
            writeP(bootAddress, hi.readHrx());
            ++bootAddress;
            clk += kBootWordClocks;
            if (bootAddress < 512)
                continue;
        } else if (!hi.hf0()) {
            return;
        }
        state = RunState::Running;
        setOmr(static_cast<std::uint8_t>((r.omr & ~0x07) | 0x02)); // mode 2, data ROMs off
        r.pc = 0;
        r.r[0] = bootAddress;
        updateRequests();
    }
}

void Impl::updateRequests() {
    const bool hostLevel = levelOf((ipr >> 10) & 3) >= 0;
    requested = latched;
    // the pins' edges count only where IPR makes the pin edge-triggered, their levels elsewhere
    requested.set(Interrupt::IrqA,
                  levelOf(ipr & 3) >= 0 && ((ipr & 0x04) ? latched.has(Interrupt::IrqA) : irqAPin));
    requested.set(Interrupt::IrqB, levelOf((ipr >> 3) & 3) >= 0 &&
                                       ((ipr & 0x20) ? latched.has(Interrupt::IrqB) : irqBPin));
    requested.set(Interrupt::HostCommand, hostLevel && hi.commandRequest());
    requested.set(Interrupt::HostReceive, hostLevel && hi.receiveRequest());
    requested.set(Interrupt::HostTransmit, hostLevel && hi.transmitRequest());
    if (!requested.empty())
        raiseAttention();
}

namespace {

struct Pick {
    bool found = false;
    Interrupt source{};
    int level = -1;
    std::uint16_t vector = 0;
};

// The requested source the SR mask lets through with the highest level (ties: the earlier source).
Pick pickInterrupt(const Impl &c) {
    static constexpr std::array<std::uint16_t, kInterruptSources> kVector = {
        vec::Illegal, vec::StackError, vec::Trace,       vec::Swi,         vec::IrqA,
        vec::IrqB,    0 /* CVR */,     vec::HostReceive, vec::HostTransmit};
    const int mask = (c.r.sr >> 8) & 3;
    const int hostLevel = levelOf((c.ipr >> 10) & 3);
    const std::array<int, kInterruptSources> level = {
        3, 3, 3, 3, levelOf(c.ipr & 3), levelOf((c.ipr >> 3) & 3), hostLevel, hostLevel, hostLevel};
    Pick p;
    for (unsigned i = 0; i < kInterruptSources; ++i) {
        const auto source = static_cast<Interrupt>(i);
        if (!c.requested.has(source) || level[i] < mask || level[i] <= p.level)
            continue;
        const std::uint16_t vector = source == Interrupt::HostCommand
                                         ? static_cast<std::uint16_t>(2 * c.hi.commandVector())
                                         : kVector[i];
        p = Pick{true, source, level[i], vector};
    }
    return p;
}

} // namespace

bool Impl::interruptAcceptable() const {
    return !requested.empty() && pickInterrupt(*this).found;
}

bool Impl::serviceInterrupt() {
    const Pick p = pickInterrupt(*this);
    if (!p.found)
        return false;
    // host receive/transmit stay requested while their condition holds; an edge is consumed
    latched.remove(p.source);
    if (p.source == Interrupt::Illegal)
        illegalTaken = true;
    else if (p.source == Interrupt::HostCommand)
        hi.acceptCommand();
    // the two vector words run as if inserted into the program (a JSR there makes it long)
    fast = FastInterrupt{true, static_cast<std::uint16_t>(p.vector + 2), r.pc,
                         static_cast<std::uint8_t>(p.level)};
    r.pc = p.vector;
    updateRequests();
    raiseAttention();
    return true;
}

void Impl::loopExit() {
    const std::uint16_t stackedLf = r.ssl[r.sp & 0xF] & sr::LF;
    std::uint16_t h, l;
    pop(h, l);
    pop(h, l);
    r.la = h;
    r.lc = l;
    r.sr = static_cast<std::uint16_t>((r.sr & ~sr::LF) | stackedLf);
    markLoopEnd(); // the enclosing loop's
}

namespace {

bool repeats(Form form) { // REP checks the loop end itself, after its repetitions
    return form == Form::RepEa || form == Form::RepAa || form == Form::RepImm ||
           form == Form::RepReg;
}

} // namespace

void Impl::markIfLoopEnd(std::uint16_t pc, Decoded &d) const {
    if (!d.endsLoop && !repeats(d.form) &&
        static_cast<std::uint16_t>(pc + d.words) == static_cast<std::uint16_t>(r.la + 1)) {
        d.endsLoop = true;
        const InstructionForm *row = d.form == Form::Unknown ? nullptr : findForm(d.op);
        d.exec = row ? handlerFor(*row, d.op, Variant::ChainedEndingLoop)
                     : variantOf<&exec::illegal>(Variant::ChainedEndingLoop);
    }
}

void Impl::markLoopEnd() {
    // the loop's last word is LA: a one-word instruction there, or a two-word one just before
    for (const std::uint16_t at : {r.la, static_cast<std::uint16_t>(r.la - 1)})
        if (at < pInternalEnd && pcache[at].valid)
            markIfLoopEnd(at, pcache[at]);
    markCopyLoop();
}

namespace {
// MOVEP between X0..Y1 and a register of the Y I/O page, in the direction asked.
bool isMovepY(const Decoded &d, bool toPeripheral) {
    const unsigned code = (d.op >> 8) & 0x3F;
    return d.valid && d.form == Form::MovepReg && (d.op & 0x10000) &&
           static_cast<bool>(d.op & 0x8000) == toPeripheral && code >= reg::X0 && code <= reg::Y1;
}
} // namespace

// A loop of two one-word instructions at LA - 1 and LA (whether it starts at LA - 1 is checked
// as it runs): a read into R and a write of R, both on the board's Y page.
void Impl::markCopyLoop() {
    if (!copyLoops || r.la == 0 || r.la >= pInternalEnd)
        return;
    const auto at = static_cast<std::uint16_t>(r.la - 1);
    Decoded &read = pcache[at];
    const Decoded &write = pcache[r.la];
    if (!isMovepY(read, false) || !isMovepY(write, true) || ((read.op ^ write.op) & 0x3F00) != 0)
        return;
    const ExecFn start = exec::copyLoopStart((read.op >> 8) & 0x3F);
    if (copyLoop.at == at && copyLoop.readOp == read.op && copyLoop.writeOp == write.op &&
        read.exec == start)
        return; // marked already
    const IoCopy copy =
        bus.ioCopy(Space::Y, static_cast<std::uint16_t>(0xFFC0 | (read.op & 0x3F)), Space::Y,
                   static_cast<std::uint16_t>(0xFFC0 | (write.op & 0x3F)));
    if (copy.run == nullptr)
        return;
    copyLoop = CopyLoop{at, read.op, write.op, copy};
    read.exec = start;
}

// Where the instruction sits: the address after it, and its loop-end mark.
void Impl::place(std::uint16_t pc, Decoded &d) const {
    d.nextPc = static_cast<std::uint16_t>(pc + d.words);
    markIfLoopEnd(pc, d);
}

const Decoded &Impl::fetch(std::uint16_t pc, Decoded &scratch) {
    if (pc < pInternalEnd) {
        Decoded &d = pcache[pc];
        if (!d.valid) {
            const std::uint16_t next = static_cast<std::uint16_t>(pc + 1);
            d = decodeInstruction(pram[pc], next < pInternalEnd ? pram[next] : 0);
            if (d.words == 2 &&
                next >= pInternalEnd) { // extension word lies outside: decode afresh
                scratch = decodeInstruction(pram[pc], readP(next));
                d.valid = false;
                place(pc, scratch);
                return scratch;
            }
            place(pc, d);
        }
        return d;
    }
    const Word op = readP(pc);
    scratch = decodeInstruction(op, 0);
    if (scratch.words == 2)
        scratch = decodeInstruction(op, readP(static_cast<std::uint16_t>(pc + 1)));
    place(pc, scratch);
    return scratch;
}

RunResult Impl::run(std::uint64_t until) {
    running = true;
    runUntil = until;
    stopRequested = false;
    struct NotRunning {
        bool &running;
        ~NotRunning() { running = false; }
    } notRunning{running};
    auto idleUntil = [&](StopReason why) {
        clk = std::max(clk, until);
        return RunResult{why, clk};
    };
    markLoopEnd(); // LA may have been written through registers()
    for (;;) {
        if (stopRequested) {
            stopRequested = false;
            return RunResult{StopReason::StopRequested, clk};
        }
        switch (state) {
        case RunState::HeldInReset:
            return idleUntil(StopReason::HeldInReset);
        case RunState::Booting:
            bootStep();
            if (state == RunState::Booting)
                return idleUntil(StopReason::Booting);
            break;
        case RunState::Stopped:
            if (!irqAPin)
                return idleUntil(StopReason::Stopped);
            state = RunState::Running;
            break;
        case RunState::Waiting:
            if (!interruptAcceptable())
                return idleUntil(StopReason::Waiting);
            state = RunState::Running;
            if (serviceInterrupt() && illegalTaken) {
                illegalTaken = false;
                return RunResult{StopReason::IllegalInstruction, clk};
            }
            break;
        case RunState::Running:
            break;
        }
        if (clk >= until)
            return RunResult{StopReason::BudgetReached, clk};

        // the hot loop: one pre-decoded instruction after the other
        Decoded scratch;
        const Decoded *d = nullptr;
        std::uint16_t pc = 0;
        while (clk < until) {
            pc = r.pc;
            d = &instructionAt(pc, scratch);
            ++instrSerial;
            r.pc = d->nextPc;
            chainUntil = attention ? 0 : std::min(until, clk + kChainClocks);
            // the instruction, its clocks and the instructions after it (runChained); a loop's
            // last instruction checks the loop's end (markLoopEnd)
            d->exec(*this, *d);
            d = last;
            if (attention)
                break;
        }
        if (!attention)
            continue;
        pc = static_cast<std::uint16_t>(d->nextPc - d->words);

        // after an instruction that needs more than the hot loop does
        attention = false;
        if (loopEndPending) { // the instruction wrote LA and was not marked when it started
            loopEndPending = false;
            if (atLoopEnd())
                loopEnd();
        }
        markLoopEnd(); // registers() may have written LA
        if (trace && d) {
            trace(TraceRecord{pc, d->op, d->ext, clk, disassemble(d->op, d->ext)});
        }
        if (fast.active && d) {
            if (r.pc == fast.end)
                r.pc = fast.resumeAt, fast.active = false;
            else if (r.pc < fast.end - 2 || r.pc > fast.end)
                fast.active = false; // left the vector by a jump
        }
        if (traceArmed) // the instruction started in trace mode
            request(Interrupt::Trace);
        if (spinning) {
            spinning = false;
            if (spinDetection && !stopRequested && !fast.active && !interruptAcceptable() && d) {
                // nothing can change until the next outside event: skip whole iterations
                if (clk < until) {
                    const std::uint64_t cost = std::max<std::uint64_t>(d->clocks, 2);
                    clk += ((until - clk + cost - 1) / cost) * cost;
                }
                raiseAttention();
                return RunResult{StopReason::IdleSpin, clk};
            }
        }
        if (state != RunState::Running)
            continue; // the top of the loop wakes WAIT and STOP
        if (!fast.active && !requested.empty() && serviceInterrupt() && illegalTaken) {
            illegalTaken = false;
            return RunResult{StopReason::IllegalInstruction, clk};
        }
        // the next instruction is traced if it starts with T set outside an interrupt vector
        traceArmed = (r.sr & sr::T) && !fast.active;
        if (attention || fast.active || !requested.empty() || (r.sr & sr::T) || trace)
            raiseAttention();
    }
}

// ---- public interface

Core::Core(Bus &bus) : impl_(std::make_unique<Impl>(bus)) {}
Core::~Core() = default;

void Core::reset(OperatingMode mode) {
    impl_->hardwareReset(mode);
}

void Core::setResetLine(bool held) {
    if (held) {
        impl_->hardwareReset(OperatingMode::Bootstrap);
        impl_->state = RunState::HeldInReset;
    } else if (impl_->state == RunState::HeldInReset) {
        impl_->hardwareReset(OperatingMode::Bootstrap);
    }
}

void Core::setResetLine(bool held, std::uint64_t atClock) {
    if (held && impl_->clk > atClock) {
        impl_->clk = atClock;
    }
    setResetLine(held);
}

RunResult Core::run(std::uint64_t untilClock) {
    return impl_->run(untilClock);
}
std::uint64_t Core::clock() const {
    return impl_->clk;
}
void Core::requestStop() {
    if (impl_->running) {
        impl_->stopRequested = true;
        impl_->raiseAttention();
    }
}
void Core::setIdleSpinDetection(bool enabled) {
    impl_->spinDetection = enabled;
}
void Core::setIoCopyLoops(bool enabled) {
    impl_->copyLoops = enabled;
    impl_->copyLoop = {};
}
std::uint64_t Core::ioCopyPasses() const {
    return impl_->copiedPasses;
}
void Core::setTrace(std::function<void(const TraceRecord &)> sink) {
    impl_->trace = std::move(sink);
    impl_->raiseAttention();
}

std::uint8_t Core::hostRead(unsigned reg) {
    const std::uint8_t v = impl_->hi.hostRead(reg & 7);
    impl_->updateRequests();
    return v;
}

void Core::hostWrite(unsigned reg, std::uint8_t value) {
    impl_->hi.hostWrite(reg & 7, value);
    impl_->updateRequests();
}

void Core::setIrqA(bool asserted) {
    if (asserted && !impl_->irqAPin)
        impl_->latched.add(Interrupt::IrqA);
    impl_->irqAPin = asserted;
    impl_->updateRequests();
}

void Core::setIrqB(bool asserted) {
    if (asserted && !impl_->irqBPin)
        impl_->latched.add(Interrupt::IrqB);
    impl_->irqBPin = asserted;
    impl_->updateRequests();
}

Registers &Core::registers() {
    impl_->raiseAttention();
    return impl_->r;
}
const Registers &Core::registers() const {
    return impl_->r;
}
Word Core::peek(Space space, std::uint16_t address) {
    return impl_->peekMem(space, address);
}
void Core::poke(Space space, std::uint16_t address, Word value) {
    impl_->pokeMem(space, address, value);
}

} // namespace dsp56k
