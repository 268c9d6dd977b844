// The in-memory registry tree: lookups without regard to ASCII case, typed value access.
#include "RegistryTree.h"

#include "TextEncoding.h"

#include <algorithm>

namespace platform {

namespace {
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldedName(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), AsciiLower);
    return folded;
}

// Positions after a removal; removals are rare, lookups are many.
template <typename Entry, typename NameOf>
std::unordered_map<std::string, size_t> IndexOf(const std::vector<Entry> &entries, NameOf nameOf) {
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < entries.size(); ++i) {
        index.emplace(FoldedName(nameOf(entries[i])), i);
    }
    return index;
}
} // namespace

bool SameRegistryName(std::string_view a, std::string_view b) {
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
    while (end + 1 < data.bytes.size() &&
           (data.bytes[end] != '\0' || data.bytes[end + 1] != '\0')) {
        end += 2;
    }
    return Utf16LeBytesToUtf8(std::string_view(data.bytes).substr(0, end));
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> elements;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) {
            elements.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return elements;
}

RegistryNode *RegistryNode::FindSubkey(std::string_view subkeyName) {
    const auto found = subkeyIndex_.find(FoldedName(subkeyName));
    return found == subkeyIndex_.end() ? nullptr : &subkeys_[found->second];
}

RegistryNode &RegistryNode::SubkeyOrNew(std::string_view subkeyName) {
    const auto [position, added] =
        subkeyIndex_.try_emplace(FoldedName(subkeyName), subkeys_.size());
    if (added) {
        subkeys_.emplace_back(std::string(subkeyName));
    }
    return subkeys_[position->second];
}

void RegistryNode::RemoveSubkey(std::string_view subkeyName) {
    const auto found = subkeyIndex_.find(FoldedName(subkeyName));
    if (found != subkeyIndex_.end()) {
        subkeys_.erase(subkeys_.begin() + static_cast<std::ptrdiff_t>(found->second));
        subkeyIndex_ = IndexOf(subkeys_, [](const RegistryNode &key) { return key.name_; });
    }
}

const RegistryData *RegistryNode::FindValue(std::string_view valueName) const {
    const auto found = valueIndex_.find(FoldedName(valueName));
    return found == valueIndex_.end() ? nullptr : &values_[found->second].data;
}

void RegistryNode::SetValue(std::string_view valueName, RegistryData data) {
    const auto [position, added] = valueIndex_.try_emplace(FoldedName(valueName), values_.size());
    if (added) {
        values_.push_back(RegistryValue{std::string(valueName), std::move(data)});
    } else {
        values_[position->second].data = std::move(data);
    }
}

void RegistryNode::RemoveValue(std::string_view valueName) {
    const auto found = valueIndex_.find(FoldedName(valueName));
    if (found != valueIndex_.end()) {
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(found->second));
        valueIndex_ = IndexOf(values_, [](const RegistryValue &value) { return value.name; });
    }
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

RegistryNode &RegistryNode::CreatePath(const std::vector<std::string> &path) {
    RegistryNode *node = this;
    for (const std::string &element : path) {
        node = &node->SubkeyOrNew(element);
    }
    return *node;
}

void RegistryNode::DeletePath(const std::vector<std::string> &path) {
    if (path.empty()) {
        *this = RegistryNode(std::move(name_));
        return;
    }
    const std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    if (RegistryNode *parent = FindPath(parentPath)) {
        parent->RemoveSubkey(path.back());
    }
}

} // namespace platform
