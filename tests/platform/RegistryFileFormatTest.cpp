// Tests of the registry file reader and writer: regedit's own files, REGEDIT4 8-bit files,
// round trips of every value type and of awkward names, damaged files.
#include "ConfigurationKey.h"
#include "RegistryFileParser.h"
#include "RegistryFileWriter.h"
#include "RegistryTestText.h"

#include <gtest/gtest.h>

#include <random>

namespace platform {
namespace {

using test::Utf16LeFile;

// The cast is there because FindPath is called on a non-const node; the result is const again, so
// tests cannot change the tree through it. Paths start below HKEY_CURRENT_USER: \Software\Old
// stands for the section [HKEY_CURRENT_USER\Software\Old]. A missing key gives null.
const RegistryNode *Key(const RegistryNode &root, const std::string &path) {
    return const_cast<RegistryNode &>(root).FindPath(SplitKeyPath(path));
}

// A missing key, a missing value and data that DwordOf cannot read all give nullopt, so a test
// that must tell them apart has to look at the key itself.
std::optional<uint32_t> Dword(const RegistryNode &root, const std::string &path,
                              const std::string &name) {
    const RegistryNode *key = Key(root, path);
    const RegistryData *data = key ? key->FindValue(name) : nullptr;
    return data ? DwordOf(*data) : std::nullopt;
}

// As with Dword, nullopt covers a missing key or value as well as unreadable data. An empty string
// is a real result and differs from nullopt.
std::optional<std::string> Text(const RegistryNode &root, const std::string &path,
                                const std::string &name) {
    const RegistryNode *key = Key(root, path);
    const RegistryData *data = key ? key->FindValue(name) : nullptr;
    return data ? StringOf(*data) : std::nullopt;
}

// A file as regedit exports it: version 5.00, UTF-16LE, CR LF, continued hex lines,
// a deletion, a value removal, another root and a comment.
const std::u16string kRegeditExport =
    u"Windows Registry Editor Version 5.00\r\n"
    u"\r\n"
    u"; exported for the camera\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]\r\n"
    u"\"Address\"=dword:00000220\r\n"
    u"\"ADCOption\"=dword:00000003\r\n"
    u"\"ActiveCCD\"=\"KAF 1400\"\r\n"
    u"\"Note\"=\"Ger\u00e4t \\\"B\\\" in C:\\\\cam\"\r\n"
    u"@=\"default\"\r\n"
    u"\"Images\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,5c,00,69,00,6d,00,67,\\\r\n"
    u"  00,00,00\r\n"
    u"\"Blob\"=hex:01,02,\\\r\n"
    u"  03\r\n"
    u"\"Many\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    u"\"Gone\"=dword:00000001\r\n"
    u"\"Gone\"=-\r\n"
    u"\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration\\KAF 1400]\r\n"
    u"\"SerialSize\"=dword:00000524\r\n"
    u"\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Old]\r\n"
    u"\"Stale\"=dword:00000001\r\n"
    u"\r\n"
    u"[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
    u"\r\n"
    u"[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
    u"\"Elsewhere\"=dword:00000001\r\n"
    u"\r\n";

constexpr const char *kConfig = ConfigurationKeyPath; // as the export above spells it

TEST(RegistryFileParser, ReadsRegeditsOwnUnicodeExport) {
    const RegistryNode root = ParseRegistryFile(Utf16LeFile(kRegeditExport)).root;
    EXPECT_EQ(Dword(root, kConfig, "Address"), 0x220u);
    // The file spells the name ADCOption; the lookup must ignore case.
    EXPECT_EQ(Dword(root, kConfig, "adcoption"), 3u);
    EXPECT_EQ(Text(root, kConfig, "ActiveCCD"), "KAF 1400");
    EXPECT_EQ(Text(root, kConfig, "Note"), "Ger\xC3\xA4t \"B\" in C:\\cam");
    // The file's @ line is the key's default value, which is stored under the empty name.
    EXPECT_EQ(Text(root, kConfig, ""), "default");

    const RegistryData *images = Key(root, kConfig)->FindValue("Images");
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ValueTypeOf(*images), RegistryValueType::ExpandString);
    // The hex(2) bytes are UTF-16LE text, so 25,00 is the percent sign. They run on over the
    // continued line, and the closing 00,00 is not part of the string.
    EXPECT_EQ(StringOf(*images), "%HOME%\\img");
    const RegistryData *blob = Key(root, kConfig)->FindValue("Blob");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(*blob, (RegistryData{kRegBinary, "\x01\x02\x03"}));
    // The type in hex(7) is kept with the data, but ValueTypeOf has no kind of its own for it and
    // reports Other.
    EXPECT_EQ(ValueTypeOf(*Key(root, kConfig)->FindValue("Many")), RegistryValueType::Other);
    // Lines take effect in file order: the value is set first and then removed by its =- line.
    EXPECT_EQ(Key(root, kConfig)->FindValue("Gone"), nullptr);

    // 0x524 is 5 * 256 + 2 * 16 + 4 = 1316. The key is asked for in lower case to show that key
    // names ignore case as well.
    EXPECT_EQ(Dword(root, std::string(kConfig) + "\\kaf 1400", "SerialSize"), 1316u);
    EXPECT_EQ(Key(root, "\\Software\\Old"), nullptr);
    EXPECT_EQ(Key(root, "\\Software\\Other"), nullptr); // another root
    ASSERT_NE(Key(root, "\\Software"), nullptr);
    // Corvane is the one subkey left: Old was deleted further down in the file, and Other belongs
    // to HKEY_LOCAL_MACHINE and must not be merged in.
    EXPECT_EQ(Key(root, "\\Software")->Subkeys().size(), 1u);
}

TEST(RegistryFileParser, ReadsRegedit4EightBitFiles) {
    struct Case {
        const char *label;
        std::string file;
    };
    // The same content in Windows-1252 with LF ends and in UTF-8 with CR LF ends.
    const Case cases[] = {
        {"windows-1252", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Caf\xE9]\n"
                         "\"Name\"=\"Ger\xE4t\"\n\"Path\"=hex(2):25,41,25,e4,00\n"
                         "\"Count\"=dword:0000000a\n"},
        {"utf-8", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9]\r\n"
                  "\"Name\"=\"Ger\xC3\xA4t\"\r\n\"Path\"=hex(2):25,41,25,c3,a4,00\r\n"
                  "\"Count\"=dword:0000000A\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const RegistryNode root = ParseRegistryFile(c.file).root;
        const std::string key = "\\Software\\Caf\xC3\xA9";
        ASSERT_NE(Key(root, key), nullptr);
        EXPECT_EQ(Key(root, key)->Name(), "Caf\xC3\xA9");
        EXPECT_EQ(Text(root, key, "Name"), "Ger\xC3\xA4t");
        // Under REGEDIT4 the hex(2) bytes are 8-bit text in the file's own encoding: e4 in the
        // Windows-1252 file and c3,a4 in the UTF-8 file must give the same character.
        EXPECT_EQ(Text(root, key, "Path"), "%A%\xC3\xA4");
        EXPECT_EQ(ValueTypeOf(*Key(root, key)->FindValue("Path")), RegistryValueType::ExpandString);
        // One file writes the digit as a and the other as A; both mean 10.
        EXPECT_EQ(Dword(root, key, "Count"), 10u);
    }
}

TEST(RegistryFileParser, OnlyTheFirstLineNamesTheFormat) {
    // The leading comment does not count as the format line, so version 5.00 applies, and a later
    // REGEDIT4 line must not switch the hex strings to 8-bit text. Read as UTF-16LE, 41,00,00,00
    // is the letter A and its terminator.
    const RegistryNode root =
        ParseRegistryFile(
            "; saved by hand\r\nWindows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\K]\r\n"
            "\"A\"=hex(2):41,00,00,00\r\nREGEDIT4\r\n\"B\"=hex(2):ac,20,00,00\r\n")
            .root;
    EXPECT_EQ(Text(root, "\\K", "A"), "A");
    EXPECT_EQ(Text(root, "\\K", "B"), "\xE2\x82\xAC"); // still UTF-16LE: the euro sign
}

TEST(RegistryFileParser, MergesKeysAndValuesWithoutRegardToCase) {
    const RegistryNode root =
        ParseRegistryFile(
            "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Corvane]\n\"Mode\"=dword:1\n"
            "[hkey_current_user\\SOFTWARE\\corvane]\n\"MODE\"=dword:2\n\"Other\"=\"x\"\n")
            .root;
    // The two sections spell Software differently but must share one key.
    ASSERT_EQ(root.Subkeys().size(), 1u);
    const RegistryNode &key = root.Subkeys().front().Subkeys().front();
    // The spelling that came first stays when a later section reopens the key.
    EXPECT_EQ(key.Name(), "Corvane");
    // MODE replaces the data of Mode instead of adding a third value, and the value keeps its
    // first name and its place at the front.
    ASSERT_EQ(key.Values().size(), 2u);
    EXPECT_EQ(key.Values().front().name, "Mode");
    EXPECT_EQ(DwordOf(key.Values().front().data), 2u);
}

// Each damaged line is skipped; the lines around it are still read.
TEST(RegistryFileParser, SkipsDamagedLinesAndReadsTheRest) {
    struct Case {
        const char *line;
        // False for damaged or foreign section headers. Such a line still ends the section before
        // it, so the value that follows must not be added to K.
        bool laterValuesKept;
    };
    // The numbers fail for different reasons: 123456789 has nine hex digits and does not fit in 32
    // bits, 12g4 contains a character that is no hex digit, and 100 is more than one byte can
    // hold.
    const Case cases[] = {
        {"\"Bad\"=dword:123456789", true},
        {"\"Bad\"=dword:12g4", true},
        {"\"Bad\"=dword:", true},
        {"\"Bad\"=\"unterminated", true},
        {"\"Bad\"=\"text\" trailing", true},
        {"\"Bad\"=hex:zz,01", true},
        {"\"Bad\"=hex:100", true},
        {"\"Bad\"=hex(2:41,00", true},
        {"\"Bad\"=hex(xyz):41", true},
        {"\"Bad\"=qword:1", true},
        {"\"Bad\" dword:1", true},
        {"\"Bad=dword:1", true},
        {"garbage \x01\x02", true},
        {"[HKEY_CURRENT_USER\\Truncated", false},
        {"[HKEY_CLASSES_ROOT\\Elsewhere]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = std::string("REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n"
                                             "\"Before\"=dword:1\r\n") +
                                 c.line + "\r\n\"After\"=dword:2\r\n";
        const RegistryNode root = ParseRegistryFile(file).root;
        EXPECT_EQ(Dword(root, "\\K", "Before"), 1u);
        EXPECT_EQ(Dword(root, "\\K", "After"),
                  c.laterValuesKept ? std::optional(2u) : std::nullopt);
        EXPECT_EQ(Key(root, "\\K")->FindValue("Bad"), nullptr);
    }
}

TEST(RegistryFileParser, SurvivesTruncationAndGarbage) {
    const std::string file = Utf16LeFile(kRegeditExport);
    // The length grows by single bytes, so the cuts also fall inside the byte order mark, in the
    // middle of a UTF-16 unit, inside escapes and between continued hex lines. Most lengths just
    // have to parse without crashing.
    for (size_t length = 0; length <= file.size(); ++length) {
        const RegistryNode root = ParseRegistryFile(file.substr(0, length)).root;
        if (length >= file.size() / 2) { // the Address line lies in the first half
            EXPECT_EQ(Dword(root, kConfig, "Address"), 0x220u) << length;
        }
    }
    // The seed is fixed and the raw generator output is used without a distribution, so a failing
    // round number produces the same input on every run.
    std::mt19937 random(1234);
    // Made of the format's own characters, so that random text often comes close to valid headers,
    // names and values and gets past the first checks.
    const std::string alphabet = "[]\\\"@=-;:,()hexdword0123456789abHKEY_CURRENT_USER\r\n\xFF\xFE";
    for (int round = 0; round < 400; ++round) {
        // Half of the rounds behind a format line, so that the reader takes their lines in.
        std::string garbage = round % 2 ? "REGEDIT4\r\n[HKEY_CURRENT_USER\\G]\r\n" : "";
        const size_t length = random() % 400;
        for (size_t i = 0; i < length; ++i) {
            // Two rounds out of three draw from the alphabet; every third one uses arbitrary
            // bytes, including NUL.
            garbage +=
                round % 3 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
        }
        const RegistryFile read = ParseRegistryFile(garbage);
        // Whatever was read, kept lines included, must be written and read back unchanged.
        const RegistryFile again = ParseRegistryFile(FormatRegistryFile(read));
        EXPECT_TRUE(again.SameContent(read)) << round;
        // Checked even when the first read reported a problem: whatever FormatRegistryFile makes
        // of it must itself parse without one.
        EXPECT_EQ(again.problem, "") << round;
        EXPECT_FALSE(again.dropsLines) << round;
    }
}

// Lines the reader does not take stay where they stood: comments and damaged lines with
// their key, sections of other roots whole, lines before the first section at the top.
TEST(RegistryFileParser, KeepsWhatItCannotTakeForTheWriter) {
    const std::string file = "; saved by hand\r\n"
                             "REGEDIT4\r\n"
                             "stray text\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Tool]\r\n"
                             "; the tool's own note\r\n"
                             "\"Good\"=dword:00000001\r\n"
                             "\"Bad\"=dword:123456789\r\n"
                             "\"Blob\"=hex:01,zz,\\\r\n"
                             "  02\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n"
                             "\"Machine\"=dword:00000002\r\n"
                             "[HKEY_CURRENT_USER\\Broken\r\n"
                             "\"Lost\"=dword:00000003\r\n";
    const RegistryFile read = ParseRegistryFile(file);
    EXPECT_EQ(read.problem, "");
    // Nothing is lost here, because every line not taken as data has a place to be kept: the
    // preamble, its key or a foreign section.
    EXPECT_FALSE(read.dropsLines);
    // The format line stood between these two but is not kept with them, since the writer puts its
    // own at the top; keeping it would write it twice.
    EXPECT_EQ(read.preamble, (std::vector<std::string>{"; saved by hand", "stray text"}));
    const RegistryNode *tool = Key(read.root, "\\Software\\Tool");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(Dword(read.root, "\\Software\\Tool", "Good"), 1u);
    // The damaged hex value is kept as the two physical lines it came from. Without its
    // continuation, the line ending in a backslash would swallow whatever is written after it.
    EXPECT_EQ(tool->KeptLines(),
              (std::vector<std::string>{"; the tool's own note", "\"Bad\"=dword:123456789",
                                        "\"Blob\"=hex:01,zz,\\", "  02"}));
    // A header without its closing bracket is kept like a section of another root, together with
    // the lines below it. Lost therefore ends up neither in Tool nor in a key named Broken.
    EXPECT_EQ(read.foreignSections,
              (std::vector<RegistryForeignSection>{
                  {"[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]", {"\"Machine\"=dword:00000002"}},
                  {"[HKEY_CURRENT_USER\\Broken", {"\"Lost\"=dword:00000003"}}}));
    EXPECT_EQ(Key(read.root, "\\Broken"), nullptr);

    const std::string written = FormatRegistryFile(read);
    for (const char16_t *line :
         {u"; saved by hand\r\n", u"\"Bad\"=dword:123456789\r\n",
          u"\"Blob\"=hex:01,zz,\\\r\n  02\r\n",
          u"[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n\"Machine\"=dword:00000002\r\n"}) {
        // Utf16LeFile puts a two-byte byte order mark in front, which substr(2) removes; it stands
        // once at the start of the written file and would keep these lines from matching.
        EXPECT_NE(written.find(Utf16LeFile(line).substr(2)), std::string::npos);
    }
    EXPECT_TRUE(ParseRegistryFile(written).SameContent(read));
}

// Lines after a key deletion, which regedit ignores, and lines kept in a key the file
// deletes further down cannot be written back: the reader says so.
TEST(RegistryFileParser, ReportsLinesNoSaveCanWriteBack) {
    const std::string head = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Old]\r\n\"V\"=dword:1\r\n";
    // In the first case just the value V goes, as the file itself demands. In the second, Ignored
    // has no key left to belong to. In the third, deleting Software takes its subkey Old and the
    // note in it along. In the fourth, the deleted key does not exist, so the note stays in Old.
    const std::pair<std::string, bool> cases[] = {
        {head + "[-HKEY_CURRENT_USER\\Software\\Old]\r\n", false},
        {head + "[-HKEY_CURRENT_USER\\Software\\Old]\r\n\"Ignored\"=dword:2\r\n", true},
        {head + "; note\r\n[-HKEY_CURRENT_USER\\Software]\r\n", true},
        {head + "; note\r\n[-HKEY_CURRENT_USER\\Software\\Other]\r\n", false},
    };
    for (const auto &[file, drops] : cases) {
        SCOPED_TRACE(file);
        const RegistryFile read = ParseRegistryFile(file);
        EXPECT_EQ(read.dropsLines, drops);
        // Lines that cannot be written back are reported through dropsLines alone; the file still
        // counts as readable.
        EXPECT_EQ(read.problem, "");
    }
}

// The file's text as regedit and editors save it; files in no text this reader knows, or
// that do not begin with a format line, are refused whole rather than read as garbage.
TEST(RegistryFileParser, ReadsEveryUtf16FormAndRefusesFilesItCannotDecode) {
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\Caf\u00e9]\r\n"
                                u"\"Address\"=dword:00000230\r\n";
    const std::string le = Utf16LeFile(text);
    std::string be = "\xFE\xFF";
    for (const char16_t unit : text) {
        // Big-endian text carries the high byte first, the reverse of what Utf16LeFile writes.
        be += static_cast<char>(unit >> 8);
        be += static_cast<char>(unit & 0xFF);
    }
    // The UTF-32LE mark FF FE 00 00 starts with the UTF-16LE mark FF FE, so a reader that looks at
    // two bytes alone would take this file for UTF-16LE.
    std::string utf32 = "\xFF\xFE";
    // The length has to be given: built from the bare literal, the string would end at the first
    // NUL and be empty.
    utf32 += std::string("\0\0", 2);
    // Each unit becomes one four-byte character, low byte first. This works because the text has
    // no surrogate pairs.
    for (const char16_t unit : text) {
        utf32 += static_cast<char>(unit & 0xFF);
        utf32 += static_cast<char>(unit >> 8);
        utf32 += std::string("\0\0", 2);
    }
    const std::string utf8 = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9]\r\n"
                             "\"Address\"=dword:00000230\r\n";
    const std::string noFormat = "Windows Registry Editor Version 5.00";
    const struct {
        const char *label;
        // A std::string and not a plain pointer, because the UTF-16 and UTF-32 cases and the
        // garbage contain NUL bytes. The cut case keeps 30 bytes: the mark and 14 units, "Windows
        // Regist".
        std::string bytes;
        bool readable;
    } cases[] = {
        {"UTF-16LE", le, true},
        {"UTF-16LE without byte order mark", le.substr(2), true},
        {"UTF-16BE", be, true},
        {"UTF-16BE without byte order mark", be.substr(2), true},
        {"UTF-8 with byte order mark", utf8, true},
        {"UTF-32LE", utf32, false},
        {"cut inside the format line", le.substr(0, 30), false},
        {"garbage", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), false},
        {"a section before any format line", "[HKEY_CURRENT_USER\\X]\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const RegistryFile read = ParseRegistryFile(c.bytes);
        if (c.readable) {
            EXPECT_EQ(read.problem, "");
            EXPECT_EQ(Dword(read.root, "\\Software\\Caf\xC3\xA9", "Address"), 0x230u);
        } else {
            // Every refused case gives the same message, whether the encoding is unknown or the
            // format line is missing or cut short.
            EXPECT_EQ(read.problem, "it does not begin with \"" + noFormat + "\" or \"REGEDIT4\"");
            EXPECT_TRUE(read.root.Subkeys().empty());
        }
    }
    // Blank lines and comments alone are an empty registry, not a refused file.
    EXPECT_EQ(ParseRegistryFile("").problem, "");
    EXPECT_EQ(ParseRegistryFile("\r\n; nothing yet\r\n").problem, "");
}

// The depth counts the keys below the root: 2 gives [HKEY_CURRENT_USER\k\k], and 0 gives the
// root's own header.
std::string NestedHeader(size_t depth) {
    std::string header = "[HKEY_CURRENT_USER";
    for (size_t i = 0; i < depth; ++i) {
        header += "\\k";
    }
    return header + "]\r\n";
}

TEST(RegistryFileParser, RefusesFilesBeyondItsLimitsWithTheLimitNamed) {
    const std::string format = "REGEDIT4\r\n";
    const RegistryFile deepest =
        ParseRegistryFile(format + NestedHeader(kMaxRegistryKeyDepth) + "\"V\"=dword:1\r\n");
    EXPECT_EQ(deepest.problem, "");
    const RegistryNode *key = &deepest.root;
    // Walks down exactly as many levels as the limit allows. The pointer turns null if the chain
    // is shorter, so V is found only if the deepest permitted key was really created.
    for (size_t depth = 0; key != nullptr && depth < kMaxRegistryKeyDepth; ++depth) {
        key = key->Subkeys().empty() ? nullptr : &key->Subkeys().front();
    }
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key->FindValue("V"), nullptr);

    // The message counts physical lines, blank ones included: the format line is 1, Kept is 2, the
    // blank line is 3 and the nested header is 4. Its depth is 512 + 1 = 513.
    const RegistryFile deeper = ParseRegistryFile(format + "[HKEY_CURRENT_USER\\Kept]\r\n\r\n" +
                                                  NestedHeader(kMaxRegistryKeyDepth + 1));
    EXPECT_EQ(deeper.problem,
              "line 4 nests keys 513 levels deep, and this program reads at most 512");
    EXPECT_TRUE(deeper.root.Subkeys().empty()); // nothing of such a file is taken

    // Generated, not stored: one byte over the limit is refused before it is decoded.
    std::string large = format + std::string(kMaxRegistryFileBytes, '\n');
    // The format line adds 10 bytes to the filler, so this shortens the string to one byte over
    // the limit.
    large.resize(kMaxRegistryFileBytes + 1, '\n');
    EXPECT_EQ(ParseRegistryFile(large).problem,
              "it is larger than 4 MiB, the most this program reads");
    // A file of exactly the limit is still accepted; after the format line it holds nothing but
    // blank lines.
    large.resize(kMaxRegistryFileBytes);
    EXPECT_EQ(ParseRegistryFile(large).problem, "");
}

// Deletions of values and keys, in their thousands, leave exactly the entries not deleted in
// their order (that they take linear time is bench_registry_parser's to show).
TEST(RegistryFileParser, MassDeletionsLeaveTheRestInOrder) {
    constexpr int kEntries = 4000;
    std::string file = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Values]\r\n";
    for (int i = 0; i < kEntries; ++i) {
        file += "\"v" + std::to_string(i) + "\"=dword:1\r\n";
    }
    // The even values go and the odd ones stay. For the keys below it is the other way round, so
    // the first entry is deleted in one list and the last entry in the other.
    for (int i = 0; i < kEntries; i += 2) {
        file += "\"V" + std::to_string(i) + "\"=-\r\n"; // names compare without case
    }
    for (int i = 0; i < kEntries; ++i) {
        file += "[HKEY_CURRENT_USER\\Keys\\k" + std::to_string(i) + "]\r\n";
    }
    for (int i = 1; i < kEntries; i += 2) {
        file += "[-HKEY_CURRENT_USER\\Keys\\k" + std::to_string(i) + "]\r\n";
    }
    const RegistryFile read = ParseRegistryFile(file);
    std::vector<std::string> values, keys, expectedValues, expectedKeys;
    for (const RegistryValue &value : Key(read.root, "\\Values")->Values()) {
        values.push_back(value.name);
    }
    for (const RegistryNode &subkey : Key(read.root, "\\Keys")->Subkeys()) {
        keys.push_back(subkey.Name());
    }
    // Odd numbers are expected among the values (v1, v3, ...) and even ones among the keys (k0,
    // k2, ...), both in rising order.
    for (int i = 0; i < kEntries; ++i) {
        (i % 2 ? expectedValues : expectedKeys).push_back((i % 2 ? "v" : "k") + std::to_string(i));
    }
    EXPECT_EQ(values, expectedValues);
    EXPECT_EQ(keys, expectedKeys);
    // Looking up by name must agree with the lists after the deletions: a deleted key is gone, and
    // a remaining one is found at its new position, in any case.
    EXPECT_EQ(Key(read.root, "\\Keys\\k1"), nullptr);
    EXPECT_NE(Key(read.root, "\\KEYS\\K2"), nullptr);
}

// A tree far deeper than any file may hold, built in memory: compared, written and
// destroyed without recursion (which would overflow the stack long before this depth).
TEST(RegistryTree, DeepTreesNeedNoDeepStack) {
    constexpr size_t kDepth = 200000;
    const std::vector<std::string> path(kDepth, "k");
    // Each call builds a separate tree, a single chain with its one value at the bottom, so
    // comparing two of them has to go all the way down.
    auto build = [&path] {
        RegistryNode root;
        root.CreatePath(path).SetValue("V", DwordData(1));
        return root;
    };
    RegistryNode first = build();
    const RegistryNode second = build();
    EXPECT_TRUE(first == second);
    const std::string written = FormatRegistryFile(first);
    // One section for the deepest key: intermediate keys get none.
    EXPECT_LT(written.size(), 2 * (kDepth * 4 + 200));
    EXPECT_FALSE(first.HoldsKeptLines());
    // Removing the top key releases the whole chain below it at once. The result is false although
    // the key existed and is gone afterwards, so it must not be read as whether something was
    // deleted.
    EXPECT_FALSE(first.DeletePath({"k"}));
    EXPECT_TRUE(first.Subkeys().empty());
}

RegistryNode EveryKindOfValue() {
    RegistryNode root;
    // A value directly in the root needs a section for HKEY_CURRENT_USER itself.
    root.SetValue("RootValue", DwordData(7));
    RegistryNode &key = root.CreatePath({"Software", "Corvane", "Brantis Configuration"});
    key.SetValue("Zero", DwordData(0));
    key.SetValue("Largest", DwordData(0xFFFFFFFF));
    key.SetValue("Text", StringData(kRegSz, "KAF 1400"));
    key.SetValue("Empty", StringData(kRegSz, ""));
    key.SetValue("Escapes", StringData(kRegSz, "C:\\cam\\\"x\" = [y]"));
    // The last character lies outside the 16-bit range: its four UTF-8 bytes become the surrogate
    // pair D83D DCF7 in the file and must be joined again on reading.
    key.SetValue("Unicode", StringData(kRegSz, "Ger\xC3\xA4t \xF0\x9F\x93\xB7"));
    // The file is read line by line, so a line break inside a quoted string would cut the value in
    // two; the text has to come back with its CR LF intact.
    key.SetValue("Lines", StringData(kRegSz, "first\r\nsecond"));
    key.SetValue("Expand", StringData(kRegExpandSz, "%HOME%\\images"));
    key.SetValue("", StringData(kRegSz, "default value"));
    key.SetValue("@", DwordData(5)); // a value really named @, not the default
    key.SetValue("Binary", RegistryData{kRegBinary, std::string("\x00\x01\xFF", 3)});
    key.SetValue("NoBytes", RegistryData{kRegBinary, ""});
    // 300 bytes do not fit on one line, so this value passes through the writer's line
    // continuation and the reader's joining.
    key.SetValue("Long", RegistryData{kRegBinary, std::string(300, '\xA5')});
    key.SetValue("Multi", RegistryData{kRegMultiSz, std::string("a\0\0\0\0\0", 6)});
    key.SetValue("Qword", RegistryData{0xB, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)});
    key.SetValue("NoType", RegistryData{kRegNone, "\x01"});
    // A dword of two bytes cannot be written as dword: with eight digits without changing its
    // length, so type and raw bytes have to survive in another form.
    key.SetValue("ShortDword", RegistryData{kRegDword, "\x01\x02"});
    // Three bytes are not a whole number of UTF-16 units and have no terminator. Written as quoted
    // text, the value would come back with different bytes.
    key.SetValue("Unterminated", RegistryData{kRegSz, std::string("A\0B", 3)});
    // A NUL stands between A and B, so treating the data as text that ends at the first NUL would
    // lose the B.
    key.SetValue("InnerNul", RegistryData{kRegSz, std::string("A\0\0\0B\0\0\0", 8)});
    // The bytes 00 D8 are the unit D800, a high surrogate without its partner. It has no valid
    // UTF-8 form, so a detour through text would not restore it.
    key.SetValue("BadSurrogate", RegistryData{kRegSz, std::string("\x00\xD8\0\0", 4)});
    // The type number uses all 32 bits, which a reader holding it in a smaller or signed type
    // would not give back.
    key.SetValue("Huge type", RegistryData{0xFFFFFFFF, "x"});
    // Names that clash with the file's syntax.
    for (const char *name : {"a]b", "]", "[x", "q\"uote", "back\\slash", "a=b", ";semi", " pad ",
                             "Caf\xC3\xA9", "-", "hex:01"}) {
        key.SetValue(name, DwordData(1));
        if (std::string_view(name).find('\\') == std::string_view::npos) { // key separator
            // The same name is also used as a key name, so a header may contain brackets, as in a
            // key called a]b, and the reader cannot end it at the first closing bracket.
            key.SubkeyOrNew(name).SetValue(name, StringData(kRegSz, name));
        }
    }
    // This key has neither values nor subkeys, so no other section would create it; the writer has
    // to give it one of its own.
    root.CreatePath({"Software", "Empty key"});
    return root;
}

TEST(RegistryFileWriter, WrittenFileParsesBackIdentically) {
    const RegistryNode root = EveryKindOfValue();
    // The trees are compared with type numbers and raw bytes, so a value that merely reads as the
    // same text or number is not enough.
    EXPECT_EQ(ParseRegistryFile(FormatRegistryFile(root)).root, root);
}

TEST(RegistryFileWriter, WritesRegeditsUnicodeLayout) {
    RegistryNode root;
    root.CreatePath({"Software", "Corvane"}).SetValue("Address", DwordData(0x220));
    root.CreatePath({"Software", "Corvane", "KAF 1400"}).SetValue("Name", StringData(kRegSz, "x"));
    // CreatePath returns the existing key here, so Long joins Address in one section although
    // another key was created in between.
    root.CreatePath({"Software", "Corvane"})
        .SetValue("Long", RegistryData{kRegBinary, std::string(40, '\x11')});
    // The 40 bytes of Long are split into 21 and 19. The first line has 11 characters up to the
    // colon, 21 * 3 for the bytes with their commas and 1 for the backslash, 75 in all; the
    // continuation is indented by two spaces and ends without a comma.
    const std::u16string expected =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        // Software holds only a subkey: that subkey's section creates it.
        u"[HKEY_CURRENT_USER\\Software\\Corvane]\r\n"
        u"\"Address\"=dword:00000220\r\n"
        u"\"Long\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\r\n"
        u"  11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Corvane\\KAF 1400]\r\n"
        u"\"Name\"=\"x\"\r\n\r\n";
    // Compared byte for byte, so the byte order mark, the line ends and the blank line after the
    // last section count as well.
    EXPECT_EQ(FormatRegistryFile(root), Utf16LeFile(expected));
}

} // namespace
} // namespace platform
