// Memory map: on-chip RAM and ROM, on-chip peripheral registers, and external accesses over the
// bus.
#include "CoreImpl.h"

#include <cmath>
#include <numbers>

namespace dsp56k {
namespace {

// BCR wait-state fields (bit position of each 4-bit field).
constexpr unsigned kWaitX = 12, kWaitY = 8, kWaitP = 4, kWaitIo = 0;

// Y:$0100-$01FF data ROM: one sine period, 256 points, as fractions.
const std::array<Word, 256> &sineRom() {
    static const std::array<Word, 256> table = [] {
        std::array<Word, 256> t{};
        for (int i = 0; i < 256; ++i) {
            double v = std::round(std::sin(2 * std::numbers::pi * i / 256.0) * 8388608.0);
            if (v > 8388607.0)
                v = 8388607.0;
            t[i] = static_cast<Word>(static_cast<std::int32_t>(v)) & 0xFFFFFF;
        }
        return t;
    }();
    return table;
}

} // namespace

Word Impl::busRead(Space s, std::uint16_t a, unsigned waitShift) {
    BusCycle cycle{clk, 0};
    const Word v = bus.read(s, a, cycle) & 0xFFFFFF;
    clk += cycle.waitClocks + ((bcr >> waitShift) & 0xF);
    // port A carries one access per instruction cycle; each further one stretches the instruction
    if (extAccessSerial == instrSerial)
        clk += 2;
    extAccessSerial = instrSerial;
    return v;
}

void Impl::busWrite(Space s, std::uint16_t a, Word v, unsigned waitShift) {
    BusCycle cycle{clk, 0};
    bus.write(s, a, v & 0xFFFFFF, cycle);
    clk += cycle.waitClocks + ((bcr >> waitShift) & 0xF);
    if (extAccessSerial == instrSerial)
        clk += 2;
    extAccessSerial = instrSerial;
}

Word Impl::readXSlow(std::uint16_t a) {
    if (a >= 0xFFC0) {
        if (const auto v = controlRegister(a))
            return *v;
        if (a == 0xFFEB) {
            const Word v = hi.readHrx();
            updateRequests();
            return v;
        }
        // on-chip, but modelled by the board (ports' data, SSI, SCI)
        BusCycle cycle{clk, 0};
        const Word v = bus.read(Space::X, a, cycle) & 0xFFFFFF;
        clk += cycle.waitClocks;
        return v;
    }
    if (a < 0x200 && (r.omr & 0x04))
        return 0; // the mu-law/A-law ROM is not modelled
    return busRead(Space::X, a, kWaitX);
}

void Impl::writeXSlow(std::uint16_t a, Word v) {
    if (a >= 0xFFC0) {
        switch (a) {
        case 0xFFE0:
            pbc = v & 0x3;
            return;
        case 0xFFE1:
            pcc = v & 0x1FF;
            return;
        case 0xFFE2:
            pbddr = v & 0x7FFF;
            return;
        case 0xFFE3:
            pcddr = v & 0x1FF;
            return;
        case 0xFFE8:
            hi.setHcr(v);
            updateRequests();
            return;
        case 0xFFE9: // HSR is read-only
            return;
        case 0xFFEB:
            hi.writeHtx(v);
            updateRequests();
            return;
        case 0xFFFE:
            bcr = v & 0xFFFF;
            return;
        case 0xFFFF:
            ipr = v & 0xFFFF;
            updateRequests();
            return;
        default: {
            BusCycle cycle{clk, 0};
            bus.write(Space::X, a, v, cycle);
            clk += cycle.waitClocks;
            return;
        }
        }
    }
    if (a < 0x200 && (r.omr & 0x04))
        return; // ROM
    busWrite(Space::X, a, v, kWaitX);
}

Word Impl::readYSlow(std::uint16_t a) {
    if (a < 0x200 && (r.omr & 0x04))
        return sineRom()[a & 0xFF];
    return busRead(Space::Y, a, a >= 0xFFC0 ? kWaitIo : kWaitY);
}

void Impl::writeYSlow(std::uint16_t a, Word v) {
    if (a < 0x200 && (r.omr & 0x04))
        return;
    busWrite(Space::Y, a, v, a >= 0xFFC0 ? kWaitIo : kWaitY);
}

Word Impl::readP(std::uint16_t a) {
    if (a < pInternalEnd)
        return pram[a];
    return busRead(Space::P, a, kWaitP);
}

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

Word Impl::peekMem(Space s, std::uint16_t a) {
    BusCycle cycle{clk, 0};
    switch (s) {
    case Space::P:
        return a < pInternalEnd ? pram[a] : bus.read(Space::P, a, cycle) & 0xFFFFFF;
    case Space::X:
        if (a < 256)
            return xram[a];
        if (a >= 0xFFC0) {
            if (const auto v = controlRegister(a))
                return *v;
            if (a == 0xFFEB)
                return hi.peekHrx(); // without the read's side effects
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

void Impl::pokeMem(Space s, std::uint16_t a, Word v) {
    v &= 0xFFFFFF;
    BusCycle cycle{clk, 0};
    switch (s) {
    case Space::P:
        if (a < pInternalEnd) {
            pram[a] = v;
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
