// Rewriting the configuration key as a whole, so that a save that fails leaves the
// configuration that was there.
#pragma once

#include "Registry.h"

#include <functional>
#include <memory>
#include <string>

using TRegistryOpener = std::function<std::unique_ptr<platform::Registry>()>;

// How the registry backend takes changes.
enum class TRegistryWriteMode {
    // Changes reach the store all at once at Commit() (the file store replaces its file
    // atomically): delete the key, write the new tree and commit, in one session.
    Transactional,
    // Every change reaches the store at once (the Windows registry): the new tree is first
    // written completely under a sibling key, and the old key is deleted only after that
    // succeeded; then the tree is written at its real place and the sibling removed.
    WriteThrough,
};

// The mode of this build's registry backend.
TRegistryWriteMode DefaultRegistryWriteMode();

// The sibling key that holds the new tree while a write-through save is in progress.
std::string StagingKeyPath(const std::string &keyPath);

// Replaces the key at `keyPath` with everything below it by what `writeTree` writes at the
// path it is given. Raises what the registry raises; on a failure the old key is intact
// unless the failure comes after the staging tree was complete (write-through only), in
// which case the complete new tree remains under the staging key.
void ReplaceKeyTree(platform::Registry &registry, const std::string &keyPath,
                    const std::function<void(const std::string &path)> &writeTree,
                    TRegistryWriteMode mode);
