// Inputs the fuzz targets found, kept as regression tests.
#include "dsp56k/Bus.h"
#include "dsp56k/Core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Plain RAM in every space.
class RamBus final : public dsp56k::Bus {
public:
    dsp56k::Word read(dsp56k::Space s, std::uint16_t a, dsp56k::BusCycle &) override {
        return Memory(s)[a];
    }
    void write(dsp56k::Space s, std::uint16_t a, dsp56k::Word v, dsp56k::BusCycle &) override {
        Memory(s)[a] = v;
    }
    std::vector<dsp56k::Word> &Memory(dsp56k::Space s) {
        return s == dsp56k::Space::X ? x : s == dsp56k::Space::Y ? y : p;
    }
    std::vector<dsp56k::Word> x = std::vector<dsp56k::Word>(65536),
                              y = std::vector<dsp56k::Word>(65536),
                              p = std::vector<dsp56k::Word>(65536);
};

// Runs `body` in a child process; true when it exited with 0 within `limit`.
template <typename Body> bool FinishesWithin(std::chrono::milliseconds limit, Body body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        std::exit(0);
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// fuzz_dsp56k: "REP X:$20" followed by "REP X:$20", X:$20 holding 0 (65536 repetitions). The
// inner REP cannot be repeated; repeated 65536 times it held the emulator for 2^32
// instructions within one run() call.
TEST(Dsp56kFuzzFindings, RepeatOfARepeatEndsPromptly) {
    constexpr dsp56k::Word RepX20 = 0x060020;
    for (const auto mode :
         {dsp56k::OperatingMode::Development, dsp56k::OperatingMode::SingleChip}) {
        EXPECT_TRUE(FinishesWithin(std::chrono::seconds(20), [mode] {
            RamBus bus;
            dsp56k::Core core(bus);
            core.reset(mode);
            core.poke(dsp56k::Space::P, 0, RepX20);
            core.poke(dsp56k::Space::P, 1, RepX20);
            core.run(core.clock() + 20'000);
            // 65536 repetitions of the inner REP's own repeat at most: some 10^5 instructions.
            if (core.clock() > 10'000'000)
                std::exit(1);
        }));
    }
}

// fuzz_dsp56k: "REP #$C24" followed by "DO X:$24,..." (and likewise a repeated MOVEC to LC). The
// repeated instruction rewrote LC, which the REP counted in, so the count restarted forever.
TEST(Dsp56kFuzzFindings, RepeatedInstructionThatWritesLcCannotRestartTheCount) {
    struct Case {
        const char *text;
        std::vector<dsp56k::Word> words;
    };
    const Case cases[] = {
        {"rep #$c24 / do x:$24,$0", {0x0624AC, 0x062400, 0x000000}},
        {"rep #5 / movec #7,lc", {0x0605A0, 0x0507BF}},
    };
    for (const auto &t : cases) {
        EXPECT_TRUE(FinishesWithin(std::chrono::seconds(20), [&t] {
            RamBus bus;
            bus.x[0x24] = 3;
            dsp56k::Core core(bus);
            core.reset(dsp56k::OperatingMode::SingleChip);
            std::uint16_t at = 0;
            for (const auto w : t.words)
                core.poke(dsp56k::Space::P, at++, w);
            core.run(core.clock() + 20'000);
        })) << t.text;
    }
}

} // namespace
