// The registry below one root as a tree in memory: keys with their values, each value held
// as Windows holds it (a type number and raw bytes). Names compare without regard to ASCII
// case and keep the spelling they were created with.
#pragma once

#include "Registry.h"

#include <cstdint>
#include <list>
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

// How deep keys nest below the root, in path elements: Windows' own limit. The file store
// refuses deeper keys, so that nothing that walks a tree can be driven arbitrarily deep.
inline constexpr size_t kMaxRegistryKeyDepth = 512;

// One key: its values and subkeys in the order of their creation, each found through an
// index by case-folded name, so that keys with thousands of entries still load quickly and
// removals take constant time. Also the lines of the key's section in a file that the reader
// did not take (comments, damaged values), kept verbatim so that a save writes them back.
class RegistryNode {
public:
    using ValueList = std::list<RegistryValue>;
    using SubkeyList = std::list<RegistryNode>;

    RegistryNode() = default;
    explicit RegistryNode(std::string name) : name_(std::move(name)) {}
    // Takes the subtree apart level by level: no recursion, however deep the tree.
    ~RegistryNode();
    // Moves keep the index valid (a list keeps its elements where they are); copies would
    // not, and nothing needs one.
    RegistryNode(RegistryNode &&) = default;
    RegistryNode &operator=(RegistryNode &&) = default;
    RegistryNode(const RegistryNode &) = delete;
    RegistryNode &operator=(const RegistryNode &) = delete;

    const std::string &Name() const { return name_; }
    const ValueList &Values() const { return values_; }
    const SubkeyList &Subkeys() const { return subkeys_; }
    const std::vector<std::string> &KeptLines() const { return keptLines_; }

    RegistryNode *FindSubkey(std::string_view subkeyName);
    RegistryNode &SubkeyOrNew(std::string_view subkeyName);
    // True when lines kept in the removed subtree were lost with it.
    bool RemoveSubkey(std::string_view subkeyName);

    const RegistryData *FindValue(std::string_view valueName) const;
    void SetValue(std::string_view valueName, RegistryData data); // keeps an existing spelling
    void RemoveValue(std::string_view valueName);

    void KeepLine(std::string line) { keptLines_.push_back(std::move(line)); }
    // Whether this key or one below it keeps lines.
    bool HoldsKeptLines() const;

    // Null when a key on the way is missing.
    RegistryNode *FindPath(const std::vector<std::string> &path);
    const RegistryNode *FindPath(const std::vector<std::string> &path) const {
        return const_cast<RegistryNode *>(this)->FindPath(path);
    }
    RegistryNode &CreatePath(const std::vector<std::string> &path);
    // Removes the key at `path` with everything below it; the root itself only loses its
    // contents. True when lines kept there were lost with it.
    bool DeletePath(const std::vector<std::string> &path);

    // Same names, spellings, values, kept lines and subkeys, in the same order.
    bool operator==(const RegistryNode &other) const;

private:
    // Folded name -> the entry, for lookups and removals in constant time.
    template <typename List>
    using NameIndex = std::unordered_map<std::string, typename List::iterator>;

    bool SameEntries(const RegistryNode &other) const; // this key alone, not its subkeys

    std::string name_;
    ValueList values_;
    SubkeyList subkeys_;
    NameIndex<ValueList> valueIndex_;
    NameIndex<SubkeyList> subkeyIndex_;
    std::vector<std::string> keptLines_;
};

} // namespace platform
