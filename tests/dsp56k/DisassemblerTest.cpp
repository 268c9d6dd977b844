// The disassembler's text of every a56-assembled instruction matches its source line, and
// assembled again by a56 gives the same words.
#include "A56Object.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace dsp56k::test {
namespace {

// Lower case, single blanks, no size forcing (< >), hex numbers without leading zeros.
std::string normalised(const std::string &text) {
    std::string s;
    bool blank = false;
    for (char c : text) {
        if (c == ';')
            break;
        if (c == '<' || c == '>')
            continue;
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A blank is only noted here and written before the next kept character, so blanks at
            // either end vanish: "  MOVE  X0,A ; copy" becomes "move x0,a".
            blank = !s.empty();
            continue;
        }
        if (blank)
            s += ' ';
        blank = false;
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // "$00a" -> "$a", "$000" -> "$0"
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] != '$')
            continue;
        // A zero is skipped only while another hex digit follows it, which leaves the last digit
        // of "$000" for the outer loop to copy.
        while (i + 2 < s.size() && s[i + 1] == '0' &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2])))
            ++i;
    }
    return out;
}

// Returns one entry per instruction in source order, because the test pairs these entries with the
// disassembly by index.
std::vector<std::string> sourceInstructions(const std::string &name) {
    std::ifstream in(sourcePath(name));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        const std::string n = normalised(line);
        // The test for an empty n comes first, since line[0] needs a line with text in it. An org
        // line makes no words and so has no partner in the disassembly.
        if (n.empty() || line[0] == ';' || n.starts_with("org "))
            continue;
        lines.push_back(n);
    }
    return lines;
}

// The instructions of an assembled program: address, words, disassembly.
struct Listed {
    std::size_t at;
    std::vector<Word> words;
    std::string text;
};
std::vector<Listed> disassembled(const std::vector<Word> &image) {
    std::vector<Listed> out;
    for (std::size_t at = 0; at < image.size();) {
        const Word op = image[at];
        // The last word has no follower, so 0 is passed as its extension.
        const Word ext = at + 1 < image.size() ? image[at + 1] : 0;
        // The length comes from the first word alone. One wrong length shifts the start of the
        // instructions after it, which is why the callers compare sizes before they compare
        // contents.
        const unsigned n = instructionWords(op);
        // A two-word instruction cut off by the end of the image keeps just the word that exists;
        // adding n then moves past the end and finishes the loop.
        std::vector<Word> words(image.begin() + static_cast<std::ptrdiff_t>(at),
                                image.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(at + n, image.size())));
        out.push_back({at, words, disassemble(op, ext)});
        at += n;
    }
    return out;
}

// Runs a56 on the lines (from P:$0) in a fresh folder and returns the P words it made.
std::vector<Word> assemble(const std::vector<std::string> &lines, std::string &listing) {
    // mkdtemp() writes the real name over the X characters, so the path has to be a writable
    // string and is used only after the call.
    std::string dir = (std::filesystem::temp_directory_path() / "dsp56k-roundtrip-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        throw std::runtime_error("no temporary folder");
    {
        // The inner scope closes the stream, so the source is fully written before a56 reads it.
        std::ofstream src(dir + "/roundtrip.asm");
        src << "\torg\tp:$0\n";
        for (const auto &line : lines)
            src << "\t" << line << "\n";
    }
    // The cd takes effect in the child shell only; the test's own working folder stays as it was.
    const std::string command =
        "cd '" + dir + "' && '" DSP56K_A56 "' roundtrip.asm > listing.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream l(dir + "/listing.txt");
    // The listing is read before the folder is removed, so a caller can still print what a56
    // complained about.
    listing.assign(std::istreambuf_iterator<char>(l), {});
    std::vector<Word> words;
    // When a56 fails, the result stays empty and the caller's size check reports it.
    if (status == 0)
        words = programImage(readObject(dir + "/a56.out"));
    std::filesystem::remove_all(dir);
    return words;
}

class Disassembler : public ::testing::TestWithParam<std::string> {};

TEST_P(Disassembler, ReproducesTheSourceOfEveryAssembledForm) {
    const std::vector<Word> image = programImage(loadObject(GetParam()));
    const std::vector<std::string> source = sourceInstructions(GetParam());
    const std::vector<Listed> listed = disassembled(image);
    ASSERT_EQ(listed.size(), source.size()) << "lengths disagree with a56";
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(normalised(listed[i].text), source[i])
            << "word $" << std::hex << listed[i].words[0] << " at P:$" << listed[i].at;
}

// normalised() removes < and >, so the comparison with the source cannot notice a missing size
// sign. Here the raw text goes back through a56, which may then pick a shorter or longer encoding
// and change the words.
TEST_P(Disassembler, ReassemblesToTheSameWords) {
    const std::vector<Word> image = programImage(loadObject(GetParam()));
    const std::vector<Listed> listed = disassembled(image);
    std::vector<std::string> lines;
    for (const auto &l : listed)
        lines.push_back(l.text);
    std::string listing;
    const std::vector<Word> again = assemble(lines, listing);
    // Equal sizes also keep the index l.at + k below inside the new image.
    ASSERT_EQ(again.size(), image.size()) << listing;
    for (const auto &l : listed)
        for (std::size_t k = 0; k < l.words.size(); ++k)
            EXPECT_EQ(again[l.at + k], l.words[k])
                << "\"" << l.text << "\" at P:$" << std::hex << l.at << " assembles to $"
                << again[l.at + k] << " instead of $" << l.words[k];
}

INSTANTIATE_TEST_SUITE_P(Programs, Disassembler, ::testing::Values("disasm", "disasm_modes"),
                         [](const auto &test) { return test.param; });

TEST(DisassemblerText, ShowsUnassignedWordsAsData) {
    // The sum is 0x000005, which has a mnemonic of its own, unlike the dc words below.
    EXPECT_EQ(disassemble(0x000004 + 0x000001, 0), "illegal");
    EXPECT_EQ(disassemble(0x200004, 0), "dc $200004"); // unassigned data ALU byte
    EXPECT_EQ(disassemble(0x0C1000, 0), "dc $c1000");  // JMP with non-zero bits 19-16
    EXPECT_EQ(instructionWords(0x0AF080), 2u);         // jmp $xxxx
    EXPECT_EQ(instructionWords(0x0C0040), 1u);         // jmp <$40
}

} // namespace
} // namespace dsp56k::test
