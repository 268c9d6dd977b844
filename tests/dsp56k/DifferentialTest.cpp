// The emulator against the reference model written from our notes: for each instruction form of
// the opcode table, generated programs over random operands and register states (a fixed seed, so
// a failure replays; the fuzz target runs the same check without end).
#include "Differential.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace dsp56k::reference {
namespace {

// DSP56K_DIFFERENTIAL_PROGRAMS and DSP56K_DIFFERENTIAL_SEED make a longer or another run.
unsigned fromEnvironment(const char *name, unsigned fallback) {
    const char *v = std::getenv(name);
    return v ? static_cast<unsigned>(std::stoul(v)) : fallback;
}

TEST(Differential, EveryFormAgreesWithTheReferenceModel) {
    const unsigned programsPerForm = fromEnvironment("DSP56K_DIFFERENTIAL_PROGRAMS", 40);
    const unsigned seed = fromEnvironment("DSP56K_DIFFERENTIAL_SEED", 56001);
    Figures figures;
    for (std::size_t row = 0; row < formCount(); ++row) {
        SeededChoices choices(seed + row);
        for (unsigned i = 0; i < programsPerForm; ++i) {
            const auto difference = runProgram(choices, row, figures);
            ASSERT_FALSE(difference)
                << "program " << i << " of " << formName(row) << ": " << *difference;
        }
    }
    std::printf("%s\n", figures.summary().c_str());
    // every form of the table ran and was compared somewhere
    for (std::size_t row = 0; row < formCount(); ++row)
        EXPECT_GT(figures.stepsByForm[formName(row)], 0u) << formName(row);
    EXPECT_EQ(figures.aluOpcodesCovered(), 251u);
}

} // namespace
} // namespace dsp56k::reference
