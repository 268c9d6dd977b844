// The active CCD's geometry from the configuration in the registry.
#include "RegistryGeometry.h"

#include <ConfigurationKey.h>
#include <Registry.h>

namespace sim {

namespace {
// Larger sizes are no CCD we can hold in memory; such a configuration is ignored.
constexpr uint32_t LargestSide = 16384;
} // namespace

std::optional<CcdGeometry> ReadActiveCcdGeometry(std::string &problem) {
    try {
        auto registry = platform::OpenCurrentUserRegistry();
        auto configuration =
            registry ? registry->OpenKey(platform::ConfigurationKeyPath, false) : nullptr;
        if (!configuration) {
            return std::nullopt;
        }
        // The CCD the driver takes, by the driver's rule.
        const std::string name = platform::ActiveCCDName(configuration->ReadString("ActiveCCD"));
        const auto path = platform::CCDKeyPath(name);
        auto ccd = path ? registry->OpenKey(*path, false) : nullptr;
        if (!ccd) {
            problem = "the active CCD '" + name + "' has no definition";
            return std::nullopt;
        }
        CcdGeometry geometry;
        geometry.serialSize = ccd->ReadDword("SerialSize").value_or(0);
        geometry.parallelSize = ccd->ReadDword("ParallelSize").value_or(0);
        geometry.preScan = ccd->ReadDword("PreScan").value_or(0);
        geometry.postScan = ccd->ReadDword("PostScan").value_or(0);
        if (geometry.serialSize == 0 || geometry.parallelSize == 0 ||
            geometry.serialSize > LargestSide || geometry.parallelSize > LargestSide ||
            geometry.preScan > LargestSide || geometry.postScan > LargestSide) {
            problem = "the active CCD '" + name + "' has unusable sizes";
            return std::nullopt;
        }
        return geometry;
    } catch (const std::exception &error) {
        problem = std::string("the registry cannot be read: ") + error.what();
        return std::nullopt;
    }
}

} // namespace sim
