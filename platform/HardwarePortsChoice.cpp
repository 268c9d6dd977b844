// The hardware variants' choice of port layer (the driver's KevraBrantis, the configuration
// program's BrantisConfiguration): the card's real I/O ports. Compiled into each program or
// library that links brantis_ports_hw.
#include "HardwarePorts.h"

namespace {
std::unique_ptr<platform::PortIO> CreateHardwarePorts() {
    return std::make_unique<platform::HardwarePorts>();
}

[[maybe_unused]] const bool HardwarePortsChosen =
    (platform::ChooseDefaultPorts(CreateHardwarePorts), true);
} // namespace
