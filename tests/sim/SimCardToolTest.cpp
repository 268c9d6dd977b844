// brantis-sim-card, run as the user runs it: each command's effect on the state file,
// and refusals of bad input.
#include "CardState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace sim;

// Runs the card tool through the shell as a separate process and judges it by its exit code and by
// the state file it leaves. The file's path goes in through the environment, and the process id in
// its name keeps test processes running side by side apart. Each test starts with no file, and the
// tool's own output is thrown away.
class SimCardToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = std::filesystem::temp_directory_path() /
               ("brantis-sim-tool-" + std::to_string(::getpid()) + ".state");
        std::filesystem::remove(file);
    }
    void TearDown() override { std::filesystem::remove(file); }
    int Run(const std::string &arguments) {
        const std::string command = "BRANTIS_SIM_STATE='" + file.string() + "' '" +
                                    BRANTIS_SIM_CARD_TOOL + "' " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // Minus one matches no expected exit code, so a tool ended by a signal fails the
        // comparison.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path file;
};

struct ToolStep {
    const char *arguments;
    int exitCode;
    CardState after;
};

TEST_F(SimCardToolTest, CommandsChangeTheStateFileAsAPowerCycleOrJumperWould) {
    // The steps share one file and build on each other, so their order counts: the refused
    // commands must leave 0x300 standing, and a bare auto must keep it.
    const ToolStep steps[] = {
        {"status", 0, CardState{}},
        {"auto 0x300", 0, {AddressMode::Auto, 0x300, {}}},
        {"power-cycle", 0, {AddressMode::Auto, 0x300, {}}},
        {"auto 0x305", 2, {AddressMode::Auto, 0x300, {}}},
        {"auto banana", 2, {AddressMode::Auto, 0x300, {}}},
        {"frobnicate", 2, {AddressMode::Auto, 0x300, {}}},
        {"", 2, {AddressMode::Auto, 0x300, {}}},
        {"auto", 0, {AddressMode::Auto, 0x300, {}}},
        {"reset", 0, CardState{}},
        {"auto 784", 0, {AddressMode::Auto, 0x310, {}}},
    };
    for (const ToolStep &step : steps) {
        EXPECT_EQ(Run(step.arguments), step.exitCode) << step.arguments;
        EXPECT_EQ(LoadCardState(file), step.after) << step.arguments;
    }
    // An address programmed by the configuration program is taken at the power cycle.
    SaveCardState(file, CardState{AddressMode::Auto, 0x310, 0x350});
    EXPECT_EQ(Run("power-cycle"), 0);
    EXPECT_EQ(LoadCardState(file), (CardState{AddressMode::Fixed, 0x350, {}}));
}

TEST_F(SimCardToolTest, MalformedStateFileIsReportedNotOverwritten) {
    { std::ofstream(file) << "mode sideways\n"; }
    // Exit code 1 stands for an unusable state file, where 2 above stands for bad arguments.
    EXPECT_EQ(Run("auto 0x300"), 1);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "mode sideways\n");
}

} // namespace
