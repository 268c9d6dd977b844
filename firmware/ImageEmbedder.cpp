// Build-time tool: makes the controller program's images from the converter table.
//
//   brantis_dsp_image_embedder source <image> <output .asm>
//       the image's top file: its resolution (ADC_BITS) and length (IMAGE_WORDS) from the
//       table, then the common program;
//   brantis_dsp_image_embedder embed <a56 object> <image> <output .cpp>
//       the P-space image as constant data (3 bytes a word, most significant first), checked
//       against the table's length;
//   brantis_dsp_image_embedder index <output .cpp> <image>...
//       the lookup of the embedded images by name; the names must be the table's images.
//
// The bootstrap loads P memory only, so words for X or Y memory, or words placed twice at
// the same address, are build errors. Gaps between P words become 0 (NOP).
#include "ConverterOptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using brantis::ConverterOption;

[[noreturn]] void fail(const std::string &message) {
    std::cerr << "brantis_dsp_image_embedder: " << message << '\n';
    std::exit(1);
}

// The table's row for an image name ("C"), or a build error.
const ConverterOption &imageOption(const std::string &name) {
    const ConverterOption *option = name.size() == 1 ? brantis::FindImageOption(name[0]) : nullptr;
    if (option == nullptr)
        fail("the converter table has no program image \"" + name + "\"");
    return *option;
}

void writeFile(const std::string &path, const std::string &text) {
    std::ofstream file(path);
    file << text;
    if (!file)
        fail("cannot write " + path);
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

void writeSource(const std::string &name, const std::string &outputPath) {
    const ConverterOption &option = imageOption(name);
    std::ostringstream out;
    out << "; Controller program for the " << option.SpeedKHz << " kHz converter, "
        << option.ProgramBits << " bits (image DSPProgram" << name
        << "). Generated at build time\n; from the converter table "
           "(driver/shared/ConverterOptions.h); do not edit.\n"
        << "ADC_BITS\tequ\t" << option.ProgramBits
        << "\t; converter resolution this image runs at\n"
        << "IMAGE_WORDS\tequ\t" << option.ProgramWords << "\t; length of the loaded image, words\n"
        << "\tinclude\t'Controller.asm'\n";
    writeFile(outputPath, out.str());
}

void writeImage(const std::string &objectPath, const std::string &name,
                const std::string &outputPath) {
    const unsigned expectedWords = imageOption(name).ProgramWords;
    const auto words = readProgramWords(objectPath);
    if (words.empty())
        fail(objectPath + " holds no P words");
    const unsigned wordCount = words.rbegin()->first + 1;
    if (wordCount != expectedWords)
        fail("DSPProgram" + name + " is " + std::to_string(wordCount) +
             " words long, the converter table says " + std::to_string(expectedWords));

    std::ostringstream out;
    out << "// Generated at build time from " << objectPath << "; do not edit.\n"
        << "#include \"DSPProgramImages.h\"\n\nnamespace brantis::firmware {\n\n"
        << "extern const uint8_t Program" << name << "[];\n"
        << "const uint8_t Program" << name << "[] = {";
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
    out << "\n};\n\n} // namespace brantis::firmware\n";
    writeFile(outputPath, out.str());
}

void writeIndex(const std::string &outputPath, const std::set<std::string> &names) {
    std::set<std::string> tableNames;
    for (const ConverterOption &option : brantis::ConverterOptions)
        tableNames.insert(std::string(1, option.ProgramImage));
    if (names != tableNames)
        fail("the build embeds other program images than the converter table names");

    std::ostringstream out;
    out << "// Generated at build time: the embedded controller program images by name; do not "
           "edit.\n#include \"DSPProgramImages.h\"\n\nnamespace brantis::firmware {\n\n";
    for (const std::string &name : names)
        out << "extern const uint8_t Program" << name << "[];\n";
    out << "\nnamespace {\nstruct NamedImage {\n    char Name;\n    ProgramImage Image;\n};\n"
        << "const NamedImage Images[] = {\n";
    for (const std::string &name : names)
        out << "    {'" << name << "', {Program" << name << ", "
            << imageOption(name).ProgramWords * 3u << "}},\n";
    out << "};\n} // namespace\n\n"
        << "const ProgramImage *EmbeddedProgram(char name) {\n"
        << "    for (const NamedImage &image : Images)\n"
        << "        if (image.Name == name)\n"
        << "            return &image.Image;\n"
        << "    return nullptr;\n}\n\n} // namespace brantis::firmware\n";
    writeFile(outputPath, out.str());
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "source" && argc == 4) {
        writeSource(argv[2], argv[3]);
    } else if (mode == "embed" && argc == 5) {
        writeImage(argv[2], argv[3], argv[4]);
    } else if (mode == "index" && argc >= 4) {
        writeIndex(argv[2], std::set<std::string>(argv + 3, argv + argc));
    } else {
        fail("usage: brantis_dsp_image_embedder source <image> <output .asm> | "
             "embed <a56 object> <image> <output .cpp> | index <output .cpp> <image>...");
    }
    return 0;
}
