// Reading a56's object output (a56.out) and loading it into an emulated DSP.
#pragma once

#include "dsp56k/Core.h"

#include <string>
#include <vector>

namespace dsp56k::test {

struct ObjectWord {
    Space space;
    std::uint16_t address;
    Word value;
};

// Words of <name>.out assembled at build time; symbol lines are skipped.
std::vector<ObjectWord> loadObject(const std::string &name);
// Words of an a56 object file anywhere.
std::vector<ObjectWord> readObject(const std::string &path);
// P-space words in address order from 0 (gaps zero), as a host boot would send them.
std::vector<Word> programImage(const std::vector<ObjectWord> &words);
void loadInto(Core &core, const std::vector<ObjectWord> &words);
std::string sourcePath(const std::string &name); // the .asm file

} // namespace dsp56k::test
