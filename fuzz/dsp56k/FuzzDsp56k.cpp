// Fuzz target: random words as P memory (and host traffic), run for a bounded number of clocks.
#include "dsp56k/Core.h"

#include <cstddef>
#include <cstdint>

namespace {

// External memory and I/O that answer with what the input says; occasional stalls.
class FuzzBus final : public dsp56k::Bus {
public:
    dsp56k::Word read(dsp56k::Space, std::uint16_t a, dsp56k::BusCycle &cycle) override {
        cycle.waitClocks += a & 3;
        return (a * 0x9E3779u) & 0xFFFFFF;
    }
    void write(dsp56k::Space, std::uint16_t, dsp56k::Word, dsp56k::BusCycle &cycle) override {
        cycle.waitClocks += 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzBus bus;
    dsp56k::Core core(bus);
    core.reset(size > 0 && (data[0] & 1) ? dsp56k::OperatingMode::SingleChip
                                         : dsp56k::OperatingMode::Development);
    std::uint16_t at = 0;
    for (std::size_t i = 1; i + 2 < size && at < 512; i += 3, ++at)
        core.poke(dsp56k::Space::P, at,
                  (dsp56k::Word{data[i]} << 16) | (dsp56k::Word{data[i + 1]} << 8) | data[i + 2]);
    // a few host accesses between slices of execution
    std::uint64_t until = core.clock();
    for (std::size_t slice = 0; slice < 8; ++slice) {
        until += 20'000;
        core.run(until);
        if (slice < size) {
            const std::uint8_t b = data[size - 1 - slice];
            core.hostWrite(b & 7, b);
            (void)core.hostRead((b >> 3) & 7);
        }
        (void)dsp56k::disassemble(core.peek(dsp56k::Space::P, core.registers().pc), 0);
    }
    return 0;
}
