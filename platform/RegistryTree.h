// The registry below one root as a tree in memory: keys with their values, each value held
// as Windows holds it (a type number and raw bytes). Names compare without regard to ASCII
// case and keep the spelling they were created with.
#pragma once

#include "Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// Registry type numbers as Windows numbers them.
enum RegistryTypeCode : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
};

struct RegistryData {
    uint32_t type = kRegNone;
    std::string bytes; // raw bytes; texts are UTF-16LE with a terminating NUL

    bool operator==(const RegistryData &) const = default;
};

RegistryData DwordData(uint32_t value);
RegistryData StringData(uint32_t type, std::string_view utf8); // kRegSz or kRegExpandSz

// What the programs see of a stored value.
RegistryValueType ValueTypeOf(const RegistryData &data);
std::optional<uint32_t> DwordOf(const RegistryData &data);
std::optional<std::string> StringOf(const RegistryData &data); // up to the first NUL

struct RegistryValue {
    std::string name; // empty for the key's default value
    RegistryData data;

    bool operator==(const RegistryValue &) const = default;
};

bool SameRegistryName(std::string_view a, std::string_view b);

// Key path "\Software\Corvane" as its elements; empty elements are skipped, so "" and "\"
// stand for the root.
std::vector<std::string> SplitKeyPath(std::string_view path);

// One key: its values and subkeys in the order of their creation, each found through an
// index by case-folded name, so that keys with thousands of entries still load quickly.
class RegistryNode {
public:
    RegistryNode() = default;
    explicit RegistryNode(std::string name) : name_(std::move(name)) {}

    const std::string &Name() const { return name_; }
    const std::vector<RegistryValue> &Values() const { return values_; }
    const std::vector<RegistryNode> &Subkeys() const { return subkeys_; }

    RegistryNode *FindSubkey(std::string_view subkeyName);
    RegistryNode &SubkeyOrNew(std::string_view subkeyName);
    void RemoveSubkey(std::string_view subkeyName);

    const RegistryData *FindValue(std::string_view valueName) const;
    void SetValue(std::string_view valueName, RegistryData data); // keeps an existing spelling
    void RemoveValue(std::string_view valueName);

    // Null when a key on the way is missing.
    RegistryNode *FindPath(const std::vector<std::string> &path);
    RegistryNode &CreatePath(const std::vector<std::string> &path);
    // Removes the key at `path` with everything below it; the root itself only loses its
    // contents.
    void DeletePath(const std::vector<std::string> &path);

    // Same names, spellings, values and subkeys, in the same order.
    bool operator==(const RegistryNode &other) const {
        return name_ == other.name_ && values_ == other.values_ && subkeys_ == other.subkeys_;
    }

private:
    using NameIndex = std::unordered_map<std::string, size_t>; // folded name -> position

    std::string name_;
    std::vector<RegistryValue> values_;
    std::vector<RegistryNode> subkeys_;
    NameIndex valueIndex_;
    NameIndex subkeyIndex_;
};

} // namespace platform
