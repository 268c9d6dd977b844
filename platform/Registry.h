// The registry below HKEY_CURRENT_USER: the Windows registry on Windows, a regedit-format
// file store elsewhere. Key paths are absolute from the root and use backslashes, e.g.
// "\Software\Corvane\Brantis Configuration". Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

enum class RegistryValueType { Missing, Dword, String, ExpandString, Other };

// A write that the store refused; the message names the value ("Failed to set data for '%s'").
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    virtual std::vector<std::string> SubkeyNames() = 0; // in the store's enumeration order
    virtual RegistryValueType TypeOf(const std::string &name) = 0;
    // Empty unless the value exists with the 32-bit integer type.
    virtual std::optional<uint32_t> ReadDword(const std::string &name) = 0;
    // Empty unless the value exists as a string (REG_SZ or REG_EXPAND_SZ, read unexpanded).
    virtual std::optional<std::string> ReadString(const std::string &name) = 0;
    virtual void WriteDword(const std::string &name, uint32_t value) = 0; // RegistryError
    virtual void WriteString(const std::string &name, const std::string &value) = 0;
};

// One session with the store. Reads see the store as it was when the session opened plus
// the session's own changes; changes reach the store, all at once, at Commit(). A session
// that ends without Commit() changes nothing (the Windows backend writes through at once
// and its Commit() only flushes).
class Registry {
public:
    virtual ~Registry() = default;

    // Null when the key does not exist and `create` is false.
    virtual std::unique_ptr<RegistryKey> OpenKey(const std::string &path, bool create) = 0;
    // Deletes the key with everything below it; a missing key is no error.
    virtual void DeleteKey(const std::string &path) = 0;
    virtual void Commit() = 0; // RegistryError when the store cannot be written

    // Why the store could not be read when the session opened (the session then starts
    // empty), naming the store and the reason; empty when it was read.
    virtual std::string LoadProblem() const { return {}; }
    // What the last Commit() did besides writing the changes, for the user to know (a copy
    // kept of a store it could not carry over whole); empty when nothing.
    virtual std::string CommitNotice() const { return {}; }
};

// The current user's registry (HKEY_CURRENT_USER, or the file store standing for it).
std::unique_ptr<Registry> OpenCurrentUserRegistry();

} // namespace platform
