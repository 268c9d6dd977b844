// Tests of the registry file store: sessions, commits, names, the atomic replacement of the
// file and where the current user's file lives.
#include "FileRegistry.h"
#include "ConfigurationKey.h"
#include "RegistryFileParser.h"
#include "RegistryTestText.h"
#include "RegistryTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Exercises the registry file store through real files in a temporary folder. A session loads the
// file when it is opened, collects changes made through its keys and merges them into the file at
// Commit, so most tests write in one session and check in a fresh one, or read the bytes on disk.
// Other tests bring about failures, such as a size limit, a read-only file or a blocked folder,
// and check that the old file survives. Child processes are forked where two programs must use the
// file at once or where a hang must not stop the run.
constexpr const char *kConfigKey = ConfigurationKeyPath;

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
        // mkdtemp writes the chosen name into the string's own buffer, so pattern holds the real
        // folder afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Neither the subfolder nor the file exists yet. A test that puts down its own file has to
        // create the parent folder first; otherwise Commit is what creates it.
        file_ = folder_ / "corvane" / "registry.reg";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Each call is a separate session with its own load, which is how the tests see what really
    // reached the disk.
    std::unique_ptr<Registry> Open() { return OpenFileRegistry(file_.string()); }

    // Lists folders as well as files, without descending. The order of a directory listing is
    // unspecified, so a result with several names must be sorted before it is compared.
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
    // The values include both sides of the sign bit, 0x7FFFFFFF and 0xFFFFFFFF, which a signed
    // conversion on the way would spoil.
    const std::vector<uint32_t> dwords = {0, 1, 0x220, 0x7FFFFFFF, 0xFFFFFFFF};
    // Each text strains one step of the format: the empty string, outer blanks, escaped
    // backslashes and quotes, a character that needs a UTF-16 surrogate pair, and a line break
    // inside a line-based file.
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
    // The session is a temporary that ends with this statement while the key is used further on.
    // The tests rely on a key staying readable without its session object.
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
    // hex(2) is an expandable string stored as UTF-16LE bytes with a closing zero: 25,00 54,00
    // 25,00 00,00 reads as "%T%". It is returned unexpanded and without the zero. Plain hex and
    // hex(7) have no text form here and report Other.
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

    // The change is made in a different key, so the commit has to rewrite the foreign key without
    // being able to interpret all of its values.
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    // Parsed trees are compared rather than bytes, because the file as a whole now has one more
    // key.
    RegistryNode before = ParseRegistryFile(original).root;
    RegistryNode after = ParseRegistryFile(ReadBytes(file_)).root;
    EXPECT_EQ(*after.FindPath({"Software", "Tool"}), *before.FindPath({"Software", "Tool"}));
}

TEST_F(FileRegistryTest, NamesOfEveryKindSurviveACommitAndALoad) {
    // Most of these carry a character with a meaning in the file: brackets delimit a key line, '@'
    // stands for the default value, '=' ends a value name, ';' starts a comment and '-' marks a
    // deletion. As names they must come back literally.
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
            // A backslash separates keys in a path but is an ordinary character in a value name,
            // so this must not create a subkey.
            ccd->WriteDword(name + "\\with backslash", 1);
        }
        // The empty name addresses the key's default value.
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
    // Overwrites the value written as SerialSize. The first spelling stays and only the number
    // changes, so the file must hold one value and not two.
    same->WriteDword("SERIALSIZE", 1317);
    EXPECT_EQ(same->ReadDword("serialsize"), 1317u);
    registry->Commit();

    auto reopened = Open();
    EXPECT_EQ(reopened->OpenKey("\\Software\\Corvane", false)->SubkeyNames(),
              std::vector<std::string>{"KAF 1400"});
    const RegistryNode file = ParseRegistryFile(ReadBytes(file_)).root;
    // Software, Corvane and KAF 1400 are each the first subkey of their parent, since nothing else
    // was written.
    const RegistryNode &ccd = file.Subkeys().front().Subkeys().front().Subkeys().front();
    ASSERT_EQ(ccd.Values().size(), 1u);
    EXPECT_EQ(ccd.Values().front().name, "SerialSize");
}

TEST_F(FileRegistryTest, ChangesReachTheFileOnlyAtCommit) {
    {
        auto registry = Open();
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
        // The session sees its own key before any commit, while the file does not even exist yet.
        EXPECT_NE(registry->OpenKey(kConfigKey, false), nullptr);
    } // no Commit
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false), nullptr);

    auto registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x230);
    registry->Commit();
    auto reader = Open(); // a session opened now sees the commit, and keeps seeing its load
    // The same session goes on after its first commit and commits again. The reader loaded 0x230
    // in between and must not be moved to 0x240.
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x240);
    registry->Commit();
    EXPECT_EQ(reader->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x230u);
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x240u);
}

TEST_F(FileRegistryTest, CommitKeepsKeysThatOtherSessionsWroteMeanwhile) {
    // Both sessions load an empty store here, so what the other one commits below is unknown to
    // this one.
    auto configuration = Open();
    auto other = Open();
    other->OpenKey("\\Software\\Other Program", true)->WriteString("Setting", "kept");
    other->Commit();
    // Opening a key for creation is a change in itself: the empty key reaches the file without a
    // value being written.
    other->OpenKey(std::string(kConfigKey) + "\\Stale CCD", true);
    other->Commit();
    // The deletion has to be carried out on the file as it stands at commit time. If Commit just
    // wrote this session's view, Other Program would be lost; if it merged the additions alone,
    // Stale CCD would survive.
    configuration->DeleteKey(kConfigKey); // not there when this session opened
    configuration->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    configuration->Commit();

    auto registry = Open();
    ASSERT_NE(registry->OpenKey("\\Software\\Other Program", false), nullptr);
    EXPECT_EQ(registry->OpenKey("\\Software\\Other Program", false)->ReadString("Setting"), "kept");
    EXPECT_EQ(registry->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x220u);
    EXPECT_EQ(registry->OpenKey(kConfigKey, false)->SubkeyNames(), std::vector<std::string>{});
    // Other Program comes first because it was committed first. Corvane keeps its place, as the
    // deletion took the key below it and not Corvane itself.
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
    // Taken before the deletion to show what happens to a handle whose key goes away: reads find
    // nothing and writes throw.
    auto staleHandle = registry->OpenKey(kConfigKey, false);
    // The path is in lower case, so deletion has to ignore case just as opening does.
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
    // The root cannot be deleted. The refusal leaves the session usable, and the commit that
    // follows still writes the earlier deletion.
    EXPECT_THROW(registry->DeleteKey("\\"), RegistryError);
    registry->Commit();

    auto reopened = Open();
    EXPECT_EQ(reopened->OpenKey(kConfigKey, false), nullptr);
    EXPECT_EQ(reopened->OpenKey("\\Software\\Corvane", false)->SubkeyNames(),
              std::vector<std::string>{"Sibling"});
}

TEST_F(FileRegistryTest, NamesTheFileCannotHoldAreRefused) {
    auto registry = Open();
    // Control characters are refused at the moment the name is used, so the caller learns of it
    // here and not at a later Commit.
    EXPECT_THROW(registry->OpenKey("\\Software\\Line\nBreak", true), RegistryError);
    EXPECT_THROW(registry->OpenKey("\\Software\\Tab\tName", true), RegistryError);
    auto key = registry->OpenKey(kConfigKey, true);
    EXPECT_THROW(key->WriteDword("Line\r\nBreak", 1), RegistryError);
    // Looking up such a name without creating it is no error: the key simply does not exist.
    EXPECT_EQ(registry->OpenKey("\\Software\\Line\nBreak", false), nullptr);
}

TEST_F(FileRegistryTest, TheRootKeyOpensAndListsItsSubkeys) {
    auto registry = Open();
    registry->OpenKey("\\Software", true);
    registry->OpenKey("\\Environment", true);
    // An empty path and a single backslash both mean the root.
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
    // The helper puts a two-byte order mark in front, so the header comparison also demands that
    // the file begins with one.
    const std::string header = test::Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n");
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // substr(2) drops that mark, since the line is searched for in the middle of the file. The
    // number is written with eight hex digits: 0x220 becomes 00000220.
    EXPECT_NE(bytes.find(test::Utf16LeFile(u"\"Address\"=dword:00000220\r\n").substr(2)),
              std::string::npos);
}

TEST_F(FileRegistryTest, DamagedOrMissingFilesReadAsWhatCanBeRead) {
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false), nullptr); // no file at all
    fs::create_directories(file_.parent_path());
    // The explicit length keeps the zero byte in the string. The 11 bytes are a UTF-16 mark, half
    // of a surrogate pair and an odd remainder.
    WriteBytes(file_, std::string("\xFF\xFE\x00\xD8garbage\x01", 11));
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false), nullptr);
    // The older 8-bit format with bare line feeds, cut off in the middle of a value. The complete
    // line before the cut must still be read.
    WriteBytes(file_, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]\n"
                      "\"Address\"=dword:00000230\n\"ADCOption\"=dwo");
    auto key = Open()->OpenKey(kConfigKey, false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadDword("Address"), 0x230u);
    EXPECT_EQ(key->TypeOf("ADCOption"), RegistryValueType::Missing);
}

TEST_F(FileRegistryTest, CommitCreatesTheFolderAndLeavesNoTemporaryFile) {
    // Set before Open, because the path is handed over when the session is created. Two folder
    // levels are missing.
    file_ = folder_ / "deeper" / "corvane" / "registry.reg";
    auto registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    // The first commit creates the file and this second one replaces it, so both ways are checked
    // for leftovers.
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
    // Creates a folder at the very path of the file, with something in it whose survival can be
    // checked.
    fs::create_directories(file_ / "inside");
    {
        auto registry = Open();
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
        EXPECT_THROW(registry->Commit(), RegistryError);
        EXPECT_TRUE(fs::is_directory(file_ / "inside"));
        // The one entry is that folder; the failed commit left no temporary file beside it.
        EXPECT_EQ(FilesInStoreFolder(), std::vector<std::string>{"registry.reg"});
    }
}

// A file size limit makes the write of the new file fail half-way, even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error the store can report.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first and the handler second, so the signal's default action is not
    // restored while the low limit is still in force. The limit holds for the whole process, so
    // the object should live just as long as the write under test.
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
    // 2000 texts of 100 characters take at least 400,000 bytes in UTF-16, well beyond the 65,536
    // allowed below, so the write is sure to be cut short.
    for (int i = 0; i < 2000; ++i) {
        key->WriteString("Filler " + std::to_string(i), std::string(100, 'x'));
    }
    {
        FileSizeLimit limit(64 * 1024);
        EXPECT_THROW(registry->Commit(), RegistryError);
    }
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(FilesInStoreFolder(), std::vector<std::string>{"registry.reg"});
    // Works now that the limit is gone: a failed commit must not discard the session's pending
    // changes.
    registry->Commit(); // the session's changes are still there to be committed
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false)->ReadString("Filler 1999"), std::string(100, 'x'));
}

// Runs `work` in a child process; its exit status is 0 when it returned true.
pid_t RunInChild(const std::function<bool()> &work) {
    // A failed fork returns -1 to the caller, and ChildPassed counts that as a failure.
    const pid_t child = ::fork();
    if (child == 0) {
        // Stays false when the work throws, so an exception becomes exit status 1 and does not
        // travel up into the child's copy of the test runner.
        bool passed = false;
        try {
            passed = work();
        } catch (...) {
        }
        ::_exit(passed ? 0 : 1);
    }
    return child;
}

// Waits for the child and reaps it, so it can be asked once per child. The check for a positive id
// matters because waitpid(-1) would wait for any child. A child ended by a signal is a failure
// too.
bool ChildPassed(pid_t child) {
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(FileRegistryTest, CommitsOfTwoProcessesAtOnceLoseNothing) {
    constexpr int kCommits = 15;
    const auto commitValues = [this](const std::string &program) {
        for (int i = 0; i < kCommits; ++i) {
            // A new session for each value makes each commit a full round of loading, merging and
            // replacing, 15 times per process.
            auto registry = Open();
            registry->OpenKey("\\Software\\" + program, true)->WriteDword(std::to_string(i), i);
            registry->Commit();
        }
        return true;
    };
    // Both children are started before either is waited for, so their commits can overlap. Without
    // exclusion, one process could replace the file with a version read before the other's last
    // commit, and a number would be missing below.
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
    // Written before the fork, so that the reader finds a complete file from its first load on.
    commitGeneration(0);
    // The marker lies outside the store's own folder and tells the reader that the writer has
    // finished.
    const fs::path done = folder_ / "writer-done";
    const pid_t reader = RunInChild([&] {
        int reads = 0;
        // The second condition forces at least one read, even if the writer is done before the
        // child gets going.
        for (; !fs::exists(done) || reads == 0; ++reads) {
            auto key = Open()->OpenKey(kConfigKey, false);
            // A missing key or a missing V0 leaves this empty. The inner loop is then skipped and
            // the check after it reports the failure.
            const auto generation = key ? key->ReadDword("V0") : std::nullopt;
            for (int i = 0; generation && i < kValues; ++i) {
                // V0 gives the generation for the whole load. A missing value compares unequal as
                // well, so this one test catches both mixed and incomplete files.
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

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The file a commit kept as a copy, named in its notice.
fs::path BackupNamedIn(const std::string &notice) {
    const std::string marker = "is kept as '";
    const size_t start = notice.find(marker);
    // Without the marker the result is an empty path, which then fails the caller's comparisons.
    if (start == std::string::npos) {
        return {};
    }
    // The path runs from behind the opening quote to the next one, so it must not contain an
    // apostrophe itself.
    const size_t from = start + marker.size();
    return notice.substr(from, notice.find('\'', from) - from);
}

std::string NestedFile(size_t depth) {
    std::string file = "REGEDIT4\r\n[HKEY_CURRENT_USER";
    for (size_t i = 0; i < depth; ++i) {
        file += "\\k";
    }
    return file + "]\r\n";
}

// Files the store cannot take at all: the load names the file and the reason and starts
// empty; a commit keeps the file as it was beside the new one and says so.
TEST_F(FileRegistryTest, FilesItCannotReadAreKeptBesideTheNewOne) {
    struct Case {
        const char *label;
        std::function<void(const fs::path &)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"larger than the limit (a sparse file, nothing stored)",
         [](const fs::path &file) {
             WriteBytes(file, "REGEDIT4\r\n");
             // 100u << 20 is 100 MiB. Extending the file leaves a hole, so the test needs hardly
             // any disk space.
             fs::resize_file(file, 100u << 20);
         },
         "it is larger than 4 MiB, the most this program reads"},
        {"nested too deep", [](const fs::path &file) { WriteBytes(file, NestedFile(600)); },
         "line 2 nests keys 600 levels deep, and this program reads at most 512"},
        {"UTF-32",
         [](const fs::path &file) {
             // The UTF-32 mark begins with the same two bytes as the UTF-16 one, so the file
             // passes for UTF-16 until its header fails to match. The length is given because the
             // literal contains zeros.
             std::string bytes("\xFF\xFE\0\0", 4);
             for (const char c : std::string("REGEDIT4\r\n")) {
                 bytes += c;
                 bytes += std::string(3, '\0');
             }
             WriteBytes(file, bytes);
         },
         "it does not begin with \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty folder, so a backup of the case before cannot be mistaken
        // for its own.
        fs::remove_all(file_.parent_path());
        fs::create_directories(file_.parent_path());
        c.make(file_);
        // The size stands in for the content when the backup is checked, which spares reading 100
        // MiB.
        const auto size = fs::file_size(file_);
        const std::string problem =
            "The registry file '" + file_.string() + "' could not be read: " + c.reason + ".";

        auto registry = Open();
        EXPECT_EQ(registry->LoadProblem(), problem);
        // An unreadable file does not stop the session: it opens empty, takes changes and can be
        // committed.
        EXPECT_EQ(registry->OpenKey("\\", false)->SubkeyNames(), std::vector<std::string>{});
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x230);
        registry->Commit();
        const fs::path backup = BackupNamedIn(registry->CommitNotice());
        EXPECT_EQ(registry->CommitNotice(),
                  problem + " The file as it was is kept as '" + backup.string() + "'.");
        EXPECT_EQ(backup.parent_path(), file_.parent_path());
        EXPECT_TRUE(Contains(backup.filename().string(), "registry.reg.backup-"));
        EXPECT_EQ(fs::file_size(backup), size);

        auto reopened = Open();
        // The new file replaced the unreadable one, so the next load has nothing to report.
        EXPECT_EQ(reopened->LoadProblem(), "");
        EXPECT_EQ(reopened->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x230u);
    }
}

// Comments, sections of other roots and damaged lines of keys the save leaves alone go back
// into the file; damaged lines of a key the save replaces go into a copy of the old file.
TEST_F(FileRegistryTest, LinesItCannotReadAreWrittenBackOrKeptInACopy) {
    fs::create_directories(file_.parent_path());
    const std::string original =
        "REGEDIT4\r\n; my camera notes\r\n"
        "[HKEY_CURRENT_USER\\Software\\Tool]\r\n\"Odd\"=qword:1\r\n"
        "[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]\r\n"
        "\"Address\"=dword:00000230\r\n\"Typo\"=dwrd:5\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Machine]\r\n\"Wide\"=dword:00000001\r\n";
    WriteBytes(file_, original);
    // The store writes UTF-16 even though the original was 8-bit text, so the lines are converted
    // before the search, without the order mark.
    const auto written = [this](const char16_t *line) {
        return Contains(ReadBytes(file_), test::Utf16LeFile(line).substr(2));
    };
    {
        auto registry = Open();
        // Adds a value to a key with a damaged line but deletes nothing, so each unreadable line
        // still has a place to go back to and no notice is needed.
        registry->OpenKey("\\Software\\Tool", true)->WriteDword("Count", 1);
        registry->Commit();
        EXPECT_EQ(registry->CommitNotice(), "");
    }
    for (const char16_t *line :
         {u"; my camera notes\r\n", u"\"Odd\"=qword:1\r\n", u"\"Typo\"=dwrd:5\r\n",
          u"[HKEY_LOCAL_MACHINE\\Software\\Machine]\r\n"
          u"\"Wide\"=dword:00000001\r\n"}) {
        EXPECT_TRUE(written(line)) << fs::path(line).string();
    }
    EXPECT_EQ(FilesInStoreFolder(), std::vector<std::string>{"registry.reg"});

    // Taken after the first commit, since the copy must match the file as it stood just before the
    // second one.
    const std::string before = ReadBytes(file_);
    auto registry = Open();
    // The damaged line belongs to the key being deleted and has no place in the new one. This is
    // what makes the commit keep a copy.
    registry->DeleteKey(kConfigKey); // as a save of the configuration does
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x240);
    registry->Commit();
    const fs::path backup = BackupNamedIn(registry->CommitNotice());
    EXPECT_EQ(registry->CommitNotice(),
              "The registry file '" + file_.string() +
                  "' held lines that a save cannot carry over. The file as it was is kept as '" +
                  backup.string() + "'.");
    EXPECT_EQ(ReadBytes(backup), before);
    EXPECT_FALSE(written(u"\"Typo\"=dwrd:5\r\n"));
    EXPECT_TRUE(written(u"; my camera notes\r\n"));
    EXPECT_TRUE(written(u"\"Odd\"=qword:1\r\n"));
}

TEST_F(FileRegistryTest, CommitWritesThroughALinkToItsTarget) {
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(file_.parent_path());
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "existing target" : "link to nothing yet");
        fs::remove_all(elsewhere);
        // Removes the link of the previous round, not its target; on the first round there is
        // nothing to remove.
        fs::remove(file_);
        fs::create_directories(elsewhere);
        if (targetExists) {
            WriteBytes(elsewhere / "shared.reg",
                       "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Tool]\r\n\"A\"=dword:1\r\n");
        }
        // The relative target counts from the folder that holds the link, not from the working
        // directory.
        fs::create_symlink("../elsewhere/shared.reg", file_);

        auto registry = Open();
        EXPECT_EQ(registry->OpenKey("\\Software\\Tool", false) != nullptr, targetExists);
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x250);
        registry->Commit();

        // Replacing the file at the link's own path would turn the link into a plain file and
        // leave the shared target unchanged.
        EXPECT_TRUE(fs::is_symlink(file_));
        EXPECT_EQ(fs::read_symlink(file_), "../elsewhere/shared.reg");
        // Opens the target directly, so the value is proven to be there and not just reachable
        // through the link.
        auto reopened = OpenFileRegistry((elsewhere / "shared.reg").string());
        EXPECT_EQ(reopened->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x250u);
        EXPECT_EQ(reopened->OpenKey("\\Software\\Tool", false) != nullptr, targetExists);
        EXPECT_EQ(FilesInStoreFolder(), std::vector<std::string>{"registry.reg"});
        // The target's folder must hold the one file, so no temporary file was left there either.
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    }
}

TEST_F(FileRegistryTest, ReadOnlyFileIsRefusedAndLeftAsItWas) {
    fs::create_directories(file_.parent_path());
    const std::string original = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Tool]\r\n";
    WriteBytes(file_, original);
    // Replacing a file by renaming needs write permission for the folder alone, so without a check
    // of the file's own mode this commit would go through.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read);
    auto registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    try {
        registry->Commit();
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const RegistryError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot save the registry: '" + file_.string() + "' is read-only");
    }
    EXPECT_EQ(ReadBytes(file_), original);
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::group_read);
}

TEST_F(FileRegistryTest, AFifoIsRefusedAtOnceNotWaitedOn) {
    fs::create_directories(file_.parent_path());
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    // In a child with an alarm: a load that waited for a writer would hang the test for ever.
    const pid_t child = RunInChild([this] {
        ::alarm(20);
        auto registry = Open();
        // Results are gathered in a bool because a failed EXPECT inside the child would not reach
        // the parent; only the exit status does.
        bool refused =
            registry->LoadProblem() == "The registry file '" + file_.string() +
                                           "' could not be read: it is not a regular file.";
        registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
        try {
            registry->Commit();
            refused = false;
        } catch (const RegistryError &error) {
            refused &= std::string(error.what()) ==
                       "Cannot save the registry: '" + file_.string() + "' is not a regular file";
        }
        return refused;
    });
    EXPECT_TRUE(ChildPassed(child));
    // Neither the load nor the refused commit may have replaced the FIFO by a regular file.
    EXPECT_TRUE(fs::is_fifo(file_));
}

TEST_F(FileRegistryTest, ReplacedFileKeepsItsModeAndOwner) {
    fs::create_directories(file_.parent_path());
    WriteBytes(file_, "REGEDIT4\r\n");
    // 0640 differs from the 0600 that a newly made store file gets, so a replacement that forgot
    // to copy the mode would show.
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    constexpr uid_t kUser = 4321; // another user, for root to save for
    // Changing a file's owner takes root, so other users check the mode alone and leave at the
    // skip below.
    if (root) {
        ASSERT_EQ(::chown(file_.c_str(), kUser, kUser), 0);
    }
    auto registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (!root) {
        GTEST_SKIP() << "giving files to another user needs root";
    }
    EXPECT_EQ(info.st_uid, kUser);
    EXPECT_EQ(info.st_gid, kUser);

    // Root saving into a user's home: new folders and the new file become the user's.
    fs::remove_all(file_.parent_path());
    // The temporary folder now belongs to the user and everything below it is gone, so the owner
    // can only be taken from the nearest existing folder.
    ASSERT_EQ(::chown(folder_.c_str(), kUser, kUser), 0);
    registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    for (const fs::path &made : {file_.parent_path(), file_}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kUser) << made;
        EXPECT_EQ(info.st_gid, kUser) << made;
    }
    // info still describes the last path of the loop, the file. With no old file to copy a mode
    // from, it is private to its owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(FileRegistryTest, CommitRemovesTheTemporaryFilesOfKilledSaves) {
    fs::create_directories(file_.parent_path());
    // The first two names end in six letters or digits after the store's own name, the form of a
    // temporary file, and must go. A shorter suffix, a dated backup and another file's temporary
    // must stay.
    for (const char *name : {"registry.reg.Ab12Cd", "registry.reg.zz99ZZ", "registry.reg.orig",
                             "registry.reg.backup-20240101-120000", "other.reg.Ab12Cd"}) {
        WriteBytes(file_.parent_path() / name, "left over");
    }
    // Folder also has six letters, so here it is the kind of the entry, not its name, that must
    // protect it.
    fs::create_directories(file_.parent_path() / "registry.reg.Folder");
    auto registry = Open();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    std::vector<std::string> names = FilesInStoreFolder();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "other.reg.Ab12Cd", "registry.reg", "registry.reg.Folder",
                         "registry.reg.backup-20240101-120000", "registry.reg.orig"}));
}

// A file the store could read, but that a save would write (as UTF-16) beyond the limit of
// what it reads, is not written: every later load would refuse it.
TEST_F(FileRegistryTest, CommitNeverWritesAFileTooLargeToReadBack) {
    fs::create_directories(file_.parent_path());
    std::string original = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Many]\r\n";
    // Stops at 3 MiB of 8-bit text, below the 4 MiB limit. Written as UTF-16 at two bytes per
    // character it would pass 6 MiB.
    for (int i = 0; original.size() < kMaxRegistryFileBytes * 3 / 4; ++i) {
        original += "\"v" + std::to_string(i) + "\"=dword:1\r\n";
    }
    WriteBytes(file_, original);
    auto registry = Open();
    // Asserted first: if the load had already refused the file, the commit would take the path
    // that keeps a backup and the test would prove nothing.
    ASSERT_EQ(registry->LoadProblem(), "");
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    try {
        registry->Commit();
        ADD_FAILURE() << "wrote a file no load would read";
    } catch (const RegistryError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot save the registry: '" + file_.string() +
                      "' would grow larger than 4 MiB, the most this program reads");
    }
    EXPECT_EQ(ReadBytes(file_), original);
    EXPECT_EQ(FilesInStoreFolder(), std::vector<std::string>{"registry.reg"});
}

TEST_F(FileRegistryTest, KeysNestAtMostTheLimitDeep) {
    // Builds a path with exactly as many keys as the limit allows, not counting the root.
    std::string path;
    for (size_t depth = 0; depth < kMaxRegistryKeyDepth; ++depth) {
        path += "\\k";
    }
    auto registry = Open();
    EXPECT_NE(registry->OpenKey(path, true), nullptr);
    EXPECT_THROW(registry->OpenKey(path + "\\k", true), RegistryError);
    // The refused key left nothing behind, so the session can still commit. The reload then shows
    // that reading accepts the same depth as writing.
    registry->Commit();
    EXPECT_NE(Open()->OpenKey(path, false), nullptr);
}

TEST(CurrentUserRegistryPath, FollowsTheUsersConfigurationFolder) {
    struct Case {
        const char *xdgConfigHome;
        const char *home;
        std::string path;
    };
    // An XDG folder counts only when it is an absolute path; an unset, empty or relative one falls
    // back to .config in the home folder. With neither variable the path is empty, which means
    // there is no file to store in.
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
    // Copied at once, because setenv may invalidate the pointer. Afterwards saved serves just to
    // tell an unset variable from an empty one.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    auto registry = OpenCurrentUserRegistry();
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    registry->Commit();
    // Restored before the check, so a failing expectation cannot leave the changed variable to
    // later tests.
    saved ? ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    // The folder was chosen so that the user's file and file_ are the same path, which lets Open
    // read what was written there.
    EXPECT_EQ(Open()->OpenKey(kConfigKey, false)->ReadDword("Address"), 0x220u);
}

TEST(FileRegistryWithoutHome, IsEmptyAndRefusesToCommit) {
    // The empty path is what CurrentUserRegistryPath returns without a home. Changes are accepted
    // in memory and only Commit reports that they cannot be kept.
    auto registry = OpenFileRegistry("");
    EXPECT_EQ(registry->OpenKey(kConfigKey, false), nullptr);
    registry->OpenKey(kConfigKey, true)->WriteDword("Address", 0x220);
    EXPECT_THROW(registry->Commit(), RegistryError);
}

} // namespace
} // namespace platform
