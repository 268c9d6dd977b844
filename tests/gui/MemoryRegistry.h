// An in-memory registry for the window tests: sessions that see their own changes and reach
// the store at Commit(), with a store that can be made to refuse the commit.
#pragma once

#include "Registry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct MemoryRegistryValue {
    std::string Name;
    platform::RegistryValueType Type = platform::RegistryValueType::Missing;
    uint32_t Dword = 0;
    std::string Text;
};

struct MemoryRegistryKey {
    std::string Path; // absolute, backslashes, as first created
    std::vector<MemoryRegistryValue> Values;
};

struct MemoryRegistryStore {
    std::vector<MemoryRegistryKey> Keys; // in creation order, which is the enumeration order
    bool RefuseCommit = false;
    int Commits = 0;

    std::unique_ptr<platform::Registry> Open();
    std::function<std::unique_ptr<platform::Registry>()> Opener() {
        return [this] { return Open(); };
    }

    bool HasKey(const std::string &path) const;
    std::optional<uint32_t> Dword(const std::string &path, const std::string &name) const;
    std::optional<std::string> String(const std::string &path, const std::string &name) const;
};
