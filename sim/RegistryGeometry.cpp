// The active CCD's geometry from the configuration in the registry.
#include "RegistryGeometry.h"

#include <Registry.h>

namespace sim {

namespace {
const char *const ConfigurationKey = "\\Software\\Corvane\\Brantis Configuration";
// Larger sizes are no CCD we can hold in memory; such a configuration is ignored.
constexpr uint32_t LargestSide = 16384;

std::string Trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
} // namespace

std::optional<CcdGeometry> ReadActiveCcdGeometry(std::string &problem) {
    try {
        auto registry = platform::OpenCurrentUserRegistry();
        auto configuration = registry ? registry->OpenKey(ConfigurationKey, false) : nullptr;
        if (!configuration) {
            return std::nullopt;
        }
        const std::string name = Trimmed(configuration->ReadString("ActiveCCD").value_or(""));
        if (name.empty()) {
            return std::nullopt;
        }
        auto ccd = registry->OpenKey(std::string(ConfigurationKey) + "\\" + name, false);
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
