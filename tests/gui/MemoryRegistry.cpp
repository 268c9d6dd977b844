// An in-memory registry for the window tests.
#include "MemoryRegistry.h"

#include <algorithm>
#include <cctype>

namespace {

// Keeps a registry as a flat list of keys with absolute paths; the tree exists only in the path
// text, and names are compared without regard to case. Open hands out a session that works on its
// own copy of the store's keys. Key objects from OpenKey edit that copy by reference, so they see
// each other's changes at once. Commit copies the whole list back to the store, and a session
// dropped without it leaves no trace. HasKey, Dword and String look at the store itself, and so
// show committed data only.
bool SameName(const std::string &a, const std::string &b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has. The casts are needed because tolower is undefined for negative values, which the
    // bytes of UTF-8 letters can be where char is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// True only for keys strictly below the ancestor. The separator must follow directly, so \A\BC is
// not below \A\B although the text begins alike; the length test also keeps the index within the
// path.
bool IsBelow(const std::string &path, const std::string &ancestor) {
    return path.size() > ancestor.size() + 1 &&
           SameName(path.substr(0, ancestor.size()), ancestor) && path[ancestor.size()] == '\\';
}

// Gives \A for \A\B. A top-level key such as \A has its only backslash at position 0 and gets an
// empty parent.
std::string Parent(const std::string &path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The pointer leads into the vector and is good only until a key is added or removed.
MemoryRegistryKey *Find(std::vector<MemoryRegistryKey> &keys, const std::string &path) {
    for (MemoryRegistryKey &key : keys)
        if (SameName(key.Path, path))
            return &key;
    return nullptr;
}

// Accepts a null key, so that the result of Find can be passed on without a check: a missing key
// reads like a missing value.
const MemoryRegistryValue *FindValue(const MemoryRegistryKey *key, const std::string &name) {
    if (!key)
        return nullptr;
    for (const MemoryRegistryValue &value : key->Values)
        if (SameName(value.Name, name))
            return &value;
    return nullptr;
}

class MemorySession;

// A handle that stores only the path and looks its key up again for every access, since adding
// keys can move the vector's elements. It refers to the session's list and must not outlive the
// session.
class MemoryKey : public platform::RegistryKey {
public:
    MemoryKey(std::vector<MemoryRegistryKey> &keys, std::string path)
        : Keys(keys), Path(std::move(path)) {}

    std::vector<std::string> SubkeyNames() override {
        std::vector<std::string> names;
        // Lists direct children only, by the last part of their path and in the spelling they were
        // created with.
        for (const MemoryRegistryKey &key : Keys)
            if (SameName(Parent(key.Path), Path))
                names.push_back(key.Path.substr(key.Path.rfind('\\') + 1));
        return names;
    }
    platform::RegistryValueType TypeOf(const std::string &name) override {
        const MemoryRegistryValue *value = FindValue(Self(), name);
        return value ? value->Type : platform::RegistryValueType::Missing;
    }
    std::optional<uint32_t> ReadDword(const std::string &name) override {
        const MemoryRegistryValue *value = FindValue(Self(), name);
        // A value of another type reads as absent and is not converted.
        if (!value || value->Type != platform::RegistryValueType::Dword)
            return std::nullopt;
        return value->Dword;
    }
    std::optional<std::string> ReadString(const std::string &name) override {
        const MemoryRegistryValue *value = FindValue(Self(), name);
        if (!value || (value->Type != platform::RegistryValueType::String &&
                       value->Type != platform::RegistryValueType::ExpandString))
            return std::nullopt;
        return value->Text;
    }
    void WriteDword(const std::string &name, uint32_t dword) override {
        MemoryRegistryValue &value = Slot(name);
        // The type is set on every write, so a value that held a string becomes a number; the
        // readers check the type and do not return the old text.
        value.Type = platform::RegistryValueType::Dword;
        value.Dword = dword;
    }
    void WriteString(const std::string &name, const std::string &text) override {
        MemoryRegistryValue &value = Slot(name);
        value.Type = platform::RegistryValueType::String;
        value.Text = text;
    }

private:
    MemoryRegistryKey *Self() { return Find(Keys, Path); }
    // Finds the value to write or appends an empty one, keeping the spelling of an existing name.
    // It throws if the key is gone, for instance deleted after it was opened. The reference holds
    // only until another value is added to the key.
    MemoryRegistryValue &Slot(const std::string &name) {
        MemoryRegistryKey *key = Self();
        if (!key)
            throw platform::RegistryError("Failed to set data for '" + name + "'");
        for (MemoryRegistryValue &value : key->Values)
            if (SameName(value.Name, name))
                return value;
        key->Values.push_back({name, platform::RegistryValueType::Missing, 0, {}});
        return key->Values.back();
    }

    std::vector<MemoryRegistryKey> &Keys;
    std::string Path;
};

class MemorySession : public platform::Registry {
public:
    // Copies all keys, which is what separates the session's changes from the store until Commit.
    explicit MemorySession(MemoryRegistryStore &store) : Store(store), Keys(store.Keys) {}

    std::unique_ptr<platform::RegistryKey> OpenKey(const std::string &path, bool create) override {
        if (!Find(Keys, path)) {
            if (!create)
                return nullptr;
            // Creates the missing keys from the root down.
            for (size_t slash = path.find('\\', 1);; slash = path.find('\\', slash + 1)) {
                // For \A\B the search from position 1 skips the leading backslash and gives \A
                // first; the next search finds no more backslashes, and substr then returns the
                // whole path as the last part.
                const std::string part = path.substr(0, slash);
                if (!Find(Keys, part))
                    Keys.push_back({part, {}});
                if (slash == std::string::npos)
                    break;
            }
        }
        return std::make_unique<MemoryKey>(Keys, path);
    }
    // Removes the key with everything below it. A path that does not exist is no error.
    void DeleteKey(const std::string &path) override {
        std::erase_if(Keys, [&](const MemoryRegistryKey &key) {
            return SameName(key.Path, path) || IsBelow(key.Path, path);
        });
    }
    void Commit() override {
        // The refusal comes before anything is copied, so the store and the commit count stay as
        // they were, and the session keeps its changes for another Commit.
        if (Store.RefuseCommit)
            throw platform::RegistryError("Failed to set data for 'ActiveCCD'");
        // Replaces the store's whole list and merges nothing, so with two open sessions the later
        // commit wins.
        Store.Keys = Keys;
        ++Store.Commits;
    }

private:
    MemoryRegistryStore &Store;
    std::vector<MemoryRegistryKey> Keys; // the session's view
};

} // namespace

// The session refers back to this store, which therefore has to outlive it.
std::unique_ptr<platform::Registry> MemoryRegistryStore::Open() {
    return std::make_unique<MemorySession>(*this);
}

bool MemoryRegistryStore::HasKey(const std::string &path) const {
    // Find takes a non-const list because sessions edit through its result; here the result is
    // only compared with null.
    return Find(const_cast<std::vector<MemoryRegistryKey> &>(Keys), path) != nullptr;
}

// Missing key, missing value and wrong type all give nullopt, which differs from any expected
// number, so a test comparing the two fails plainly.
std::optional<uint32_t> MemoryRegistryStore::Dword(const std::string &path,
                                                   const std::string &name) const {
    const MemoryRegistryValue *value =
        FindValue(Find(const_cast<std::vector<MemoryRegistryKey> &>(Keys), path), name);
    if (!value || value->Type != platform::RegistryValueType::Dword)
        return std::nullopt;
    return value->Dword;
}

std::optional<std::string> MemoryRegistryStore::String(const std::string &path,
                                                       const std::string &name) const {
    const MemoryRegistryValue *value =
        FindValue(Find(const_cast<std::vector<MemoryRegistryKey> &>(Keys), path), name);
    // Stricter than ReadString of a session, which also accepts expandable strings.
    if (!value || value->Type != platform::RegistryValueType::String)
        return std::nullopt;
    return value->Text;
}
