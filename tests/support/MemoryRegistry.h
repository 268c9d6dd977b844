// An in-memory registry for tests, on the platform's own registry tree (names compared and
// kept as the file store keeps them, values typed as Windows types them): sessions see the
// store as it was when they opened plus their own changes, and reach it at Commit(), or at once
// in write-through mode; writes and commits can be made to fail.
//
// Use:
//     MemoryRegistryStore store;
//     store.SetDword("\\Software\\Corvane\\Brantis Configuration", "ADCOption", 5);
//     TBrantisConfig config(store.Opener(), TRegistryWriteMode::Transactional);
//     ... code under test ...
//     store.Dword(path, "Address"), store.Subkeys(path), store.Commits
#pragma once

#include "Registry.h"
#include "RegistryTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MemoryRegistryStore {
public:
    bool WriteThrough = false; // sessions change the store at once (the Windows registry's way)
    std::string FailWritesOf;  // a value name whose every write raises RegistryError
    bool RefuseCommit = false; // Commit() raises RegistryError and changes nothing
    int Commits = 0;           // commits that went through

    std::unique_ptr<platform::Registry> Open();
    std::function<std::unique_ptr<platform::Registry>()> Opener() {
        return [this] { return Open(); };
    }

    // What the store holds, outside any session. Paths as the registry takes them; "" is the
    // root.
    bool HasKey(const std::string &path) const;
    platform::RegistryValueType TypeOf(const std::string &path, const std::string &name) const;
    std::optional<uint32_t> Dword(const std::string &path, const std::string &name) const;
    std::optional<std::string> String(const std::string &path, const std::string &name) const;
    std::vector<std::string> Subkeys(const std::string &path) const;    // in creation order
    std::vector<std::string> ValueNames(const std::string &path) const; // in creation order
    // Creates the key as needed.
    void SetDword(const std::string &path, const std::string &name, uint32_t value);
    void SetString(const std::string &path, const std::string &name, const std::string &value,
                   platform::RegistryValueType type = platform::RegistryValueType::String);
    void Clear(); // an empty store

private:
    friend class MemoryRegistrySession;
    const platform::RegistryData *Find(const std::string &path, const std::string &name) const;

    platform::RegistryNode root_;
};
