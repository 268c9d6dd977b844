// Reading a56's object output (a56.out) and loading it into an emulated DSP.
#include "A56Object.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dsp56k::test {

// Turns a56 object text into words tagged with space and address, then either pokes them into a
// Core or flattens the P words into a boot image. loadObject only builds a path; readObject does
// the parsing, and its result feeds both programImage and loadInto.
std::string sourcePath(const std::string &name) {
    return std::string(DSP56K_SOURCE_DIR) + "/" + name + ".asm";
}

std::vector<ObjectWord> loadObject(const std::string &name) {
    return readObject(std::string(DSP56K_PROGRAM_DIR) + "/" + name + ".out");
}

std::vector<ObjectWord> readObject(const std::string &path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("no object file " + path);
    std::vector<ObjectWord> words;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, address, value;
        // Short lines and longer record names are skipped, not treated as errors.
        if (!(fields >> kind >> address >> value) || kind.size() != 1)
            continue;
        Space space;
        switch (kind[0]) {
        case 'P':
            space = Space::P;
            break;
        case 'X':
            space = Space::X;
            break;
        case 'Y':
            space = Space::Y;
            break;
        default: // I/F symbol lines, L records
            continue;
        }
        // Both fields are hexadecimal; std::stoul throws if one has no leading hex digits.
        words.push_back({space, static_cast<std::uint16_t>(std::stoul(address, nullptr, 16)),
                         static_cast<Word>(std::stoul(value, nullptr, 16))});
    }
    return words;
}

std::vector<Word> programImage(const std::vector<ObjectWord> &words) {
    std::vector<Word> image;
    for (const auto &w : words) {
        if (w.space != Space::P)
            continue;
        // A first word at address 0x10 grows the image to 17 entries, 16 of them zero. If an
        // address repeats, the later word wins.
        if (image.size() <= w.address)
            image.resize(w.address + 1u, 0);
        image[w.address] = w.value;
    }
    return image;
}

void loadInto(Core &core, const std::vector<ObjectWord> &words) {
    for (const auto &w : words)
        core.poke(w.space, w.address, w.value);
}

} // namespace dsp56k::test
