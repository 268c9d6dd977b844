// Memory map: on-chip RAM and ROM, on-chip peripheral registers, and external accesses over the
// bus.
#include "CoreImpl.h"

#include <cmath>
#include <numbers>

namespace dsp56k {
namespace {

// Shift counts that bring the four-bit wait field for X, Y or P down to the low bits of BCR, where
// busRead and busWrite mask it with 0xF.
constexpr unsigned kWaitX = bcrField::X, kWaitY = bcrField::Y, kWaitP = bcrField::P;

// The bus's read() and write() for the I/O page addresses without handlers of their own.
IoRead readThroughBus(void *via, std::uint64_t clock) {
    // The device pointer is the ThroughBus that attachIoSlot filled in; it supplies the space and
    // address that an I/O handler's signature has no room for.
    const auto &to = *static_cast<const ThroughBus *>(via);
    BusCycle cycle{clock, 0};
    const Word value = to.bus->read(to.space, to.address, cycle);
    return {value, cycle.waitClocks};
}
std::uint64_t writeThroughBus(void *via, Word value, std::uint64_t clock) {
    const auto &to = *static_cast<const ThroughBus *>(via);
    BusCycle cycle{clock, 0};
    to.bus->write(to.space, to.address, value, cycle);
    return cycle.waitClocks;
}

// Read and write are chosen separately, and each function is paired with its own device pointer: a
// board that supplies just a read handler still gets its writes through the bus. The slot may keep
// a pointer to viaBus, so viaBus must stay in place as long as the slot is used.
void attachIoSlot(IoSlot &slot, ThroughBus &viaBus, Bus &bus, Space space, std::uint16_t address) {
    viaBus = {&bus, space, address};
    const IoHandlers handlers = bus.ioHandlers(space, address);
    slot.read = handlers.read ? handlers.read : &readThroughBus;
    slot.readDevice = handlers.read ? handlers.device : &viaBus;
    slot.write = handlers.write ? handlers.write : &writeThroughBus;
    slot.writeDevice = handlers.write ? handlers.device : &viaBus;
}

// Y:$0100-$01FF data ROM: one sine period, 256 points, as fractions.
const std::array<Word, 256> &sineRom() {
    static const std::array<Word, 256> table = [] {
        std::array<Word, 256> t{};
        for (int i = 0; i < 256; ++i) {
            double v = std::round(std::sin(2 * std::numbers::pi * i / 256.0) * 8388608.0);
            // Entry 64 is sin = 1, which scales to 8388608 = $800000; as a 24-bit fraction that
            // would read as -1. It is held at $7FFFFF. Entry 192, exactly -1, fits and needs no
            // limit.
            if (v > 8388607.0)
                v = 8388607.0;
            // Goes through a signed integer because converting a negative double straight to an
            // unsigned type is undefined. The mask then leaves 24-bit two's complement: -8388608
            // becomes $800000.
            t[i] = static_cast<Word>(static_cast<std::int32_t>(v)) & 0xFFFFFF;
        }
        return t;
    }();
    return table;
}

} // namespace

void Impl::attachIo() {
    for (unsigned pp = 0; pp < 64; ++pp) {
        const auto address = static_cast<std::uint16_t>(0xFFC0 | pp);
        attachIoSlot(ioY[pp], viaBusY[pp], bus, Space::Y, address);
        if (ioDestination(false, pp) == Io::BoardX) // the core's own registers are never asked
            attachIoSlot(ioX[pp], viaBusX[pp], bus, Space::X, address);
    }
}

// Passes the device the clock before any waits, then adds the device's own waits to those BCR sets
// for the space. With 2 from the device and a BCR field of 3, clk advances by 5.
Word Impl::busRead(Space s, std::uint16_t a, unsigned waitShift) {
    BusCycle cycle{clk, 0};
    const Word v = bus.read(s, a, cycle) & 0xFFFFFF;
    clk += cycle.waitClocks + ((bcr >> waitShift) & 0xF);
    // port A carries one access per instruction cycle; each further one stretches the instruction
    externalAccessDone();
    return v;
}

void Impl::busWrite(Space s, std::uint16_t a, Word v, unsigned waitShift) {
    BusCycle cycle{clk, 0};
    bus.write(s, a, v & 0xFFFFFF, cycle);
    clk += cycle.waitClocks + ((bcr >> waitShift) & 0xF);
    externalAccessDone();
}

// The I/O pages go to the core's registers or the board's handlers by their address's low six bits
// (see readIo, writeIo).
Word Impl::readXSlow(std::uint16_t a) {
    // The I/O page is tested first, so these addresses do not reach busRead and are not charged
    // BCR waits here.
    if (a >= 0xFFC0) {
        const unsigned pp = a & 0x3F;
        return ioDestination(false, pp) == Io::Core ? readIo<Io::Core>(pp) : readIo<Io::BoardX>(pp);
    }
    if (a < 0x200 && (r.omr & 0x04))
        return 0; // the mu-law/A-law ROM is not modelled
    return busRead(Space::X, a, kWaitX);
}

void Impl::writeXSlow(std::uint16_t a, Word v) {
    if (a >= 0xFFC0) {
        const unsigned pp = a & 0x3F;
        if (ioDestination(false, pp) == Io::Core)
            writeIo<Io::Core>(pp, v);
        else
            writeIo<Io::BoardX>(pp, v);
        return;
    }
    if (a < 0x200 && (r.omr & 0x04))
        return; // ROM
    busWrite(Space::X, a, v, kWaitX);
}

Word Impl::readYSlow(std::uint16_t a) {
    if (a >= 0xFFC0)
        return readIo<Io::BoardY>(a & 0x3F);
    // With OMR bit 2 set the ROM answers without a bus access or wait clocks. The low eight bits
    // index the table: $0140 gives entry 64, the positive peak $7FFFFF.
    if (a < 0x200 && (r.omr & 0x04))
        return sineRom()[a & 0xFF];
    return busRead(Space::Y, a, kWaitY);
}

void Impl::writeYSlow(std::uint16_t a, Word v) {
    if (a >= 0xFFC0) {
        writeIo<Io::BoardY>(a & 0x3F, v);
        return;
    }
    if (a < 0x200 && (r.omr & 0x04))
        return;
    busWrite(Space::Y, a, v, kWaitY);
}

Word Impl::readP(std::uint16_t a) {
    if (a < pInternalEnd)
        return pram[a];
    return busRead(Space::P, a, kWaitP);
}

// Marks cached decodes that may contain this word as stale. A write to $0041 drops the entries at
// $0041 and $0040, since a two-word instruction at $0040 has its second word at $0041. The tests
// are separate so that a write just past the cache's end still drops its last entry.
void Impl::invalidateP(std::uint16_t a) {
    if (a < pcache.size())
        pcache[a].valid = false;
    if (a > 0 && a - 1u < pcache.size()) // the word may be the extension of the one before
        pcache[a - 1].valid = false;
}

void Impl::writeP(std::uint16_t a, Word v) {
    if (a < pInternalEnd) {
        pram[a] = v & 0xFFFFFF;
        invalidateP(a);
        return;
    }
    busWrite(Space::P, a, v, kWaitP);
}

// Looks at memory without advancing clk: the waits gathered in the local cycle are dropped and
// externalAccessDone() is not called. External addresses still go to bus.read().
Word Impl::peekMem(Space s, std::uint16_t a) {
    BusCycle cycle{clk, 0};
    switch (s) {
    case Space::P:
        return a < pInternalEnd ? pram[a] : bus.read(Space::P, a, cycle) & 0xFFFFFF;
    case Space::X:
        if (a < 256)
            return xram[a];
        if (a >= 0xFFC0) {
            const CoreRegister &core = kCoreRegisters[a & 0x3F];
            if (core.readHasEffects)
                return hi.peekHrx(); // HRX, without the read's side effects
            // A register without a read function falls through to the bus read below.
            if (core.read)
                return core.read(*this);
        } else if (a < 0x200 && (r.omr & 0x04)) {
            return 0;
        }
        return bus.read(Space::X, a, cycle) & 0xFFFFFF;
    default:
        if (a < 256)
            return yram[a];
        if (a < 0x200 && (r.omr & 0x04))
            return sineRom()[a & 0xFF];
        return bus.read(Space::Y, a, cycle) & 0xFFFFFF;
    }
}

// Stores without charging bus waits to clk for RAM and plain bus addresses. X addresses from $FFC0
// up take the normal write path instead, so that a poke into a core register acts as a program's
// write would.
void Impl::pokeMem(Space s, std::uint16_t a, Word v) {
    v &= 0xFFFFFF;
    BusCycle cycle{clk, 0};
    switch (s) {
    case Space::P:
        if (a < pInternalEnd) {
            pram[a] = v;
            // Without this an instruction already decoded from the old word could still run.
            invalidateP(a);
        } else {
            bus.write(Space::P, a, v, cycle);
        }
        return;
    case Space::X:
        if (a < 256)
            xram[a] = v;
        else if (a >= 0xFFC0)
            writeXSlow(a, v);
        else
            bus.write(Space::X, a, v, cycle);
        return;
    default:
        if (a < 256)
            yram[a] = v;
        else
            bus.write(Space::Y, a, v, cycle);
        return;
    }
}

} // namespace dsp56k
