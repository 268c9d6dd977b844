// The simulator variants' port layer: the simulated camera, set up from the environment
// (SimSettings, BRANTIS_SIM_FAULT), the registry's active CCD and the card's state file.
#pragma once

#include <PortIO.h>

#include <memory>

namespace sim {

// Warns on standard error of every setting it cannot use, and goes on without it.
std::unique_ptr<platform::PortIO> CreateSimulatedPorts();

} // namespace sim
