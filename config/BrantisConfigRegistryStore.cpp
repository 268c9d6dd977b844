// Whole-key replacement over a transactional or a write-through registry backend.
#include "BrantisConfigRegistryStore.h"

TRegistryWriteMode DefaultRegistryWriteMode() {
#ifdef _WIN32
    return TRegistryWriteMode::WriteThrough;
#else
    return TRegistryWriteMode::Transactional;
#endif
}

std::string StagingKeyPath(const std::string &keyPath) {
    return keyPath + " (saving)";
}

void ReplaceKeyTree(platform::Registry &registry, const std::string &keyPath,
                    const std::function<void(const std::string &path)> &writeTree,
                    TRegistryWriteMode mode) {
    if (mode == TRegistryWriteMode::Transactional) {
        registry.DeleteKey(keyPath);
        writeTree(keyPath);
        registry.Commit();
        return;
    }
    // Without an atomic rename the nearest we get: prove the store takes the whole tree
    // before the old one is given up.
    const std::string staging = StagingKeyPath(keyPath);
    registry.DeleteKey(staging); // left over from a save that was cut short
    try {
        writeTree(staging);
        registry.Commit();
    } catch (...) {
        try { // the first failure is the one to report
            registry.DeleteKey(staging);
            registry.Commit();
        } catch (...) {
        }
        throw;
    }
    registry.DeleteKey(keyPath);
    writeTree(keyPath);
    registry.DeleteKey(staging);
    registry.Commit();
}
