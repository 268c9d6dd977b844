// The current user's registry on Windows: HKEY_CURRENT_USER through the registry API, texts
// converted between UTF-8 and UTF-16. Changes are written through at once.
#include "Registry.h"

#include "TextEncoding.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

namespace {

// Serves the registry interface from HKEY_CURRENT_USER. WindowsRegistry turns a path into the
// relative form the API wants and hands out WindowsRegistryKey objects, each owning one open
// handle that it closes on destruction. Names and texts pass through Wide on the way in and Narrow
// on the way out. Reads report a missing or mistyped value as an empty result, whereas failed
// writes, creations, deletions and flushes throw RegistryError.
std::wstring Wide(const std::string &utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(const wchar_t *text, size_t length) {
    return Utf16ToUtf8(std::u16string(text, text + length));
}

// The API takes paths relative to the root key, without leading or doubled backslashes.
std::wstring RelativePath(const std::string &path) {
    std::wstring relative;
    size_t start = 0;
    // Runs once more when `start` equals the size, which handles an empty path or a trailing
    // backslash as an empty element. "\Software\\Corvane\" becomes "Software\Corvane", and "\"
    // becomes the empty string.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            if (!relative.empty()) {
                relative += L'\\';
            }
            relative += Wide(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return relative;
}

[[noreturn]] void FailToSet(const std::string &name) {
    throw RegistryError("Failed to set data for '" + name + "'");
}

// Deletes `name` below `parent` with all its subkeys, deepest first: RegDeleteKeyW removes
// only keys without subkeys, and RegDeleteTreeW is not on every Windows version.
LSTATUS DeleteKeyTree(HKEY parent, const std::wstring &name) {
    HKEY key = nullptr;
    // Write access is requested along with read access because the handle serves both to enumerate
    // the subkeys and as the parent from which they are deleted.
    LSTATUS status = RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    for (;;) {
        wchar_t subkey[256]; // key names have at most 255 characters
        DWORD length = 256;
        // The index stays 0 because each pass deletes the first subkey and the next one moves into
        // its place; counting up would skip keys. A pass that deletes nothing must therefore leave
        // the loop, or it would find the same subkey forever.
        status = RegEnumKeyExW(key, 0, subkey, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status == ERROR_SUCCESS) {
            status = DeleteKeyTree(key, std::wstring(subkey, length));
        }
        if (status != ERROR_SUCCESS) {
            // The first failure ends the whole deletion, and subkeys already removed stay removed.
            RegCloseKey(key);
            return status;
        }
    }
    // Windows keeps a deleted key in existence until its last handle closes, so this one is
    // released before the deletion.
    RegCloseKey(key);
    return RegDeleteKeyW(parent, name.c_str());
}

class WindowsRegistryKey final : public RegistryKey {
public:
    explicit WindowsRegistryKey(HKEY key) : key_(key) {}
    ~WindowsRegistryKey() override { RegCloseKey(key_); }
    // A copy would close the same handle a second time.
    WindowsRegistryKey(const WindowsRegistryKey &) = delete;
    WindowsRegistryKey &operator=(const WindowsRegistryKey &) = delete;

    std::vector<std::string> SubkeyNames() override {
        std::vector<std::string> names;
        std::wstring buffer(256, L'\0');
        for (DWORD index = 0;; ++index) {
            // Reset on each pass, since the call overwrites it with the length of the name found,
            // without the terminating NUL.
            DWORD length = static_cast<DWORD>(buffer.size());
            const LSTATUS status = RegEnumKeyExW(key_, index, buffer.data(), &length, nullptr,
                                                 nullptr, nullptr, nullptr);
            if (status == ERROR_MORE_DATA) {
                buffer.resize(buffer.size() * 2);
                // At index 0 this wraps around, and the loop's ++index brings it back to 0; both
                // are well defined for an unsigned DWORD.
                --index; // the same subkey again with room for its name
                continue;
            }
            if (status != ERROR_SUCCESS) {
                break; // ERROR_NO_MORE_ITEMS, or the key is gone
            }
            names.push_back(Narrow(buffer.data(), length));
        }
        return names;
    }

    RegistryValueType TypeOf(const std::string &name) override {
        DWORD type = 0;
        DWORD size = 0;
        // Without a data buffer the call only reports type and size, so nothing is read here.
        if (RegQueryValueExW(key_, Wide(name).c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            return RegistryValueType::Missing;
        }
        switch (type) {
        case REG_DWORD:
            // A REG_DWORD of another size counts as Other, in step with ReadDword, which gives no
            // value for it.
            return size == sizeof(DWORD) ? RegistryValueType::Dword : RegistryValueType::Other;
        case REG_SZ:
            return RegistryValueType::String;
        case REG_EXPAND_SZ:
            return RegistryValueType::ExpandString;
        default:
            return RegistryValueType::Other;
        }
    }

    std::optional<uint32_t> ReadDword(const std::string &name) override {
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        // Data longer than four bytes fails with ERROR_MORE_DATA and shorter data is caught by the
        // size check, so a partly filled `value` is never returned.
        if (RegQueryValueExW(key_, Wide(name).c_str(), nullptr, &type,
                             reinterpret_cast<BYTE *>(&value), &size) != ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof value) {
            return std::nullopt;
        }
        return value;
    }

    std::optional<std::string> ReadString(const std::string &name) override {
        const std::wstring wideName = Wide(name);
        DWORD type = 0;
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, &size);
        // The value may grow between the two queries; ask again with the larger size.
        std::wstring text;
        // Entered after the size query succeeds, and repeated only while the value outgrows the
        // buffer; ERROR_MORE_DATA leaves the size now needed in `size`. Any other status ends in
        // an empty result.
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            if (type != REG_SZ && type != REG_EXPAND_SZ) {
                return std::nullopt;
            }
            text.assign(size / sizeof(wchar_t) + 1, L'\0'); // room for a missing terminator
            size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            status = RegQueryValueExW(key_, wideName.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE *>(text.data()), &size);
            if (status == ERROR_SUCCESS) {
                // The type is checked again because the value may have been replaced since the
                // previous query.
                if (type != REG_SZ && type != REG_EXPAND_SZ) {
                    return std::nullopt;
                }
                text.resize(size / sizeof(wchar_t));
                // The stored data may or may not include a terminator, so the text ends at the
                // first NUL or, without one, at the end of the data. Variables in a REG_EXPAND_SZ
                // are returned unexpanded.
                const size_t end = text.find(L'\0');
                return Narrow(text.data(), end == std::wstring::npos ? text.size() : end);
            }
        }
        return std::nullopt;
    }

    void WriteDword(const std::string &name, uint32_t value) override {
        const DWORD data = value;
        if (RegSetValueExW(key_, Wide(name).c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE *>(&data), sizeof data) != ERROR_SUCCESS) {
            FailToSet(name);
        }
    }

    void WriteString(const std::string &name, const std::string &value) override {
        const std::wstring text = Wide(value);
        // The size is in bytes, terminator included: "abc" gives (3 + 1) * 2 = 8.
        const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)); // with NUL
        if (RegSetValueExW(key_, Wide(name).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE *>(text.c_str()), size) != ERROR_SUCCESS) {
            FailToSet(name);
        }
    }

private:
    HKEY key_;
};

class WindowsRegistry final : public Registry {
public:
    std::unique_ptr<RegistryKey> OpenKey(const std::string &path, bool create) override {
        const std::wstring relative = RelativePath(path);
        HKEY key = nullptr;
        if (create) {
            // Opens the key if it exists and otherwise creates it with any missing keys on the
            // way. Unlike the plain opening below, it insists on write access.
            if (RegCreateKeyExW(HKEY_CURRENT_USER, relative.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                                nullptr) != ERROR_SUCCESS) {
                throw RegistryError("Cannot create the registry key '" + path + "'");
            }
            return std::make_unique<WindowsRegistryKey>(key);
        }
        // A key the user may only read still opens, for reading.
        LSTATUS status =
            RegOpenKeyExW(HKEY_CURRENT_USER, relative.c_str(), 0, KEY_READ | KEY_WRITE, &key);
        // Writing through a key opened this way fails in RegSetValueExW and surfaces as a
        // RegistryError.
        if (status == ERROR_ACCESS_DENIED) {
            status = RegOpenKeyExW(HKEY_CURRENT_USER, relative.c_str(), 0, KEY_READ, &key);
        }
        // Every remaining failure, not just a missing key, gives null.
        return status == ERROR_SUCCESS ? std::make_unique<WindowsRegistryKey>(key) : nullptr;
    }

    void DeleteKey(const std::string &path) override {
        const std::wstring relative = RelativePath(path);
        // Must come before DeleteKeyTree, which would otherwise start emptying HKEY_CURRENT_USER
        // itself.
        if (relative.empty()) {
            throw RegistryError("The root of the registry cannot be deleted");
        }
        const LSTATUS status = DeleteKeyTree(HKEY_CURRENT_USER, relative);
        // A key that does not exist counts as deleted, so deleting twice is no error.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            throw RegistryError("Cannot delete the registry key '" + path + "'");
        }
    }

    void Commit() override {
        // Values are already visible to other programs without this; the flush makes Windows write
        // them to disk before returning.
        if (RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS) {
            throw RegistryError("Cannot flush the registry");
        }
    }
};

} // namespace

std::unique_ptr<Registry> OpenCurrentUserRegistry() {
    return std::make_unique<WindowsRegistry>();
}

} // namespace platform
