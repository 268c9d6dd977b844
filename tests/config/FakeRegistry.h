// An in-memory registry for the configuration tests: case-blind key names kept in creation
// order, sessions that see their own changes and reach the store at Commit() (or at once in
// write-through mode), and injectable write and commit failures.
#pragma once

#include "Registry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FakeRegistryValue {
    platform::RegistryValueType Type = platform::RegistryValueType::Missing;
    uint32_t Dword = 0;
    std::string Text;
};

struct FakeRegistryNode {
    std::vector<std::pair<std::string, FakeRegistryValue>> Values;
    std::vector<std::pair<std::string, std::unique_ptr<FakeRegistryNode>>> Children;

    std::unique_ptr<FakeRegistryNode> Clone() const;
    FakeRegistryNode *Child(const std::string &name, bool create);
    FakeRegistryValue *Value(const std::string &name, bool create);
};

class FakeRegistryStore {
public:
    bool WriteThrough = false;
    std::string FailWritesOf; // a value name whose every write raises RegistryError
    bool FailCommit = false;

    std::unique_ptr<platform::Registry> Open();
    std::function<std::unique_ptr<platform::Registry>()> Opener() {
        return [this] { return Open(); };
    }

    // What the store holds, outside any session. Paths as the registry takes them.
    FakeRegistryNode *Find(const std::string &path);
    void SetDword(const std::string &path, const std::string &name, uint32_t value);
    void SetString(const std::string &path, const std::string &name, const std::string &value,
                   platform::RegistryValueType type = platform::RegistryValueType::String);
    std::vector<std::string> Subkeys(const std::string &path);
    std::vector<std::string> ValueNames(const std::string &path);

    std::unique_ptr<FakeRegistryNode> Root = std::make_unique<FakeRegistryNode>();
};

// Walks a backslash-separated absolute path from `root`; null when a key is missing.
FakeRegistryNode *WalkPath(FakeRegistryNode &root, const std::string &path, bool create);
