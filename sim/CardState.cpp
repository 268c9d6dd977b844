// Pellix card state and its state file.
#include "CardState.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace sim {

// Turns the card's persistent state into text and back, and keeps it in a file. Loading reads the
// whole file and parses it line by line; saving formats the state and swaps it in by rename, so
// what FormatCardState writes must stay readable by ParseCardState. A power cycle consumes a
// programmed address: with 0x340 waiting, the address becomes 0x340, the mode Fixed and the
// waiting value empty, so a second cycle changes nothing.
void CardState::PowerCycle() {
    if (programmedAddress) {
        address = *programmedAddress;
        mode = AddressMode::Fixed;
        programmedAddress.reset();
    }
}

// The upper limit keeps a 16-port window inside 16-bit addresses: 0xFFF0 ends at 0xFFFF. 0x228
// fails on the remainder 8; zero passes.
bool IsCardBase(uint32_t address) {
    return address <= 0xFFF0 && address % 16 == 0;
}

namespace {
std::string Hex(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%03X", value);
    return text;
}

uint16_t ParseBase(const std::string &text) {
    size_t used = 0;
    unsigned long value = 0;
    try {
        // Base 0 lets the prefix choose the radix, so 0x220 and 544 give the same address.
        value = std::stoul(text, &used, 0);
    } catch (const std::exception &) {
        used = 0;
    }
    // A failed conversion leaves used at 0, which never equals the size of a non-empty field;
    // trailing characters as in 0x220z stop it short too.
    if (used != text.size() || !IsCardBase(value)) {
        throw CardStateError("not a card address: '" + text + "'");
    }
    return static_cast<uint16_t>(value);
}
} // namespace

std::string FormatCardState(const CardState &state) {
    std::string text = "mode ";
    text += state.mode == AddressMode::Auto ? "auto" : "fixed";
    text += "\naddress " + Hex(state.address) + "\n";
    if (state.programmedAddress) {
        text += "programmed " + Hex(*state.programmedAddress) + "\n";
    }
    return text;
}

CardState ParseCardState(const std::string &text) {
    // Keys without a line keep these factory defaults, so empty text parses as the factory state;
    // a repeated key takes its last value.
    CardState state;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key, value, extra;
        if (!(fields >> key)) {
            continue; // blank line
        }
        if (!(fields >> value) || (fields >> extra)) {
            throw CardStateError("malformed card state line: '" + line + "'");
        }
        if (key == "mode" && (value == "auto" || value == "fixed")) {
            state.mode = value == "auto" ? AddressMode::Auto : AddressMode::Fixed;
        } else if (key == "address") {
            state.address = ParseBase(value);
        } else if (key == "programmed") {
            state.programmedAddress = ParseBase(value);
        } else {
            throw CardStateError("malformed card state line: '" + line + "'");
        }
    }
    return state;
}

CardState LoadCardState(const std::filesystem::path &file) {
    std::ifstream in(file);
    if (!in) {
        return CardState{};
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return ParseCardState(text.str());
    } catch (const CardStateError &error) {
        throw CardStateError(file.string() + ": " + error.what());
    }
}

void SaveCardState(const std::filesystem::path &file, const CardState &state) {
    std::error_code ignored;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    // The temporary name carries the process id so two writers never share one.
    std::filesystem::path temporary = file;
    temporary += ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << FormatCardState(state);
        // Flushing here brings buffered write errors into the stream state before the old file is
        // replaced.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, ignored);
            throw CardStateError("cannot write " + temporary.string());
        }
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, file, renameError);
    if (renameError) {
        std::filesystem::remove(temporary, ignored);
        throw CardStateError("cannot replace " + file.string());
    }
}

} // namespace sim
