// brantis-config-defaults run as a user runs it: it stores the first-start configuration
// when none is stored, replaces one only with --replace, and never touches a store it
// cannot read unless told to, keeping the old file then.
#include "BrantisConfigSystem.h"
#include "ConfigurationKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// ActiveCCD() sets this key before it loads, since a configuration object without a key refuses to
// load.
const std::string KeyPath = platform::ConfigurationKeyPath;

// Status stays -1 when no pipe could be opened or the tool did not exit normally, so such a run
// can't pass for one of the exit codes 0, 1 or 2 the tests expect.
struct ToolRun {
    int Status = -1;
    std::string Output; // standard output and error together
};

// The tool with its output captured, on the store below `home`.
ToolRun RunTool(const std::string &home, const std::vector<std::string> &arguments) {
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    // Everything changed in the child, the redirected streams and the environment, ends with the
    // child. The test process keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        // Both streams share one pipe, so Output holds their text in the order it was written to
        // the pipe. The original descriptors can be closed once the duplicates exist.
        dup2(channel[1], STDOUT_FILENO);
        dup2(channel[1], STDERR_FILENO);
        close(channel[0]);
        close(channel[1]);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // By convention the first argument is the program's own path. The casts are there because
        // execv takes pointers to non-const char.
        std::vector<char *> argv{const_cast<char *>(BRANTIS_CONFIG_DEFAULTS_TOOL)};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        // execv finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        execv(BRANTIS_CONFIG_DEFAULTS_TOOL, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and the buffered output the
        // child inherited from the test process, and 127 is none of the codes the tests expect.
        _exit(127);
    }
    // The parent has to give up its write end before reading. While any write end is open, read
    // waits for more instead of reporting the end, and the loop below would not finish.
    close(channel[1]);
    ToolRun run;
    char buffer[4096];
    // The pipe is drained before waitpid. In the other order, a tool that fills the pipe would
    // block on writing while the parent waits for it to exit.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        run.Output.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A configuration another program saved: the card at 0x240 and a CCD of the user's own.
const std::u16string UserConfiguration =
    u"Windows Registry Editor Version 5.00\r\n\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]\r\n"
    u"\"Address\"=dword:00000240\r\n\"ActiveCCD\"=\"My CCD\"\r\n\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration\\My CCD]\r\n"
    u"\"SerialSize\"=dword:00000200\r\n\"ParallelSize\"=dword:00000200\r\n\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Other Program]\r\n\"Kept\"=dword:00000001\r\n";

// Utf16LeNoMark serves twice: as a stored form of its own, and to build fragments to search for
// inside a stored file.
enum class Encoding { Utf16Le, Utf16LeNoMark, Utf16Be, Utf32Le };

// Puts the byte order mark first, then the two bytes of each code unit. 'W' (0x0057) becomes 57 00
// in little-endian, 00 57 in big-endian and 57 00 00 00 in UTF-32. Padding a unit with two zero
// bytes is valid UTF-32 only for characters of one UTF-16 unit, which holds for the ASCII texts
// used here.
std::string Encoded(const std::u16string &text, Encoding encoding) {
    // The UTF-32 mark needs its explicit length. Read as a C string it would end at the first zero
    // byte, leaving FF FE, which is the UTF-16LE mark.
    std::string bytes = encoding == Encoding::Utf16Le   ? "\xFF\xFE"
                        : encoding == Encoding::Utf16Be ? "\xFE\xFF"
                        : encoding == Encoding::Utf32Le ? std::string("\xFF\xFE\0\0", 4)
                                                        : "";
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        if (encoding == Encoding::Utf16Be) {
            bytes += high;
            bytes += low;
        } else {
            bytes += low;
            bytes += high;
            if (encoding == Encoding::Utf32Le)
                bytes += std::string(2, '\0');
        }
    }
    return bytes;
}

// Each test gets a folder of its own, which stands in for the user's configuration folder and is
// deleted with everything in it afterwards.
class ConfigDefaultsTool : public ::testing::Test {
protected:
    ConfigDefaultsTool() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/brantis-defaults-tool-XXXXXX";
        Home = mkdtemp(pattern);
    }
    ~ConfigDefaultsTool() override { fs::remove_all(Home); }

    std::string StoreFile() const { return Home + "/corvane/registry.reg"; }

    // Removing the folder first also removes a file kept by an earlier case, which
    // FilesInStoreFolder() would otherwise count.
    void Store(const std::string &bytes) {
        fs::remove_all(Home + "/corvane");
        fs::create_directories(Home + "/corvane");
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the tool starts.
        std::ofstream(StoreFile(), std::ios::binary) << bytes;
    }

    // Returns the raw bytes, mark included, or an empty string when there is no file.
    std::string Stored() const {
        std::ifstream in(StoreFile(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // What the configuration program would load from the store now.
    std::string ActiveCCD() const {
        const char *previous = std::getenv("XDG_CONFIG_HOME");
        // The value is copied because the setenv below may invalidate the pointer from getenv.
        // After that, `previous` only tells whether the variable was set.
        const std::string saved = previous ? previous : "";
        setenv("XDG_CONFIG_HOME", Home.c_str(), 1);
        TBrantisConfig config;
        config.SetKey(KeyPath);
        config.LoadFromRegistry();
        // A variable that was not set is removed again, not left behind as an empty one.
        previous ? setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
        return config.GetActiveCCD();
    }

    // Counts the folder's entries: one is the registry file alone, two mean that an old file was
    // kept beside it.
    size_t FilesInStoreFolder() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(Home + "/corvane"), fs::directory_iterator()));
    }

    std::string Home;
};

// With nothing stored, all three ways of calling the tool must give the same result. The folder is
// deleted in each round, so no round finds what the one before it saved.
TEST_F(ConfigDefaultsTool, StoresTheFirstStartConfigurationWhenNoneIsStored) {
    for (const char *option : {"", "--if-missing", "--replace"}) {
        SCOPED_TRACE(option);
        fs::remove_all(Home + "/corvane");
        // An empty option stands for no argument at all, not for one empty argument.
        const ToolRun run =
            RunTool(Home, *option ? std::vector<std::string>{option} : std::vector<std::string>{});
        EXPECT_EQ(run.Status, 0) << run.Output;
        EXPECT_EQ(run.Output,
                  "Camera configuration saved: Pellix card at 0x0220, active CCD \"KAF 1400\".\n");
        EXPECT_EQ(ActiveCCD(), "KAF 1400");
    }
    // A store holding other programs' keys but no configuration gets one beside them.
    Store(Encoded(u"Windows Registry Editor Version 5.00\r\n\r\n"
                  u"[HKEY_CURRENT_USER\\Software\\Other Program]\r\n\"Kept\"=dword:00000001\r\n",
                  Encoding::Utf16Le));
    EXPECT_EQ(RunTool(Home, {"--if-missing"}).Status, 0);
    EXPECT_EQ(ActiveCCD(), "KAF 1400");
    // The fragment is encoded without a mark because a mark stands only at the start of a file.
    // With one, the search could not match in the middle.
    EXPECT_NE(Stored().find(Encoded(u"[HKEY_CURRENT_USER\\Software\\Other Program]\r\n"
                                    u"\"Kept\"=dword:00000001\r\n",
                                    Encoding::Utf16LeNoMark)),
              std::string::npos);
}

// A stored configuration is replaced only on request; one stored in a form the tool cannot
// read is never overwritten without --replace, which keeps the file as it was.
TEST_F(ConfigDefaultsTool, ReplacesAStoredConfigurationOnlyWhenAskedTo) {
    struct Case {
        const char *label;
        std::string stored;
        const char *option;
        int status;
        const char *output; // the start of what the tool says
        bool replaced;
    };
    // Stops before the part of the message that says what was expected. The cases keep a pointer
    // into this string, so it has to outlive them.
    const std::string cannotRead = "brantis-config-defaults: The registry file '" + StoreFile() +
                                   "' could not be read: it does not begin with";
    // A readable store gives 1 without an option but 0 with --if-missing, while an unreadable one
    // gives 1 either way. The truncated case keeps 21 bytes: the mark (2), nine whole units (18)
    // and half of the tenth, so even the header line is incomplete. The garbage case needs its
    // explicit length because it contains zero bytes.
    const Case cases[] = {
        {"readable, no option", Encoded(UserConfiguration, Encoding::Utf16Le), "", 1,
         "brantis-config-defaults: a camera configuration is stored already; nothing was "
         "changed (--replace replaces it by the first-start configuration).\n",
         false},
        {"readable, --if-missing", Encoded(UserConfiguration, Encoding::Utf16Le), "--if-missing", 0,
         "A camera configuration is stored already; left as it is.\n", false},
        {"UTF-16LE without byte order mark, --if-missing",
         Encoded(UserConfiguration, Encoding::Utf16LeNoMark), "--if-missing", 0,
         "A camera configuration is stored already; left as it is.\n", false},
        {"UTF-16BE, --if-missing", Encoded(UserConfiguration, Encoding::Utf16Be), "--if-missing", 0,
         "A camera configuration is stored already; left as it is.\n", false},
        {"UTF-32, --if-missing", Encoded(UserConfiguration, Encoding::Utf32Le), "--if-missing", 1,
         cannotRead.c_str(), false},
        {"truncated, no option", Encoded(UserConfiguration, Encoding::Utf16Le).substr(0, 21), "", 1,
         cannotRead.c_str(), false},
        {"garbage, --if-missing", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "--if-missing",
         1, cannotRead.c_str(), false},
        {"readable, --replace", Encoded(UserConfiguration, Encoding::Utf16Le), "--replace", 0,
         "Camera configuration saved: Pellix card at 0x0220, active CCD \"KAF 1400\".\n", true},
        {"UTF-32, --replace", Encoded(UserConfiguration, Encoding::Utf32Le), "--replace", 0,
         "Camera configuration saved: Pellix card at 0x0220, active CCD \"KAF 1400\".\nThe "
         "registry file",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Store(c.stored);
        const ToolRun run = RunTool(Home, *c.option ? std::vector<std::string>{c.option}
                                                    : std::vector<std::string>{});
        EXPECT_EQ(run.Status, c.status) << run.Output;
        // Only the start is compared, so text may follow, such as the name of the file that was
        // kept.
        EXPECT_EQ(run.Output.substr(0, std::string(c.output).size()), c.output) << run.Output;
        if (!c.replaced) {
            // Left alone means the same bytes, in the same encoding, and no second file beside
            // them.
            EXPECT_EQ(Stored(), c.stored);
            EXPECT_EQ(FilesInStoreFolder(), 1u);
            continue;
        }
        EXPECT_EQ(ActiveCCD(), "KAF 1400");
        // Only the configuration's key is replaced; a file it could not read is kept whole.
        const bool readable = run.Output.find("kept as") == std::string::npos;
        EXPECT_EQ(FilesInStoreFolder(), readable ? 1u : 2u) << run.Output;
        if (readable) {
            // The other program's key can survive only if the old file could be read. Otherwise
            // its content is in the kept file, not in the new store.
            EXPECT_NE(Stored().find(Encoded(u"[HKEY_CURRENT_USER\\Software\\Other Program]",
                                            Encoding::Utf16LeNoMark)),
                      std::string::npos);
        }
    }
}

// An unknown option and two options that exclude each other are treated alike: exit code 2, the
// usage text and no store created.
TEST_F(ConfigDefaultsTool, RefusesUnknownOptionsWithItsUsage) {
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--force"}, {"--if-missing", "--replace"}}) {
        const ToolRun run = RunTool(Home, arguments);
        EXPECT_EQ(run.Status, 2);
        // rfind with position 0 matches only at the very start, so this checks how the output
        // begins and allows more text after it.
        EXPECT_EQ(
            run.Output.rfind("Usage: brantis-config-defaults [--if-missing | --replace]\n", 0), 0u)
            << run.Output;
        EXPECT_FALSE(fs::exists(StoreFile()));
    }
}

} // namespace
