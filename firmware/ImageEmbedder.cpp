// Build-time tool: turns one a56 object file into a C++ source holding the P-space image
// as constant data (3 bytes a word, most significant first), checking its word count.
//
//   brantis_dsp_image_embedder <a56 object> <array name> <expected words> <output .cpp>
//
// The bootstrap loads P memory only, so words for X or Y memory, or words placed twice at
// the same address, are build errors. Gaps between P words become 0 (NOP).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr unsigned MaxProgramWords = 512; // the DSP's internal program RAM

[[noreturn]] void fail(const std::string &message) {
    std::cerr << "brantis_dsp_image_embedder: " << message << '\n';
    std::exit(1);
}

std::map<unsigned, uint32_t> readProgramWords(const std::string &path) {
    std::ifstream in(path);
    if (!in)
        fail("cannot read " + path);
    std::map<unsigned, uint32_t> words;
    std::string line;
    unsigned lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == 'I' || line[0] == 'F')
            continue; // symbol table
        std::istringstream fields(line);
        std::string space, address, value;
        fields >> space >> address >> value;
        const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
        if (space != "P")
            fail(where + "word outside P memory (\"" + line + "\"): the bootstrap loads P only");
        if (address.size() != 4 || value.size() != 6)
            fail(where + "malformed record \"" + line + "\"");
        const unsigned a = static_cast<unsigned>(std::stoul(address, nullptr, 16));
        const uint32_t v = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        if (!words.emplace(a, v).second)
            fail(where + "P:" + address +
                 " is written twice (code runs into the image's last word?)");
    }
    return words;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5)
        fail("usage: brantis_dsp_image_embedder <a56 object> <array name> <expected words> <output "
             ".cpp>");
    const std::string objectPath = argv[1], name = argv[2], outputPath = argv[4];
    const unsigned expectedWords = static_cast<unsigned>(std::stoul(argv[3]));

    const auto words = readProgramWords(objectPath);
    if (words.empty())
        fail(objectPath + " holds no P words");
    const unsigned wordCount = words.rbegin()->first + 1;
    if (wordCount != expectedWords || wordCount > MaxProgramWords)
        fail(name + " is " + std::to_string(wordCount) + " words long, the driver expects " +
             std::to_string(expectedWords));

    std::ostringstream out;
    out << "// Generated at build time from " << objectPath << "; do not edit.\n"
        << "#include \"DSPProgramImages.h\"\n\nnamespace brantis::firmware {\n\n"
        << "const uint8_t " << name << "[] = {";
    char byteText[8];
    for (unsigned address = 0; address < wordCount; ++address) {
        const auto found = words.find(address);
        const uint32_t word = found == words.end() ? 0 : found->second;
        out << (address % 4 == 0 ? "\n   " : "");
        for (int shift = 16; shift >= 0; shift -= 8) {
            std::snprintf(byteText, sizeof byteText, " 0x%02X,", (word >> shift) & 0xFF);
            out << byteText;
        }
    }
    out << "\n};\nconst size_t " << name << "Size = sizeof(" << name << "); // " << wordCount
        << " words\n\n} // namespace brantis::firmware\n";

    std::ofstream file(outputPath);
    file << out.str();
    if (!file)
        fail("cannot write " + outputPath);
    return 0;
}
