// Faults the simulated camera can be told to show (BRANTIS_SIM_FAULT), so that tests can drive
// the driver's error paths: no card on the bus, a DSP that stops answering, short frames.
#pragma once

#include <PortIO.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct FaultSettings {
    bool noCard = false; // "no-card": every port reads 0xFF, as an empty ISA bus
    // "dsp-stall-after=N": the DSP takes N command-list entries, then stops answering the host
    // port (transmit register never empties, host commands stay pending, HF2 stays set).
    std::optional<uint32_t> dspStallAfter;
    // "short-frame=N": the unit pushes only the first N pixel words after each FIFO reset.
    std::optional<uint32_t> shortFrameWords;

    bool Any() const { return noCard || dspStallAfter || shortFrameWords; }
};

// Parses a comma-separated list such as "dsp-stall-after=3,short-frame=100". Entries that
// cannot be used are named in `problems` and ignored.
FaultSettings ParseFaultSettings(const std::string &text, std::vector<std::string> &problems);
// From BRANTIS_SIM_FAULT; no variable means no fault.
FaultSettings ReadFaultSettings(std::vector<std::string> &problems);

// `ports` with the DSP stall of `faults` applied to the card's host port; `cardBase` gives
// the card's current base port.
std::unique_ptr<platform::PortIO> WithHostPortFaults(std::unique_ptr<platform::PortIO> ports,
                                                     const FaultSettings &faults,
                                                     std::function<uint16_t()> cardBase);

} // namespace sim
