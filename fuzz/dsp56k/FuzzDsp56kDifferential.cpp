// Fuzz target: the emulator against the reference model written from our notes. The input picks
// the instruction form, the program, the operands and the register state; any difference aborts.
#include "Differential.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace dsp56k::reference;
    if (size < 1)
        return 0;
    ByteChoices choices(data + 1, size - 1);
    static Figures figures;
    const std::size_t row = data[0] % formCount();
    if (const auto difference = runProgram(choices, row, figures)) {
        std::fprintf(stderr, "emulator and reference model differ: %s\n", difference->c_str());
        std::abort();
    }
    return 0;
}
