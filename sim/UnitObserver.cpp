// The bus between the DSP and the electronics unit that records what the firmware does.
#include "UnitObserver.h"

#include "ElectronicsUnit.h"

namespace sim {

namespace {
// Addresses are 16 bits wide, so this lower bound alone selects $FFC0 to $FFFF.
constexpr uint16_t IoPageStart = 0xFFC0;
} // namespace

dsp56k::Word UnitObserver::read(dsp56k::Space space, uint16_t address, dsp56k::BusCycle &cycle) {
    // The unit must answer first, as it sets the wait clocks: a read at clock 1000 stretched by 40
    // is logged as completed at 1040.
    const dsp56k::Word value = unit_.read(space, address, cycle);
    if (space == dsp56k::Space::Y && address == io::AdcRead)
        conversions_.push_back(cycle.clock + cycle.waitClocks);
    return value;
}

void UnitObserver::write(dsp56k::Space space, uint16_t address, dsp56k::Word value,
                         dsp56k::BusCycle &cycle) {
    // The stored clock leaves out wait clocks, which the unit sets only in the call below.
    if (space == dsp56k::Space::Y && address >= IoPageStart)
        writes_.push_back({cycle.clock, address, value});
    unit_.write(space, address, value, cycle);
}

void UnitObserver::Clear() {
    writes_.clear();
    conversions_.clear();
}

size_t UnitObserver::Count(uint16_t address) const {
    size_t count = 0;
    for (const RegisterWrite &write : writes_)
        count += write.address == address ? 1 : 0;
    return count;
}

uint64_t UnitObserver::Total(uint16_t address) const {
    // 64 bits, so that adding up many 24-bit values doesn't wrap.
    uint64_t total = 0;
    for (const RegisterWrite &write : writes_)
        total += write.address == address ? write.value : 0;
    return total;
}

std::optional<uint32_t> UnitObserver::Last(uint16_t address) const {
    for (auto write = writes_.rbegin(); write != writes_.rend(); ++write)
        if (write->address == address)
            return write->value;
    return std::nullopt;
}

std::optional<uint64_t> UnitObserver::ClockOf(uint16_t address, size_t n) const {
    // n falls only on a matching write, as && skips the decrement otherwise: n = 1 passes over the
    // first match and returns the second.
    for (const RegisterWrite &write : writes_)
        if (write.address == address && n-- == 0)
            return write.clock;
    return std::nullopt;
}

} // namespace sim
