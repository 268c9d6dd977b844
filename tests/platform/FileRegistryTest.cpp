// Tests of the registry file store: sessions, commits, names, the atomic replacement of the
// file and where the current user's file lives.
#include "FileRegistry.h"
#include "RegistryFileParser.h"
#include "RegistryTestText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char *kConfigKey = "\\Software\\Corvane\\Brantis Configuration";

std::string ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class FileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "brantis-registry-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = folder_ / "corvane" / "registry.reg";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::unique_ptr<Registry> Open() { return OpenFileRegistry(file_.string()); }

    std::vector<std::string> FilesInStoreFolder() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(file_.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(FileRegistryTest, EveryValueTypeSurvivesACommitAndALoad) {
    const std::vector<uint32_t> dwords = {0, 1, 0x220, 0x7FFFFFFF, 0xFFFFFFFF};
    const std::vector<std::string> texts = {"",
                                            "KAF 1400",
                                            " padded ",
                                            "C:\\cam\\\"quoted\"",
                                            "Ger\xC3\xA4t \xF0\x9F\x93\xB7",
                                            "two\r\nlines"};
    {
        auto registry = Open();
        auto key = registry->OpenKey(kConfigKey, true);
        ASSERT_NE(key, nullptr);
        for (size_t i = 0; i < dwords.size(); ++i) {
            key->WriteDword("D" + std::to_string(i), dwords[i]);
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            key->WriteString("S" + std::to_string(i), texts[i]);
        }
        EXPECT_EQ(key->ReadDword("D4"), 0xFFFFFFFFu); // the session sees its own writes
        registry->Commit();
    }
    auto key = Open()->OpenKey(kConfigKey, false);
    ASSERT_NE(key, nullptr);
    for (size_t i = 0; i < dwords.size(); ++i) {
        const std::string name = "D" + std::to_string(i);
        EXPECT_EQ(key->TypeOf(name), RegistryValueType::Dword);
        EXPECT_EQ(key->ReadDword(name), dwords[i]);
        EXPECT_EQ(key->ReadString(name), std::nullopt); // an integer is no text
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string name = "S" + std::to_string(i);
        EXPECT_EQ(key->TypeOf(name), RegistryValueType::String);
        EXPECT_EQ(key->ReadString(name), texts[i]);
        EXPECT_EQ(key->ReadDword(name), std::nullopt); // a text is no integer
    }
    EXPECT_EQ(key->TypeOf("Absent"), RegistryValueType::Missing);
    EXPECT_EQ(key->ReadDword("Absent"), std::nullopt);
    EXPECT_EQ(key->ReadString("Absent"), std::nullopt);
}

TEST_F(FileRegistryTest, ExpandStringsAndOtherTypesOfOtherProgramsAreReadAndKept) {
    fs::create_directories(file_.parent_path());
    const std::string original = test::Utf16LeFile(
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tool]\r\n"
        u"\"Dir\"=hex(2):25,00,54,00,25,00,00,00\r\n\"Raw\"=hex:de,ad\r\n"
        u"\"Words\"=hex(7):61,00,00,00,00,00\r\n\r\n");
    WriteBytes(file_, original);
    auto registry = Open();
    auto tool = registry->OpenKey("\\software\\tool", false);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->TypeOf("Dir"), RegistryValueType::ExpandString);
    EXPECT_EQ(tool->ReadString("Dir"), "%T%");
    EXPECT_EQ(tool->TypeOf("Raw"), RegistryValueType::Other);
    EXPECT_EQ(tool->ReadString("Raw"), std::nullopt);
    EXPECT_EQ(tool->TypeOf("Words"), RegistryValueType::Other);

    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    const RegistryNode before = ParseRegistryFile(original);
    RegistryNode after = ParseRegistryFile(ReadBytes(file_));
    EXPECT_EQ(*after.FindPath({"Software", "Tool"}),
              *const_cast<RegistryNode &>(before).FindPath({"Software", "Tool"}));
}

TEST_F(FileRegistryTest, NamesOfEveryKindSurviveACommitAndALoad) {
    const std::vector<std::string> names = {"KAF 1400",
                                            "a]b",
                                            "]",
                                            "[x",
                                            "q\"uote",
                                            "a=b",
                                            ";semi",
                                            " padded ",
                                            "@",
                                            "-",
                                            "Caf\xC3\xA9 \xE2\x82\xAC",
                                            "\xE6\x97\xA5\xE6\x9C\xAC",
                                            "very long " + std::string(200, 'n')};
    {
        auto registry = Open();
        for (const std::string &name : names) {
            auto ccd = registry->OpenKey(std::string(kConfigKey) + "\\" + name, true);
            ccd->WriteString(name, name);
            ccd->WriteDword(name + "\\with backslash", 1);
        }
        registry->OpenKey(kConfigKey, true)->WriteString("", "default");
        registry->Commit();
    }
    auto registry = Open();
    auto config = registry->OpenKey(kConfigKey, false);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->SubkeyNames(), names); // in the order of their creation
    EXPECT_EQ(config->ReadString(""), "default");
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        auto ccd = registry->OpenKey(std::string(kConfigKey) + "\\" + name, false);
        ASSERT_NE(ccd, nullptr);
        EXPECT_EQ(ccd->ReadString(name), name);
        EXPECT_EQ(ccd->ReadDword(name + "\\with backslash"), 1u);
    }
}

TEST_F(FileRegistryTest, NamesCompareWithoutRegardToCaseAndKeepTheirSpelling) {
    auto registry = Open();
    registry->OpenKey("\\Software\\Corvane\\KAF 1400", true)->WriteDword("SerialSize", 1);
    auto same = registry->OpenKey("\\SOFTWARE\\corvane\\kaf 1400", true);
    same->WriteDword("SERIALSIZE", 1317);
    EXPECT_EQ(same->ReadDword("serialsize"), 1317u);
    registry->Commit();

    auto reopened = Open();
    EXPECT_EQ(reopened->OpenKey("\\Software\\Corvane", false)->SubkeyNames(),
              std::vector<std::string>{"KAF 1400"});
    const RegistryNode file = ParseRegistryFile(ReadBytes(file_));
    const RegistryNode &ccd = file.Subkeys().at(0).Subkeys().at(0).Subkeys().at(0);
    ASSERT_EQ(ccd.Values().size(), 1u);
    EXPECT_EQ(ccd.Values()[0].name, "SerialSize");
}

TEST_F(FileRegistryTest, ChangesReachTheFileOnlyAtCommit) {
    {
        auto registry = Open();
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
        EXPECT_NE(registry->OpenKey(kConfigKey, false), nullptr);
    } // no Commit
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false), nullptr);

    auto registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x230);
    registry->Commit();
    auto reader = Open(); // a session opened now sees the commit, and keeps seeing its load
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x240);
    registry->Commit();
    EXPECT_EQ(reader->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x230u);
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x240u);
}

TEST_F(FileRegistryTest, CommitKeepsKeysThatOtherSessionsWroteMeanwhile) {
    auto configuration = Open();
    auto other = Open();
    other->OpenKey("\\Software\\Other Program", true)->WriteString("Setting", "kept");
    other->Commit();
    other->OpenKey(std::string(kConfigKey) + "\\Stale CCD", true);
    other->Commit();
    configuration->DeleteKey(kConfigKey); // not there when this session opened
    configuration->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    configuration->Commit();

    auto registry = Open();
    ASSERT_NE(registry->OpenKey("\\Software\\Other Program", false), nullptr);
    EXPECT_EQ(registry->OpenKey("\\Software\\Other Program", false)->ReadString("Setting"), "kept");
    EXPECT_EQ(registry->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x220u);
    EXPECT_EQ(registry->OpenKey(kConfigKey, false)->SubkeyNames(), std::vector<std::string>{});
    EXPECT_EQ(registry->OpenKey("\\Software", false)->SubkeyNames(),
              (std::vector<std::string>{"Other Program", "Corvane"}));
}

TEST_F(FileRegistryTest, DeleteKeyRemovesEverythingBelowIt) {
    {
        auto registry = Open();
        registry->OpenKey(std::string(kConfigKey) + "\\KAF 1400\\Deeper", true)->WriteDword("A", 1);
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
        registry->OpenKey("\\Software\\Corvane\\Sibling", true);
        registry->Commit();
    }
    auto registry = Open();
    auto staleHandle = registry->OpenKey(kConfigKey, false);
    registry->DeleteKey("\\software\\corvane\\brantis configuration");
    registry->DeleteKey("\\Software\\Never There"); // no error
    EXPECT_EQ(registry->OpenKey(kConfigKey, false), nullptr);
    EXPECT_EQ(registry->OpenKey(std::string(kConfigKey) + "\\KAF 1400", false), nullptr);
    EXPECT_EQ(staleHandle->ReadDword("Address"), std::nullopt);
    // As in Windows, a handle to a deleted key takes no values.
    try {
        staleHandle->WriteDword("Address", 1);
        ADD_FAILURE() << "write to a deleted key succeeded";
    } catch (const RegistryError &error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Address'");
    }
    EXPECT_THROW(registry->DeleteKey("\\"), RegistryError);
    registry->Commit();

    auto reopened = Open();
    EXPECT_EQ(reopened->OpenKey(kConfigKey, false), nullptr);
    EXPECT_EQ(reopened->OpenKey("\\Software\\Corvane", false)->SubkeyNames(),
              std::vector<std::string>{"Sibling"});
}

TEST_F(FileRegistryTest, NamesTheFileCannotHoldAreRefused) {
    auto registry = Open();
    EXPECT_THROW(registry->OpenKey("\\Software\\Line\nBreak", true), RegistryError);
    EXPECT_THROW(registry->OpenKey("\\Software\\Tab\tName", true), RegistryError);
    auto key = registry->OpenKey(kConfigKey, true);
    EXPECT_THROW(key->WriteDword("Line\r\nBreak", 1), RegistryError);
    EXPECT_EQ(registry->OpenKey("\\Software\\Line\nBreak", false), nullptr);
}

TEST_F(FileRegistryTest, TheRootKeyOpensAndListsItsSubkeys) {
    auto registry = Open();
    registry->OpenKey("\\Software", true);
    registry->OpenKey("\\Environment", true);
    for (const char *root : {"", "\\"}) {
        auto key = registry->OpenKey(root, false);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->SubkeyNames(), (std::vector<std::string>{"Software", "Environment"}));
    }
}

TEST_F(FileRegistryTest, WrittenFileIsRegeditsUnicodeFormat) {
    auto registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    const std::string bytes = ReadBytes(file_);
    const std::string header = test::Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n");
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_NE(bytes.find(test::Utf16LeFile(u"\"Address\"=dword:00000220\r\n").substr(2)),
              std::string::npos);
}

TEST_F(FileRegistryTest, DamagedOrMissingFilesReadAsWhatCanBeRead) {
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false), nullptr); // no file at all
    fs::create_directories(file_.parent_path());
    WriteBytes(file_, std::string("\xFF\xFE\x00\xD8garbage\x01", 11));
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false), nullptr);
    WriteBytes(file_, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]\n"
                      "\"Address\"=dword:00000230\n\"ADCOption\"=dwo");
    auto key = Open()->OpenKey(kConfigKey, false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadDword("Address"), 0x230u);
    EXPECT_EQ(key->TypeOf("ADCOption"), RegistryValueType::Missing);
}

TEST_F(FileRegistryTest, CommitCreatesTheFolderAndLeavesNoTemporaryFile) {
    file_ = folder_ / "deeper" / "corvane" / "registry.reg";
    auto registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x230);
    registry->Commit();
    EXPECT_EQ(FilesInStoreFolder(), std::vector<std::string>{"registry.reg"});
}

TEST_F(FileRegistryTest, FailedCommitReportsAndKeepsTheOldFile) {
    // The folder cannot be created where a plain file stands (this holds for root, too).
    WriteBytes(folder_ / "blocker", "not a folder");
    file_ = folder_ / "blocker" / "corvane" / "registry.reg";
    {
        auto registry = Open();
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
        EXPECT_THROW(registry->Commit(), RegistryError);
        EXPECT_EQ(ReadBytes(folder_ / "blocker"), "not a folder");
    }
    // A store path taken by a folder cannot be read, so it is not replaced.
    file_ = folder_ / "corvane" / "registry.reg";
    fs::create_directories(file_ / "inside");
    {
        auto registry = Open();
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
        EXPECT_THROW(registry->Commit(), RegistryError);
        EXPECT_TRUE(fs::is_directory(file_ / "inside"));
        EXPECT_EQ(FilesInStoreFolder(), std::vector<std::string>{"registry.reg"});
    }
}

// A file size limit makes the write of the new file fail half-way, even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST_F(FileRegistryTest, WriteFailureKeepsTheOldFileWhole) {
    {
        auto registry = Open();
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
        registry->Commit();
    }
    const std::string before = ReadBytes(file_);
    auto registry = Open();
    auto key = registry->OpenKey(kConfigKey, true);
    for (int i = 0; i < 2000; ++i) {
        key->WriteString("Filler " + std::to_string(i), std::string(100, 'x'));
    }
    {
        FileSizeLimit limit(64 * 1024);
        EXPECT_THROW(registry->Commit(), RegistryError);
    }
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(FilesInStoreFolder(), std::vector<std::string>{"registry.reg"});
    registry->Commit(); // the session's changes are still there to be committed
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false)->ReadString("Filler 1999"), std::string(100, 'x'));
}

// Runs `work` in a child process; its exit status is 0 when it returned true.
pid_t RunInChild(const std::function<bool()> &work) {
    const pid_t child = ::fork();
    if (child == 0) {
        bool passed = false;
        try {
            passed = work();
        } catch (...) {
        }
        ::_exit(passed ? 0 : 1);
    }
    return child;
}

bool ChildPassed(pid_t child) {
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(FileRegistryTest, CommitsOfTwoProcessesAtOnceLoseNothing) {
    constexpr int kCommits = 15;
    const auto commitValues = [this](const std::string &program) {
        for (int i = 0; i < kCommits; ++i) {
            auto registry = Open();
            registry->OpenKey("\\Software\\" + program, true)->WriteDword(std::to_string(i), i);
            registry->Commit();
        }
        return true;
    };
    const pid_t first = RunInChild([&] { return commitValues("First"); });
    const pid_t second = RunInChild([&] { return commitValues("Second"); });
    ASSERT_TRUE(ChildPassed(first));
    ASSERT_TRUE(ChildPassed(second));

    auto registry = Open();
    for (const char *program : {"First", "Second"}) {
        auto key = registry->OpenKey(std::string("\\Software\\") + program, false);
        ASSERT_NE(key, nullptr) << program;
        for (int i = 0; i < kCommits; ++i) {
            EXPECT_EQ(key->ReadDword(std::to_string(i)), static_cast<uint32_t>(i)) << program;
        }
    }
}

TEST_F(FileRegistryTest, ReaderInAnotherProcessSeesTheOldFileOrTheNewOneWhole) {
    // Every commit writes the same generation number into all values; a reader must never
    // see values of two generations or a key with some of its values missing.
    constexpr int kValues = 200;
    constexpr int kCommits = 20;
    const auto commitGeneration = [this](uint32_t generation) {
        auto registry = Open();
        auto key = registry->OpenKey(kConfigKey, true);
        for (int i = 0; i < kValues; ++i) {
            key->WriteDword(std::string("V").append(std::to_string(i)), generation);
        }
        registry->Commit();
    };
    commitGeneration(0);
    const fs::path done = folder_ / "writer-done";
    const pid_t reader = RunInChild([&] {
        int reads = 0;
        for (; !fs::exists(done) || reads == 0; ++reads) {
            auto key = Open()->OpenKey(kConfigKey, false);
            const auto generation = key ? key->ReadDword("V0") : std::nullopt;
            for (int i = 0; generation && i < kValues; ++i) {
                if (key->ReadDword(std::string("V").append(std::to_string(i))) != generation) {
                    return false;
                }
            }
            if (!generation) {
                return false;
            }
        }
        return true;
    });
    for (uint32_t generation = 1; generation <= kCommits; ++generation) {
        commitGeneration(generation);
    }
    WriteBytes(done, "");
    EXPECT_TRUE(ChildPassed(reader));
}

TEST(CurrentUserRegistryPath, FollowsTheUsersConfigurationFolder) {
    struct Case {
        const char *xdgConfigHome;
        const char *home;
        std::string path;
    };
    const Case cases[] = {
        {"/xdg", "/home/u", "/xdg/corvane/registry.reg"},
        {nullptr, "/home/u", "/home/u/.config/corvane/registry.reg"},
        {"", "/home/u", "/home/u/.config/corvane/registry.reg"},
        {"relative", "/home/u", "/home/u/.config/corvane/registry.reg"},
        {nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CurrentUserRegistryPath(c.xdgConfigHome, c.home), c.path)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
    }
}

TEST_F(FileRegistryTest, CurrentUserRegistryUsesXdgConfigHome) {
    const char *saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    auto registry = OpenCurrentUserRegistry();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    saved ? ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x220u);
}

TEST(FileRegistryWithoutHome, IsEmptyAndRefusesToCommit) {
    auto registry = OpenFileRegistry("");
    EXPECT_EQ(registry->OpenKey(kConfigKey, false), nullptr);
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    EXPECT_THROW(registry->Commit(), RegistryError);
}

} // namespace
} // namespace platform
