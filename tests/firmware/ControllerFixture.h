// Test fixture: one simulated camera (ramp scene, free of the wall clock, its unit observed)
// with a controller booted and configured the way the driver's initialisation does it.
#pragma once

#include "CardPortHost.h"
#include "ControllerImages.h"
#include "RampScene.h"
#include "SimulatedUnit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace brantis::firmware::test {

// A small CCD: 40 columns with 4 pre-scan and 2 post-scan pixels, 30 rows.
inline constexpr sim::CcdGeometry SmallCcd{40, 30, 4, 2};
// Frames of 400 columns (6 pre-scan, 3 post-scan) by 120 rows: many FIFO blocks, still quick.
inline constexpr sim::CcdGeometry FrameCcd{400, 120, 6, 3};

// The end of a full-frame list binned `bin` by `bin`: the serial register flushed twice, then
// every binned row read with its pre-scan and post-scan discarded.
inline void AppendBinnedFrame(std::vector<ListEntry> &list, const sim::CcdGeometry &ccd,
                              std::uint16_t bin) {
    const auto u16 = [](unsigned value) { return static_cast<std::uint16_t>(value); };
    list.insert(list.end(), {{opSerialDiscard, u16(ccd.SerialLength() * 2)},
                             {opRepeat, u16(ccd.parallelSize / bin)},
                             {opParallelBin, bin},
                             {opSerialDiscard, u16(ccd.preScan)},
                             {opSerialRead, u16(ccd.serialSize / bin)},
                             {opSerialDiscard, u16(ccd.postScan)},
                             {opEndRepeat}});
}

class ControllerFixture {
protected:
    explicit ControllerFixture(const sim::CcdGeometry &geometry = SmallCcd)
        : unit(Camera(geometry)), log(*unit.Observer()), host(unit, CardBase) {}

    // Boot, then the driver's configuration commands in its order.
    void startController(const ImageOption &option, const ControllerSettings &settings = {}) {
        host.initController(option.image, *option.bytes, option.adcRegister, settings);
        host.waitIdle();
    }

    // Lets the controller run for `microseconds` of simulated time without a port access.
    void runFor(std::uint64_t microseconds) { unit.Idle(microseconds); }

    sim::SimulatedUnit unit;
    sim::UnitObserver &log; // the unit's register writes and conversions
    CardPortHost host;

private:
    static sim::UnitOptions Camera(const sim::CcdGeometry &geometry) {
        sim::UnitOptions options;
        options.geometry = geometry;
        options.scene = std::make_unique<sim::RampScene>(geometry);
        options.timeFactor = 0.0;
        options.observeUnit = true;
        return options;
    }
};

} // namespace brantis::firmware::test
