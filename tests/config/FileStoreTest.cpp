// The configuration over the current user's real registry store: what a save writes comes
// back unchanged, odd but valid CCD names included, and a refused save keeps the file.
#include "BrantisConfigExceptions.h"
#include "BrantisConfigSystem.h"
#include "ConfigurationKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Runs TBrantisConfig against a registry file in a temporary folder reached through
// XDG_CONFIG_HOME. Loaded builds a new configuration from that file each time, so what a second
// one holds has come through the file and not from memory. FileText gives the raw bytes for tests
// about the file itself. The tests cover a round trip, a save that is refused, and a file that is
// no registry at all.
class FileStore : public ::testing::Test {
protected:
    FileStore() {
        char pattern[] = "/tmp/brantis-config-test-XXXXXX";
        Folder = mkdtemp(pattern);
        const char *previous = std::getenv("XDG_CONFIG_HOME");
        // An absent optional records that the variable was not set, so the destructor removes it
        // instead of leaving it empty.
        Saved = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
    }
    ~FileStore() override {
        if (Saved)
            setenv("XDG_CONFIG_HOME", Saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(Folder);
    }

    // The key is set before loading, as it tells the configuration where to read. The caller owns
    // the result.
    std::unique_ptr<TBrantisConfig> Loaded() {
        auto config = std::make_unique<TBrantisConfig>();
        config->SetKey(platform::ConfigurationKeyPath);
        config->LoadFromRegistry();
        return config;
    }

    std::string StoreFile() const { return Folder + "/corvane/registry.reg"; }

    // Binary mode keeps line ends as they are, so two results can be compared byte for byte. A
    // missing file also gives an empty string, so a caller must rule that out first.
    std::string FileText() const {
        std::ifstream in(StoreFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string Folder;
    std::optional<std::string> Saved;
};

TEST_F(FileStore, NamesAndValuesComeBackFromASave) {
    // Brackets, quotes, semicolons, @ and = all have a meaning in registry file text, so they show
    // whether names are escaped and parsed correctly. The accented name mixes UTF-8 characters of
    // two, three and four bytes, and 255 characters is the longest key name the Windows registry
    // allows.
    const std::string names[] = {
        "My CCD",
        "KAF-1400 (rev. B) [x] = \"y\"",
        "semi;colon @ hash# 100%",
        "\xC3\xA9tal \xE2\x82\xAC \xF0\x9F\x93\xB7",
        "]",
        "[",
        std::string(255, 'z'),
    };
    auto config = Loaded();
    TCCDListInterface *list = config->GetCCDList();
    for (size_t i = 0; i < std::size(names); ++i) {
        TCCDInterface *ccd = list->GetItem(list->Add(names[i]));
        // Each entry gets its own size, 100, 101 and so on, so values that end up under the wrong
        // name are noticed.
        ccd->SetSerialSize(static_cast<int32_t>(100 + i));
        ccd->SetMPPExposure(true);
    }
    config->SetActiveCCD(names[1]);
    config->SetShutterCloseDelay(65535);
    config->SaveToRegistry();

    auto loaded = Loaded();
    // The 17 built-in CCDs stay in the list, so the seven names make 24.
    ASSERT_EQ(loaded->GetCCDList()->GetCount(), 17 + static_cast<int32_t>(std::size(names)));
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        int32_t index = loaded->GetCCDList()->IndexOf(names[i]);
        // Stops the test here, since a negative index must not go on to GetItem.
        ASSERT_GE(index, 0);
        const TCCDInterface *ccd = loaded->GetCCDList()->GetItem(index);
        EXPECT_EQ(ccd->GetName(), names[i]);
        EXPECT_EQ(ccd->GetSerialSize(), static_cast<int32_t>(100 + i));
        EXPECT_TRUE(ccd->GetMPPExposure());
    }
    EXPECT_EQ(loaded->GetActiveCCD(), names[1]);
    EXPECT_EQ(loaded->GetShutterCloseDelay(), 65535);
}

TEST_F(FileStore, RefusedSaveLeavesTheFileAsItWas) {
    auto config = Loaded();
    config->SetADCOption(0);
    config->SaveToRegistry();
    const std::string before = FileText();
    ASSERT_FALSE(before.empty());

    // A name the store could not write back refuses the whole save, not only its subkey.
    config->SetADCOption(5);
    // The line break makes the name unwritable. The ADC option changed just before is valid in
    // itself, so finding 0 in the file afterwards proves that nothing of the refused save got
    // through.
    config->GetCCDList()->GetItem(0)->SetName("bad\nname");
    EXPECT_THROW(config->SaveToRegistry(), EBrantisConfig);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(Loaded()->GetADCOption(), 0);
}

TEST_F(FileStore, UnreadableStoreGivesTheDefaultsAndIsKeptBySaving) {
    fs::create_directories(Folder + "/corvane");
    // The length is given because the bytes contain zeros, at the first of which a plain C string
    // would end.
    const std::string garbage("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is loaded.
    std::ofstream(StoreFile(), std::ios::binary) << garbage;
    auto config = Loaded();
    const std::string problem = "The registry file '" + StoreFile() +
                                "' could not be read: it does not begin with \"Windows Registry "
                                "Editor Version 5.00\" or \"REGEDIT4\".";
    // Loading does not throw on such a file: it records the problem and goes on with the defaults.
    EXPECT_EQ(config->GetLoadProblem(), problem);
    EXPECT_EQ(config->GetActiveCCD(), "KAF 1400");
    EXPECT_EQ(config->GetCCDList()->GetCount(), 17);

    config->SaveToRegistry();
    const std::string notice = config->GetSaveNotice();
    const std::string kept =
        problem + " The file as it was is kept as '" + StoreFile() + ".backup-";
    // Only the beginning is compared; what follows ".backup-" in the file name is left open.
    EXPECT_EQ(notice.substr(0, kept.size()), kept);
    auto reloaded = Loaded();
    EXPECT_EQ(reloaded->GetLoadProblem(), "");
    reloaded->SaveToRegistry();
    EXPECT_EQ(reloaded->GetSaveNotice(), ""); // the copy was kept once
}

} // namespace
