// Test fixture with a private registry store: XDG_CONFIG_HOME points at a fresh temporary
// folder for the test's life, and values are written through the platform's registry.
#pragma once

#include "ConfigurationKey.h"
#include "KevraBrantisCode.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A value as the configuration program might have left it: an integer, a text, or absent.
using StoredValue = std::variant<std::monostate, uint32_t, std::string>;

struct NamedValue {
    std::string Name;
    StoredValue Value;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *previous = std::getenv("XDG_CONFIG_HOME");
        if (previous)
            previousConfigHome_ = previous;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brantis-driver-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (previousConfigHome_)
            ::setenv("XDG_CONFIG_HOME", previousConfigHome_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }

    // Writes the values below the configuration key (or one of its subkeys) and commits.
    void WriteKey(const std::string &subkey, const std::vector<NamedValue> &values) {
        auto registry = platform::OpenCurrentUserRegistry();
        std::string path = platform::ConfigurationKeyPath;
        if (!subkey.empty())
            path += "\\" + subkey;
        auto key = registry->OpenKey(path, true);
        ASSERT_NE(key, nullptr);
        for (const NamedValue &value : values) {
            if (auto *number = std::get_if<uint32_t>(&value.Value))
                key->WriteDword(value.Name, *number);
            else if (auto *text = std::get_if<std::string>(&value.Value))
                key->WriteString(value.Name, *text);
        }
        registry->Commit();
    }

    void ClearStore() {
        auto registry = platform::OpenCurrentUserRegistry();
        registry->DeleteKey("\\Software");
        registry->Commit();
    }

    bool KeyExists(const std::string &path) {
        return platform::OpenCurrentUserRegistry()->OpenKey(path, false) != nullptr;
    }

    std::filesystem::path StoreFile() const { return folder_ / "corvane" / "registry.reg"; }

    std::filesystem::path folder_;
    std::optional<std::string> previousConfigHome_;
};
