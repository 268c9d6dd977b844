// The CCD in the simulated head: the configuration's active CCD from the registry.
#pragma once

#include "CcdGeometry.h"

#include <optional>
#include <string>

namespace sim {

// The geometry of the active CCD of "\Software\Corvane\Brantis Configuration"; empty when
// the key, the name or the CCD's subkey is missing or its sizes are unusable (`problem`
// then says why, unless there simply is no configuration).
std::optional<CcdGeometry> ReadActiveCcdGeometry(std::string &problem);

} // namespace sim
