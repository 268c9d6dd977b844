// The in-memory registry of the tests.
#include "MemoryRegistry.h"

using platform::RegistryData;
using platform::RegistryNode;
using platform::RegistryValueType;

namespace {

// A store hands out sessions, and a session hands out keys that share its SessionTree, so a key
// stays usable after its session object is gone. Reads and writes go through the tree pointer,
// which leads either to a private copy of the store's root or to that root itself. Keys hold a
// path and look their node up again at each access. Commit rebuilds the root from the private
// copy; changes never committed vanish with the copy. The store must outlive its sessions and
// keys, since they refer to it.
void CopyInto(const RegistryNode &from, RegistryNode &to) {
    for (const platform::RegistryValue &value : from.Values())
        to.SetValue(value.name, value.data);
    // SubkeyOrNew makes this a merge: whatever the target already holds under other names stays
    // there.
    for (const RegistryNode &subkey : from.Subkeys())
        CopyInto(subkey, to.SubkeyOrNew(subkey.Name()));
}

// What a session works on: a copy of the store, or the store itself in write-through mode.
struct SessionTree {
    MemoryRegistryStore &store;
    RegistryNode copy;
    // Points at store.root_ or at the copy member beside it. In the second case the struct must
    // not be copied or moved, or the pointer would still lead to the old object's copy.
    RegistryNode *tree;
};

class MemoryKey final : public platform::RegistryKey {
public:
    MemoryKey(std::shared_ptr<SessionTree> session, std::vector<std::string> path)
        : session_(std::move(session)), path_(std::move(path)) {}

    // A key that has been deleted lists no subkeys instead of failing.
    std::vector<std::string> SubkeyNames() override {
        std::vector<std::string> names;
        if (const RegistryNode *key = Self())
            for (const RegistryNode &subkey : key->Subkeys())
                names.push_back(subkey.Name());
        return names;
    }
    RegistryValueType TypeOf(const std::string &name) override {
        const RegistryData *data = Find(name);
        return data ? platform::ValueTypeOf(*data) : RegistryValueType::Missing;
    }
    std::optional<uint32_t> ReadDword(const std::string &name) override {
        const RegistryData *data = Find(name);
        return data ? platform::DwordOf(*data) : std::nullopt;
    }
    std::optional<std::string> ReadString(const std::string &name) override {
        const RegistryData *data = Find(name);
        return data ? platform::StringOf(*data) : std::nullopt;
    }
    void WriteDword(const std::string &name, uint32_t value) override {
        Write(name, platform::DwordData(value));
    }
    void WriteString(const std::string &name, const std::string &value) override {
        Write(name, platform::StringData(platform::kRegSz, value));
    }

private:
    // Null once the key is deleted. As the lookup is by path, an old key object works again if the
    // same path is created anew.
    RegistryNode *Self() { return session_->tree->FindPath(path_); }
    const RegistryData *Find(const std::string &name) {
        const RegistryNode *key = Self();
        return key ? key->FindValue(name) : nullptr;
    }
    // Like the real stores, a key deleted since it was opened takes no values.
    void Write(const std::string &name, RegistryData data) {
        RegistryNode *key = Self();
        // Checked at every write, so a test can start or stop the failures while a session is
        // open. The name must match exactly, including case.
        if (key == nullptr || name == session_->store.FailWritesOf)
            throw platform::RegistryError("Failed to set data for '" + name + "'");
        key->SetValue(name, std::move(data));
    }

    std::shared_ptr<SessionTree> session_;
    std::vector<std::string> path_;
};

} // namespace

class MemoryRegistrySession final : public platform::Registry {
public:
    explicit MemoryRegistrySession(MemoryRegistryStore &store)
        : session_(std::make_shared<SessionTree>(SessionTree{store, {}, &store.root_})) {
        // The mode is fixed here for the life of the session; changing WriteThrough later affects
        // only sessions opened afterwards.
        if (!store.WriteThrough) {
            CopyInto(store.root_, session_->copy);
            // Can only be set now that the struct has its final place on the heap: make_shared
            // built it from a temporary whose own copy member is gone.
            session_->tree = &session_->copy;
        }
    }

    // Returns null for an absent key unless create is set. A key created here belongs to the
    // session's tree, so in copy mode the store does not have it until Commit.
    std::unique_ptr<platform::RegistryKey> OpenKey(const std::string &path, bool create) override {
        std::vector<std::string> key = platform::SplitKeyPath(path);
        if (session_->tree->FindPath(key) == nullptr) {
            if (!create)
                return nullptr;
            session_->tree->CreatePath(key);
        }
        return std::make_unique<MemoryKey>(session_, std::move(key));
    }
    void DeleteKey(const std::string &path) override {
        const std::vector<std::string> key = platform::SplitKeyPath(path);
        // A path without components names the root, which every session needs to keep.
        if (key.empty())
            throw platform::RegistryError("The root of the registry cannot be deleted");
        session_->tree->DeletePath(key);
    }
    void Commit() override {
        MemoryRegistryStore &store = session_->store;
        // Tested before anything is touched, so a refused commit leaves both the store and the
        // commit count as they were, and the session can try again.
        if (store.RefuseCommit)
            throw platform::RegistryError("Failed to set data for 'ActiveCCD'");
        // A write-through session already works on the root. Clearing it here would wipe the very
        // tree that is to be copied.
        if (session_->tree != &store.root_) {
            // Emptied first because CopyInto only adds and overwrites: a key deleted in the
            // session would otherwise survive in the store. It also means that of two overlapping
            // copy sessions, the later commit replaces what the earlier one stored.
            store.root_ = RegistryNode();
            CopyInto(*session_->tree, store.root_);
        }
        ++store.Commits;
    }

private:
    std::shared_ptr<SessionTree> session_;
};

std::unique_ptr<platform::Registry> MemoryRegistryStore::Open() {
    return std::make_unique<MemoryRegistrySession>(*this);
}

// The result points into root_, so it has to be used before the store changes; the callers here
// convert it at once.
const RegistryData *MemoryRegistryStore::Find(const std::string &path,
                                              const std::string &name) const {
    const RegistryNode *key = root_.FindPath(platform::SplitKeyPath(path));
    return key ? key->FindValue(name) : nullptr;
}

bool MemoryRegistryStore::HasKey(const std::string &path) const {
    return root_.FindPath(platform::SplitKeyPath(path)) != nullptr;
}

RegistryValueType MemoryRegistryStore::TypeOf(const std::string &path,
                                              const std::string &name) const {
    const RegistryData *data = Find(path, name);
    return data ? platform::ValueTypeOf(*data) : RegistryValueType::Missing;
}

std::optional<uint32_t> MemoryRegistryStore::Dword(const std::string &path,
                                                   const std::string &name) const {
    const RegistryData *data = Find(path, name);
    return data ? platform::DwordOf(*data) : std::nullopt;
}

std::optional<std::string> MemoryRegistryStore::String(const std::string &path,
                                                       const std::string &name) const {
    const RegistryData *data = Find(path, name);
    return data ? platform::StringOf(*data) : std::nullopt;
}

std::vector<std::string> MemoryRegistryStore::Subkeys(const std::string &path) const {
    std::vector<std::string> names;
    if (const RegistryNode *key = root_.FindPath(platform::SplitKeyPath(path)))
        for (const RegistryNode &subkey : key->Subkeys())
            names.push_back(subkey.Name());
    return names;
}

std::vector<std::string> MemoryRegistryStore::ValueNames(const std::string &path) const {
    std::vector<std::string> names;
    if (const RegistryNode *key = root_.FindPath(platform::SplitKeyPath(path)))
        for (const platform::RegistryValue &value : key->Values())
            names.push_back(value.name);
    return names;
}

void MemoryRegistryStore::SetDword(const std::string &path, const std::string &name,
                                   uint32_t value) {
    root_.CreatePath(platform::SplitKeyPath(path)).SetValue(name, platform::DwordData(value));
}

void MemoryRegistryStore::SetString(const std::string &path, const std::string &name,
                                    const std::string &value, RegistryValueType type) {
    // Any type other than ExpandString is stored as a plain string.
    const uint32_t code =
        type == RegistryValueType::ExpandString ? platform::kRegExpandSz : platform::kRegSz;
    root_.CreatePath(platform::SplitKeyPath(path))
        .SetValue(name, platform::StringData(code, value));
}

void MemoryRegistryStore::Clear() {
    // Assigning keeps root_ at the same address, so open write-through sessions see the emptied
    // store, while copying sessions keep their copy and can bring it back by committing. The flags
    // and the commit count are left alone.
    root_ = RegistryNode();
}
