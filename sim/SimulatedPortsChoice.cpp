// The simulator variants' choice of port layer (the driver's KevraBrantisSim, the configuration
// program's BrantisConfigurationSim): the simulated camera. Compiled into each program or
// library that links brantis_ports_sim.
#include "SimulatedPorts.h"

namespace {
[[maybe_unused]] const bool SimulatedPortsChosen =
    (platform::ChooseDefaultPorts(sim::CreateSimulatedPorts), true);
} // namespace
