// The disassembler's text of every a56-assembled instruction matches its source line.
#include "A56Object.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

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
        while (i + 2 < s.size() && s[i + 1] == '0' &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2])))
            ++i;
    }
    return out;
}

std::vector<std::string> sourceInstructions(const std::string &name) {
    std::ifstream in(sourcePath(name));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        const std::string n = normalised(line);
        if (n.empty() || line[0] == ';' || n.starts_with("org "))
            continue;
        lines.push_back(n);
    }
    return lines;
}

TEST(Disassembler, ReproducesTheSourceOfEveryAssembledForm) {
    const std::vector<Word> image = programImage(loadObject("disasm"));
    const std::vector<std::string> source = sourceInstructions("disasm");
    std::size_t at = 0;
    for (const std::string &expected : source) {
        ASSERT_LT(at, image.size()) << "object ends before " << expected;
        const Word op = image[at];
        const Word ext = at + 1 < image.size() ? image[at + 1] : 0;
        EXPECT_EQ(normalised(disassemble(op, ext)), expected)
            << "word $" << std::hex << op << " at P:$" << at;
        at += instructionWords(op);
    }
    EXPECT_EQ(at, image.size()) << "words left over: lengths disagree with a56";
}

TEST(Disassembler, ShowsUnassignedWordsAsData) {
    EXPECT_EQ(disassemble(0x000004 + 0x000001, 0), "illegal");
    EXPECT_EQ(disassemble(0x200004, 0), "dc $200004"); // unassigned data ALU byte
    EXPECT_EQ(disassemble(0x0C1000, 0), "dc $c1000");  // JMP with non-zero bits 19-16
    EXPECT_EQ(instructionWords(0x0AF080), 2u);         // jmp $xxxx
    EXPECT_EQ(instructionWords(0x0C0040), 1u);         // jmp <$40
}

} // namespace
} // namespace dsp56k::test
