// Test helper: the electronics unit on a bench, driven register by register the way the
// DSP would, with the DSP's clock kept here.
#pragma once

#include "CameraHead.h"
#include "ElectronicsUnit.h"
#include "PellixCard.h"

#include <cmath>
#include <memory>
#include <vector>

namespace simtest {

// A field of 400 x 300 pixels (12 pre-scan, 4 post-scan): room for a few hundred stars, quick to
// read.
inline const sim::CcdGeometry StarField{400, 300, 12, 4};

class IdleCable final : public sim::CardCable {
public:
    uint8_t HostRead(unsigned) override { return 0; }
    void HostWrite(unsigned, uint8_t) override {}
    void SetDspReset(bool) override {}
};

class UnitBench {
public:
    UnitBench(const sim::CcdGeometry &geometry, std::unique_ptr<sim::Scene> scene,
              sim::FullWell wells = {})
        : head(geometry, std::move(scene), wells), card(cable, sim::CardState{}), unit(head, card) {
        card.Write(0x220 + sim::card::Control,
                   sim::card::ControlFifoRun | sim::card::ControlDspRun);
    }

    // One register write; returns the stall in microseconds (fractions kept).
    double Write(uint16_t address, uint32_t value) {
        dsp56k::BusCycle cycle{clock, 0};
        unit.write(dsp56k::Space::Y, address, value, cycle);
        clock += cycle.waitClocks + 2;
        return static_cast<double>(cycle.waitClocks) / sim::DspClocksPerMicrosecond;
    }
    uint32_t Read(uint16_t address, double *stallMicroseconds = nullptr) {
        dsp56k::BusCycle cycle{clock, 0};
        const uint32_t value = unit.read(dsp56k::Space::Y, address, cycle);
        clock += cycle.waitClocks + 2;
        if (stallMicroseconds) {
            *stallMicroseconds =
                static_cast<double>(cycle.waitClocks) / sim::DspClocksPerMicrosecond;
        }
        return value;
    }
    // Registers are 24 bits wide: long waits go through the millisecond timer.
    void Wait(double seconds) {
        Write(sim::io::TimerMs, static_cast<uint32_t>(seconds * 1e3));
        Write(sim::io::TimerUs, static_cast<uint32_t>(std::fmod(seconds * 1e6, 1e3)));
    }

    // One row into the serial register and all of its pixels converted, pre-scan first.
    std::vector<uint32_t> ReadRow() {
        Write(sim::io::PclkShift, 1);
        std::vector<uint32_t> codes(head.Geometry().SerialLength());
        for (uint32_t &code : codes) {
            code = Read(sim::io::AdcRead);
        }
        return codes;
    }
    // A frame after `seconds` of integration, the shutter open or closed, as a camera's
    // exposure takes it: clear, expose, read.
    std::vector<std::vector<uint32_t>> Expose(double seconds, bool open) {
        Write(sim::io::CcdClear, 1);
        Write(sim::io::Shutter, open ? 1 : 0);
        Wait(seconds);
        Write(sim::io::Shutter, 0);
        return ReadFrame();
    }
    // A whole frame, row after row, as converted.
    std::vector<std::vector<uint32_t>> ReadFrame() {
        std::vector<std::vector<uint32_t>> rows;
        for (uint32_t row = 0; row < head.Geometry().parallelSize; ++row) {
            rows.push_back(ReadRow());
        }
        return rows;
    }

    IdleCable cable;
    sim::CameraHead head;
    sim::PellixCard card;
    sim::ElectronicsUnit unit;
    uint64_t clock = 0;
};

} // namespace simtest
