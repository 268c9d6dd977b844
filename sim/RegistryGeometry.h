// The CCD in the simulated head: the configuration's active CCD from the registry.
#pragma once

#include "CcdGeometry.h"

#include <optional>
#include <string>

namespace sim {

// The geometry of the configuration's active CCD, named as the driver names it; empty when
// the configuration's key or the CCD's subkey is missing or its sizes are unusable (`problem`
// then says why, unless there simply is no configuration).
std::optional<CcdGeometry> ReadActiveCcdGeometry(std::string &problem);

} // namespace sim
