// brantis-sim-card: looks at and sets the simulated Pellix card, the way a user moves the
// real card's jumper and switches the PC off and on.
#include "CardState.h"
#include "SimSettings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *const Usage =
    "usage: brantis-sim-card COMMAND\n"
    "  status            show the card's addressing\n"
    "  auto [BASE]       put the card into auto-address mode at BASE (default: its address)\n"
    "  power-cycle       cycle the PC's power: a programmed address takes effect\n"
    "  reset             back to the factory state: fixed address 0x220\n"
    "The card's state file is BRANTIS_SIM_STATE, else beside the registry store.\n";

// Called after the state is loaded or saved, so it shows what the file holds; the last line
// appears only while a programmed address is waiting.
void PrintState(const std::filesystem::path &file, const sim::CardState &state) {
    std::printf("state file: %s\n", file.string().c_str());
    std::printf("mode:       %s\n",
                state.mode == sim::AddressMode::Auto ? "auto-address" : "fixed");
    std::printf("address:    0x%03X\n", state.address);
    if (state.programmedAddress) {
        std::printf("programmed: 0x%03X (after the next power cycle)\n", *state.programmedAddress);
    }
}

// Base 0 lets strtoul take hexadecimal, decimal or octal by prefix: "0x220" gives 544, while "220"
// is decimal. The output is written only on success, so the caller's default survives a refusal.
bool ParseBase(const std::string &text, uint16_t &base) {
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // strtoul accepts a minus sign and wraps the value round, hence the test for '-'. Empty text
    // would leave end on the terminating null and pass as 0, so it is caught first.
    if (text.empty() || *end != '\0' || text[0] == '-' || !sim::IsCardBase(value)) {
        return false;
    }
    base = static_cast<uint16_t>(value);
    return true;
}

} // namespace

// Exit status is 0 on success, 1 when the state file cannot be handled and 2 for a wrong command
// line. Commands that change the state fall through to one shared save and print; "status" returns
// before it and writes nothing.
int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args.size() > 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    std::vector<std::string> ignored;
    const std::filesystem::path file = sim::ReadSimSettings(ignored).stateFile;
    try {
        sim::CardState state = sim::LoadCardState(file);
        const std::string &command = args[0];
        if (command == "status" && args.size() == 1) {
            PrintState(file, state);
            return 0;
        }
        if (command == "auto") {
            // Starts from the present address, so "auto" without BASE changes the mode alone.
            uint16_t base = state.address;
            if (args.size() == 2 && !ParseBase(args[1], base)) {
                std::fprintf(stderr,
                             "brantis-sim-card: '%s' is not a card base (a multiple of "
                             "0x10 up to 0xFFF0)\n",
                             args[1].c_str());
                return 2;
            }
            state.mode = sim::AddressMode::Auto;
            state.address = base;
        } else if (command == "power-cycle" && args.size() == 1) {
            state.PowerCycle();
        } else if (command == "reset" && args.size() == 1) {
            // Replaces the whole state with the struct's own defaults, a pending programmed
            // address included.
            state = sim::CardState{};
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
        // Saved before printing: if saving throws, no new state is shown that was not stored.
        sim::SaveCardState(file, state);
        PrintState(file, state);
        return 0;
    } catch (const sim::CardStateError &error) {
        std::fprintf(stderr, "brantis-sim-card: %s\n", error.what());
        return 1;
    }
}
