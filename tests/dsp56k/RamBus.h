// A board for tests: 64K words of RAM in each space, with optional stalls on Y:$FFC0-$FFFF.
#pragma once

#include "dsp56k/Bus.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dsp56k::test {

class RamBus : public Bus {
public:
    RamBus() : x(65536), y(65536), p(65536) {}

    Word read(Space s, std::uint16_t a, BusCycle &cycle) override {
        if (s == Space::Y && a >= 0xFFC0)
            cycle.waitClocks += ioStallClocks;
        ++reads;
        return mem(s)[a];
    }
    void write(Space s, std::uint16_t a, Word v, BusCycle &cycle) override {
        if (s == Space::Y && a >= 0xFFC0) {
            cycle.waitClocks += ioStallClocks;
            lastIoWriteClock = cycle.clock;
        }
        ++writes;
        mem(s)[a] = v;
    }
    std::vector<Word> &mem(Space s) { return s == Space::X ? x : s == Space::Y ? y : p; }

    std::vector<Word> x, y, p;
    std::uint64_t ioStallClocks = 0;    // added to every I/O-page access
    std::uint64_t lastIoWriteClock = 0; // clock the core reported for the last I/O write
    unsigned reads = 0, writes = 0;
};

} // namespace dsp56k::test
