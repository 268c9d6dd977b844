// The run loop, reset and bootstrap, interrupt arbitration, and the public Core interface.
#include "CoreImpl.h"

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
    bcr = 0xFFFF;
    waiting = stopped = booting = false;
    spinning = illegalRaised = fastIrq = false;
    swiRequest = illegalRequest = stackErrorRequest = traceRequest = false;
    irqAEdge = irqBEdge = false;
    resetPeripherals();
    clk += kResetClocks;
    switch (mode) {
    case OperatingMode::Bootstrap:
        booting = true;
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
    attention = true;
}

// The boot ROM's effect: words from HRX into P:$0000.., ended by the 512th word or by HF0.
// A word already received is always taken before HF0 is looked at.
void Impl::bootStep() {
    while (booting) {
        if (hi.receiveFull()) {
            writeP(bootAddress, hi.readHrx());
            ++bootAddress;
            clk += kBootWordClocks;
            if (bootAddress < 512)
                continue;
        } else if (!hi.hf0()) {
            return;
        }
        booting = false;
        setOmr(static_cast<std::uint8_t>((r.omr & ~0x07) | 0x02)); // mode 2, data ROMs off
        r.pc = 0;
        r.r[0] = bootAddress;
        updateRequests();
    }
}

void Impl::updateRequests() {
    const bool hostLevel = levelOf((ipr >> 10) & 3) >= 0;
    const bool irqAReq = levelOf(ipr & 3) >= 0 && ((ipr & 0x04) ? irqAEdge : irqA);
    const bool irqBReq = levelOf((ipr >> 3) & 3) >= 0 && ((ipr & 0x20) ? irqBEdge : irqB);
    anyRequest =
        illegalRequest || stackErrorRequest || traceRequest || swiRequest || irqAReq || irqBReq ||
        (hostLevel && (hi.commandRequest() || hi.receiveRequest() || hi.transmitRequest()));
    if (anyRequest)
        attention = true;
}

namespace {

enum class Source {
    Illegal,
    StackError,
    Trace,
    Swi,
    IrqA,
    IrqB,
    HostCommand,
    HostReceive,
    HostTransmit
};

struct Pick {
    bool found = false;
    Source source{};
    int level = -1;
    std::uint16_t vector = 0;
};

} // namespace

static Pick pickInterrupt(const Impl &c) {
    Pick p;
    // level 3, in fixed priority order
    const std::pair<bool, std::pair<Source, std::uint16_t>> level3[] = {
        {c.illegalRequest, {Source::Illegal, vec::Illegal}},
        {c.stackErrorRequest, {Source::StackError, vec::StackError}},
        {c.traceRequest, {Source::Trace, vec::Trace}},
        {c.swiRequest, {Source::Swi, vec::Swi}},
    };
    for (const auto &[requested, what] : level3)
        if (requested)
            return Pick{true, what.first, 3, what.second};
    const int mask = (c.r.sr >> 8) & 3;
    const int hostLevel = levelOf((c.ipr >> 10) & 3);
    const int irqALevel = levelOf(c.ipr & 3), irqBLevel = levelOf((c.ipr >> 3) & 3);
    // maskable sources in tie-break order
    const struct {
        bool requested;
        int level;
        Source source;
        std::uint16_t vector;
    } maskable[] = {
        {((c.ipr & 0x04) ? c.irqAEdge : c.irqA), irqALevel, Source::IrqA, vec::IrqA},
        {((c.ipr & 0x20) ? c.irqBEdge : c.irqB), irqBLevel, Source::IrqB, vec::IrqB},
        {c.hi.commandRequest(), hostLevel, Source::HostCommand,
         static_cast<std::uint16_t>(2 * c.hi.commandVector())},
        {c.hi.receiveRequest(), hostLevel, Source::HostReceive, vec::HostReceive},
        {c.hi.transmitRequest(), hostLevel, Source::HostTransmit, vec::HostTransmit},
    };
    for (const auto &m : maskable) {
        if (m.requested && m.level >= 0 && m.level >= mask && m.level > p.level)
            p = Pick{true, m.source, m.level, m.vector};
    }
    return p;
}

bool Impl::interruptAcceptable() const {
    return anyRequest && pickInterrupt(*this).found;
}

bool Impl::serviceInterrupt() {
    const Pick p = pickInterrupt(*this);
    if (!p.found)
        return false;
    switch (p.source) {
    case Source::Illegal:
        illegalRequest = false;
        illegalRaised = true;
        break;
    case Source::StackError:
        stackErrorRequest = false;
        break;
    case Source::Trace:
        traceRequest = false;
        break;
    case Source::Swi:
        swiRequest = false;
        break;
    case Source::IrqA:
        irqAEdge = false;
        break;
    case Source::IrqB:
        irqBEdge = false;
        break;
    case Source::HostCommand:
        hi.acceptCommand();
        break;
    default: // host receive/transmit stay requested while their condition holds
        break;
    }
    // the two vector words run as if inserted into the program (a JSR there makes it long)
    fastIrq = true;
    fastIrqReturn = r.pc;
    fastIrqEnd = static_cast<std::uint16_t>(p.vector + 2);
    fastIrqLevel = static_cast<std::uint8_t>(p.level);
    r.pc = p.vector;
    updateRequests();
    attention = true;
    return true;
}

void Impl::loopEnd() {
    if (r.lc == 1) {
        const std::uint16_t stackedLf = r.ssl[r.sp & 0xF] & sr::LF;
        std::uint16_t h, l;
        pop(h, l);
        pop(h, l);
        r.la = h;
        r.lc = l;
        r.sr = static_cast<std::uint16_t>((r.sr & ~sr::LF) | stackedLf);
    } else {
        --r.lc;
        r.pc = r.ssh[r.sp & 0xF];
    }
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
                return scratch;
            }
        }
        return d;
    }
    const Word op = readP(pc);
    scratch = decodeInstruction(op, 0);
    if (scratch.words == 2)
        scratch = decodeInstruction(op, readP(static_cast<std::uint16_t>(pc + 1)));
    return scratch;
}

RunResult Impl::run(std::uint64_t until) {
    auto idleUntil = [&](StopReason why) {
        clk = std::max(clk, until);
        return RunResult{why, clk};
    };
    for (;;) {
        if (heldInReset)
            return idleUntil(StopReason::HeldInReset);
        if (booting) {
            bootStep();
            if (booting)
                return idleUntil(StopReason::Booting);
        }
        if (stopped) {
            if (!irqA)
                return idleUntil(StopReason::Stopped);
            stopped = false;
        }
        if (waiting) {
            if (!interruptAcceptable())
                return idleUntil(StopReason::Waiting);
            waiting = false;
            serviceInterrupt();
        }
        if (clk >= until)
            return RunResult{StopReason::BudgetReached, clk};

        // the hot loop: one pre-decoded instruction after the other
        Decoded scratch;
        const Decoded *d = nullptr;
        std::uint16_t pc = 0;
        while (clk < until) {
            pc = r.pc;
            curPc = pc;
            d = (pc < pInternalEnd && pcache[pc].valid) ? &pcache[pc] : &fetch(pc, scratch);
            ++instrSerial;
            jumped = false;
            r.pc = static_cast<std::uint16_t>(pc + d->words);
            d->exec(*this, *d);
            clk += d->clocks;
            if ((r.sr & sr::LF) && r.pc == static_cast<std::uint16_t>(r.la + 1) && !jumped)
                loopEnd();
            if (attention)
                break;
        }
        if (!attention)
            continue;

        // after an instruction that needs more than the hot loop does
        attention = false;
        if (trace && d) {
            trace(TraceRecord{pc, d->op, d->ext, clk, disassemble(d->op, d->ext)});
        }
        if (fastIrq && d) {
            if (r.pc == fastIrqEnd)
                r.pc = fastIrqReturn, fastIrq = false;
            else if (r.pc < fastIrqEnd - 2 || r.pc > fastIrqEnd)
                fastIrq = false; // left the vector by a jump
        }
        if ((r.sr & sr::T) && d) {
            traceRequest = true;
            updateRequests();
        }
        if (spinning) {
            spinning = false;
            if (spinDetection && !fastIrq && !interruptAcceptable() && d) {
                // nothing can change until the next outside event: skip whole iterations
                if (clk < until) {
                    const std::uint64_t cost = std::max<std::uint64_t>(d->clocks, 2);
                    clk += ((until - clk + cost - 1) / cost) * cost;
                }
                attention = true;
                return RunResult{StopReason::IdleSpin, clk};
            }
        }
        if (waiting || stopped)
            continue; // the top of the loop wakes them
        if (!fastIrq && anyRequest && serviceInterrupt() && illegalRaised) {
            illegalRaised = false;
            return RunResult{StopReason::IllegalInstruction, clk};
        }
        attention =
            attention || fastIrq || anyRequest || (r.sr & sr::T) || trace || waiting || stopped;
    }
}

// ---- public interface

Core::Core(Bus &bus) : impl_(std::make_unique<Impl>(bus)) {}
Core::~Core() = default;

void Core::reset(OperatingMode mode) {
    impl_->heldInReset = false;
    impl_->hardwareReset(mode);
}

void Core::setResetLine(bool held) {
    if (held) {
        impl_->hardwareReset(OperatingMode::Bootstrap);
        impl_->booting = false;
        impl_->heldInReset = true;
    } else if (impl_->heldInReset) {
        impl_->heldInReset = false;
        impl_->hardwareReset(OperatingMode::Bootstrap);
    }
}

RunResult Core::run(std::uint64_t untilClock) {
    return impl_->run(untilClock);
}
std::uint64_t Core::clock() const {
    return impl_->clk;
}
void Core::setIdleSpinDetection(bool enabled) {
    impl_->spinDetection = enabled;
}
void Core::setTrace(std::function<void(const TraceRecord &)> sink) {
    impl_->trace = std::move(sink);
    impl_->attention = true;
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
    if (asserted && !impl_->irqA)
        impl_->irqAEdge = true;
    impl_->irqA = asserted;
    impl_->updateRequests();
}

void Core::setIrqB(bool asserted) {
    if (asserted && !impl_->irqB)
        impl_->irqBEdge = true;
    impl_->irqB = asserted;
    impl_->updateRequests();
}

Registers &Core::registers() {
    impl_->attention = true;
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
