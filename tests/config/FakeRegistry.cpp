// The in-memory registry of the configuration tests.
#include "FakeRegistry.h"

#include "BrantisConfigUtils.h"

#include <sstream>

using platform::RegistryValueType;

// Keeps a registry as a tree of nodes in memory and serves it through the platform's registry
// interfaces. Open starts a session on a deep copy of the tree, or on the store's own tree in
// write-through mode, and OpenKey wraps the node it finds in a FakeKey. Changes to a copy reach
// the store when Commit replaces Root, so a session dropped before that leaves no trace. Keys and
// sessions hold references: the store has to outlive its sessions, and a session its keys.
std::unique_ptr<FakeRegistryNode> FakeRegistryNode::Clone() const {
    auto copy = std::make_unique<FakeRegistryNode>();
    copy->Values = Values;
    for (const auto &[name, child] : Children)
        copy->Children.emplace_back(name, child->Clone());
    return copy;
}

// Names match without regard to case, and a new child keeps the spelling it was created with. Each
// node is held by its own pointer, so the result stays valid when siblings are added and the
// vector moves its elements.
FakeRegistryNode *FakeRegistryNode::Child(const std::string &name, bool create) {
    for (auto &[childName, child] : Children)
        if (SameTextIgnoringCase(childName, name))
            return child.get();
    if (!create)
        return nullptr;
    Children.emplace_back(name, std::make_unique<FakeRegistryNode>());
    return Children.back().second.get();
}

// The result points into the vector itself, so adding another value can invalidate it; use it at
// once. A created value has type Missing until the caller fills it in.
FakeRegistryValue *FakeRegistryNode::Value(const std::string &name, bool create) {
    for (auto &[valueName, value] : Values)
        if (SameTextIgnoringCase(valueName, name))
            return &value;
    if (!create)
        return nullptr;
    Values.emplace_back(name, FakeRegistryValue{});
    return &Values.back().second;
}

// Empty elements are skipped, so a leading or doubled backslash makes no difference and an empty
// path gives the root. With create set, each missing key on the way is added; without it, the
// first missing key ends the walk with null.
FakeRegistryNode *WalkPath(FakeRegistryNode &root, const std::string &path, bool create) {
    FakeRegistryNode *node = &root;
    std::stringstream elements(path);
    std::string element;
    while (node && std::getline(elements, element, '\\'))
        if (!element.empty())
            node = node->Child(element, create);
    return node;
}

namespace {
class FakeKey final : public platform::RegistryKey {
public:
    FakeKey(FakeRegistryStore &store, FakeRegistryNode &node) : Store(store), Node(node) {}

    std::vector<std::string> SubkeyNames() override {
        std::vector<std::string> names;
        for (const auto &child : Node.Children)
            names.push_back(child.first);
        return names;
    }
    RegistryValueType TypeOf(const std::string &name) override {
        FakeRegistryValue *value = Node.Value(name, false);
        return value ? value->Type : RegistryValueType::Missing;
    }
    // A value of another type reads as if it were absent; nothing is converted.
    std::optional<uint32_t> ReadDword(const std::string &name) override {
        FakeRegistryValue *value = Node.Value(name, false);
        if (!value || value->Type != RegistryValueType::Dword)
            return std::nullopt;
        return value->Dword;
    }
    // An expandable string is returned as stored, with its variables not expanded.
    std::optional<std::string> ReadString(const std::string &name) override {
        FakeRegistryValue *value = Node.Value(name, false);
        if (!value || (value->Type != RegistryValueType::String &&
                       value->Type != RegistryValueType::ExpandString))
            return std::nullopt;
        return value->Text;
    }
    void WriteDword(const std::string &name, uint32_t data) override {
        // The check comes before the value is looked up with create set, so a refused write
        // neither adds an empty value nor changes an existing one.
        CheckWrite(name);
        FakeRegistryValue *value = Node.Value(name, true);
        *value = {RegistryValueType::Dword, data, {}};
    }
    void WriteString(const std::string &name, const std::string &data) override {
        CheckWrite(name);
        FakeRegistryValue *value = Node.Value(name, true);
        *value = {RegistryValueType::String, 0, data};
    }

private:
    void CheckWrite(const std::string &name) {
        // The comparison is exact, case included, unlike the lookups. An empty FailWritesOf
        // switches the failure off, so a value with an empty name can still be written.
        if (!Store.FailWritesOf.empty() && name == Store.FailWritesOf)
            throw platform::RegistryError("Failed to set data for '" + name + "'");
    }
    FakeRegistryStore &Store;
    FakeRegistryNode &Node;
};

class FakeSession final : public platform::Registry {
public:
    // The mode is settled when the session opens: a null Copy means write-through for its whole
    // life, whatever happens to the store's flag later.
    explicit FakeSession(FakeRegistryStore &store)
        : Store(store), Copy(store.WriteThrough ? nullptr : store.Root->Clone()) {}

    std::unique_ptr<platform::RegistryKey> OpenKey(const std::string &path, bool create) override {
        // With create set, the missing keys exist in the session's tree from here on, even if no
        // value is ever written to them.
        FakeRegistryNode *node = WalkPath(Tree(), path, create);
        if (!node)
            return nullptr;
        return std::make_unique<FakeKey>(Store, *node);
    }
    void DeleteKey(const std::string &path) override {
        // For "\A\B" the parent is "\A" and the leaf "B". Erasing the leaf drops everything below
        // it, so keys opened there must not be used afterwards. A missing parent or leaf is no
        // error.
        auto cut = path.find_last_of('\\');
        FakeRegistryNode *parent = WalkPath(Tree(), path.substr(0, cut), false);
        if (!parent)
            return;
        std::string leaf = path.substr(cut + 1);
        std::erase_if(parent->Children,
                      [&](const auto &child) { return SameTextIgnoringCase(child.first, leaf); });
    }
    void Commit() override {
        // The failure comes before Root is replaced, so a copied session leaves the store as it
        // was. In write-through mode the changes are already in the store and stay there.
        if (Store.FailCommit)
            throw platform::RegistryError("Cannot write the registry file");
        // A clone is stored, not the session's own tree, so later changes in this session stay
        // private until the next Commit. The whole tree is replaced, which also discards what
        // others put into the store since this session opened.
        if (Copy)
            Store.Root = Copy->Clone();
    }

private:
    FakeRegistryNode &Tree() { return Copy ? *Copy : *Store.Root; }
    FakeRegistryStore &Store;
    std::unique_ptr<FakeRegistryNode> Copy;
};
} // namespace

std::unique_ptr<platform::Registry> FakeRegistryStore::Open() {
    return std::make_unique<FakeSession>(*this);
}

// The pointer is good only while the tree lasts: a Commit from a copied session destroys the old
// one.
FakeRegistryNode *FakeRegistryStore::Find(const std::string &path) {
    return WalkPath(*Root, path, false);
}

// Writes straight into the store, creating the path as needed. A session already open on a copy
// does not see the change.
void FakeRegistryStore::SetDword(const std::string &path, const std::string &name, uint32_t value) {
    *WalkPath(*Root, path, true)->Value(name, true) = {RegistryValueType::Dword, value, {}};
}

void FakeRegistryStore::SetString(const std::string &path, const std::string &name,
                                  const std::string &value, RegistryValueType type) {
    *WalkPath(*Root, path, true)->Value(name, true) = {type, 0, value};
}

// A missing key and a key without children both give an empty list; use Find to tell them apart.
std::vector<std::string> FakeRegistryStore::Subkeys(const std::string &path) {
    std::vector<std::string> names;
    if (FakeRegistryNode *node = Find(path))
        for (const auto &child : node->Children)
            names.push_back(child.first);
    return names;
}

std::vector<std::string> FakeRegistryStore::ValueNames(const std::string &path) {
    std::vector<std::string> names;
    if (FakeRegistryNode *node = Find(path))
        for (const auto &value : node->Values)
            names.push_back(value.first);
    return names;
}
