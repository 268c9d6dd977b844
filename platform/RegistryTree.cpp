// The in-memory registry tree: lookups without regard to ASCII case, typed value access.
#include "RegistryTree.h"

#include "TextEncoding.h"

#include <algorithm>

namespace platform {

namespace {
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The form of a name used as the key in both indexes. Every lookup, insertion and removal must
// fold the name this way, while the node or value itself keeps the spelling it was created with.
std::string FoldedName(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), AsciiLower);
    return folded;
}

} // namespace

bool SameRegistryName(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

RegistryData DwordData(uint32_t value) {
    RegistryData data{kRegDword, std::string(4, '\0')};
    for (int i = 0; i < 4; ++i) {
        data.bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF); // little-endian
    }
    return data;
}

// Adds the two zero bytes of a UTF-16 terminator, so "a" becomes 61 00 00 00. QuotableText relies
// on this exact form to tell whether a text survives being quoted.
RegistryData StringData(uint32_t type, std::string_view utf8) {
    return RegistryData{type, Utf8ToUtf16LeBytes(utf8) + std::string(2, '\0')};
}

RegistryValueType ValueTypeOf(const RegistryData &data) {
    switch (data.type) {
    case kRegSz:
        return RegistryValueType::String;
    case kRegExpandSz:
        return RegistryValueType::ExpandString;
    case kRegDword:
        // A REG_DWORD of another length cannot be read as a 32-bit integer.
        return data.bytes.size() == 4 ? RegistryValueType::Dword : RegistryValueType::Other;
    default:
        return RegistryValueType::Other;
    }
}

std::optional<uint32_t> DwordOf(const RegistryData &data) {
    if (ValueTypeOf(data) != RegistryValueType::Dword) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Starting from the highest byte undoes DwordData. The cast keeps a negative char from
        // setting the upper bits: 80 00 00 00 must give 0x80, not 0xFFFFFF80.
        value = (value << 8) | static_cast<uint8_t>(data.bytes[i]);
    }
    return value;
}

std::optional<std::string> StringOf(const RegistryData &data) {
    const RegistryValueType type = ValueTypeOf(data);
    if (type != RegistryValueType::String && type != RegistryValueType::ExpandString) {
        return std::nullopt;
    }
    size_t end = 0;
    // Steps in whole 16-bit units, so the zero bytes in the middle of 61 00 00 01 do not pass for
    // a terminator. Data without a terminator is taken to its end, and an odd last byte is left
    // out.
    while (end + 1 < data.bytes.size() &&
           (data.bytes[end] != '\0' || data.bytes[end + 1] != '\0')) {
        end += 2;
    }
    return Utf16LeBytesToUtf8(std::string_view(data.bytes).substr(0, end));
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> elements;
    size_t start = 0;
    // Each round moves `start` past the separator found, or past the end of the path, which ends
    // the loop. "\A\\B\" gives A and B; an empty path gives no elements.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) {
            elements.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return elements;
}

RegistryNode::~RegistryNode() {
    // Each node leaves this loop without subkeys, so no destructor below it recurses.
    SubkeyList pending = std::move(subkeys_);
    while (!pending.empty()) {
        // Splicing relinks the first node's subkeys to the end of the list without copying them,
        // so that node is destroyed childless, however deep the tree is.
        pending.splice(pending.end(), pending.front().subkeys_);
        pending.pop_front();
    }
}

RegistryNode *RegistryNode::FindSubkey(std::string_view subkeyName) {
    const auto found = subkeyIndex_.find(FoldedName(subkeyName));
    return found == subkeyIndex_.end() ? nullptr : &*found->second;
}

RegistryNode &RegistryNode::SubkeyOrNew(std::string_view subkeyName) {
    // One lookup serves both cases. A new index entry holds no usable iterator until the node is
    // added below. A name that differs only in ASCII case finds the existing node, which keeps its
    // first spelling.
    const auto [position, added] = subkeyIndex_.try_emplace(FoldedName(subkeyName));
    if (added) {
        position->second = subkeys_.emplace(subkeys_.end(), std::string(subkeyName));
    }
    return *position->second;
}

// The result tells whether kept lines were lost with the subkey, not whether there was one to
// remove. DeletePath passes it on, and the file reader collects it in dropsLines.
bool RegistryNode::RemoveSubkey(std::string_view subkeyName) {
    const auto found = subkeyIndex_.find(FoldedName(subkeyName));
    if (found == subkeyIndex_.end()) {
        return false;
    }
    // Has to be asked before the erase, which destroys the node and everything below it.
    const bool lostLines = found->second->HoldsKeptLines();
    subkeys_.erase(found->second);
    subkeyIndex_.erase(found);
    return lostLines;
}

const RegistryData *RegistryNode::FindValue(std::string_view valueName) const {
    const auto found = valueIndex_.find(FoldedName(valueName));
    return found == valueIndex_.end() ? nullptr : &found->second->data;
}

void RegistryNode::SetValue(std::string_view valueName, RegistryData data) {
    const auto [position, added] = valueIndex_.try_emplace(FoldedName(valueName));
    if (added) {
        position->second =
            values_.insert(values_.end(), RegistryValue{std::string(valueName), std::move(data)});
    } else {
        // A value set again keeps its place and the first spelling of its name; only the data
        // changes.
        position->second->data = std::move(data);
    }
}

void RegistryNode::RemoveValue(std::string_view valueName) {
    const auto found = valueIndex_.find(FoldedName(valueName));
    if (found != valueIndex_.end()) {
        // The list entry goes first, since the iterator to it is held in the index entry erased
        // next.
        values_.erase(found->second);
        valueIndex_.erase(found);
    }
}

// Looks at this node and at those below it, stopping at the first with kept lines. The explicit
// stack keeps a deep tree from using up the call stack.
bool RegistryNode::HoldsKeptLines() const {
    std::vector<const RegistryNode *> pending{this};
    while (!pending.empty()) {
        const RegistryNode *node = pending.back();
        pending.pop_back();
        if (!node->keptLines_.empty()) {
            return true;
        }
        for (const RegistryNode &subkey : node->subkeys_) {
            pending.push_back(&subkey);
        }
    }
    return false;
}

RegistryNode *RegistryNode::FindPath(const std::vector<std::string> &path) {
    RegistryNode *node = this;
    for (const std::string &element : path) {
        node = node->FindSubkey(element);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

// Keys already on the path are reused with their contents, so a section that appears twice in a
// file adds to the same key. An empty path gives this node itself.
RegistryNode &RegistryNode::CreatePath(const std::vector<std::string> &path) {
    RegistryNode *node = this;
    for (const std::string &element : path) {
        node = &node->SubkeyOrNew(element);
    }
    return *node;
}

bool RegistryNode::DeletePath(const std::vector<std::string> &path) {
    // An empty path means this node, which cannot remove itself from a parent; it is emptied
    // instead and keeps its name.
    if (path.empty()) {
        const bool lostLines = HoldsKeptLines();
        *this = RegistryNode(std::move(name_));
        return lostLines;
    }
    const std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    // FindPath rather than CreatePath, so that deleting a key that is not there does not create
    // its parents.
    RegistryNode *parent = FindPath(parentPath);
    return parent != nullptr && parent->RemoveSubkey(path.back());
}

// Compares one key without descending. Names must match in case here, unlike in lookups, and the
// order of values and kept lines counts.
bool RegistryNode::SameEntries(const RegistryNode &other) const {
    return name_ == other.name_ && values_ == other.values_ && keptLines_ == other.keptLines_ &&
           subkeys_.size() == other.subkeys_.size();
}

bool RegistryNode::operator==(const RegistryNode &other) const {
    // Pairs of keys still to compare, walked without recursion.
    std::vector<std::pair<const RegistryNode *, const RegistryNode *>> pending{{this, &other}};
    while (!pending.empty()) {
        const auto [mine, theirs] = pending.back();
        pending.pop_back();
        if (!mine->SameEntries(*theirs)) {
            return false;
        }
        // Walking both lists in step relies on SameEntries having found equal subkey counts;
        // otherwise `their` could run past the end. Subkeys are paired by position, so A, B and B,
        // A are different trees.
        auto their = theirs->subkeys_.begin();
        for (const RegistryNode &subkey : mine->subkeys_) {
            pending.emplace_back(&subkey, &*their++);
        }
    }
    return true;
}

} // namespace platform
