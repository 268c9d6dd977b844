// What the DSP does to the electronics unit, seen from the DSP's external bus: every write to
// the I/O registers with its clock, and the clock at which each converter read completed. It
// sits between the DSP and the unit (a bus that passes every access on), for tests that watch
// the firmware on the real unit.
#pragma once

#include <dsp56k/Bus.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// One write to an I/O register of Y:$FFC0-$FFFF, with the clock at the start of the
// instruction that made it.
struct RegisterWrite {
    uint64_t clock;
    uint16_t address;
    uint32_t value;
};

class UnitObserver final : public dsp56k::Bus {
public:
    explicit UnitObserver(dsp56k::Bus &unit) : unit_(unit) {} // borrowed

    dsp56k::Word read(dsp56k::Space space, uint16_t address, dsp56k::BusCycle &cycle) override;
    void write(dsp56k::Space space, uint16_t address, dsp56k::Word value,
               dsp56k::BusCycle &cycle) override;

    const std::vector<RegisterWrite> &Writes() const { return writes_; }
    // DSP clocks at which each converter read completed, in order.
    const std::vector<uint64_t> &Conversions() const { return conversions_; }
    void Clear();

    // Over the writes seen since the last Clear():
    size_t Count(uint16_t address) const;                 // writes to the register
    uint64_t Total(uint16_t address) const;               // the sum of the values written
    std::optional<uint32_t> Last(uint16_t address) const; // the last value written
    // The clock of the n-th write (from 0) to the register; empty when there was none.
    std::optional<uint64_t> ClockOf(uint16_t address, size_t n = 0) const;

private:
    dsp56k::Bus &unit_;
    std::vector<RegisterWrite> writes_;
    std::vector<uint64_t> conversions_;
};

} // namespace sim
