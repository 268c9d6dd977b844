// Reading the stored camera configuration, the key the configuration program writes.
#include "StoredConfiguration.h"

#include "ConfigurationKey.h"
#include "Registry.h"

#include <algorithm>
#include <memory>

namespace capture {

namespace {

// Gives null both when the key is absent and when the store cannot be opened, so the lookups below
// treat the two alike. Each call opens the store anew and sees what it holds at that moment.
std::unique_ptr<platform::RegistryKey> OpenKey(const std::string &path) {
    try {
        const std::unique_ptr<platform::Registry> registry = platform::OpenCurrentUserRegistry();
        return registry ? registry->OpenKey(path, false) : nullptr;
    } catch (const std::exception &) {
        return nullptr; // an unreadable store tells nothing
    }
}

} // namespace

bool ConfigurationStored() {
    return OpenKey(platform::ConfigurationKeyPath) != nullptr;
}

std::optional<uint32_t> ConfiguredCardAddress() {
    const auto key = OpenKey(platform::ConfigurationKeyPath);
    return key ? key->ReadDword("Address") : std::nullopt;
}

std::optional<uint32_t> RowShiftMicroseconds(const std::string &ccdName) {
    const std::optional<std::string> path = platform::CCDKeyPath(ccdName);
    // An empty name has no definition to look up, so no key is opened for it.
    if (ccdName.empty() || !path)
        return std::nullopt;
    const auto key = OpenKey(*path);
    if (!key)
        return std::nullopt;
    // An absent value counts as 0. Keeping 16 bits of each factor keeps the product within 32
    // bits: 65535 * 65535 is 4294836225.
    const uint32_t states = key->ReadDword("ParallelStates").value_or(0) & 0xFFFF;
    const uint32_t delay = key->ReadDword("ParallelDelay").value_or(0) & 0xFFFF;
    // 6 states with a delay of 5 give 30; a product of 0 becomes 1.
    return std::max<uint32_t>(1, states * delay);
}

} // namespace capture
