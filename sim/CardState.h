// What the Pellix card keeps across processes: its addressing mode, its address and an
// address programmed for the next power cycle; stored in a small text file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace sim {

enum class AddressMode { Fixed, Auto };

struct CardState {
    static constexpr uint16_t FactoryAddress = 0x220;

    AddressMode mode = AddressMode::Fixed;
    uint16_t address = FactoryAddress;         // the window's base in either mode
    std::optional<uint16_t> programmedAddress; // taken at the next power cycle

    // The card as it comes up after the power of the PC has been cycled.
    void PowerCycle();
    bool operator==(const CardState &) const = default;
};

class CardStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text form, one "key value" pair a line: "mode fixed|auto", "address 0x220",
// "programmed 0x340" (only when an address waits for the power cycle).
std::string FormatCardState(const CardState &state);
CardState ParseCardState(const std::string &text); // CardStateError on a malformed file

// A missing file is the factory state; a malformed one raises CardStateError.
CardState LoadCardState(const std::filesystem::path &file);
// Written to a temporary file beside the target and renamed over it, so a reader in
// another process sees the old state or the new one, never a part. CardStateError.
void SaveCardState(const std::filesystem::path &file, const CardState &state);

// A window base is a multiple of 16 inside the ISA I/O range the card decodes.
bool IsCardBase(uint32_t address);

} // namespace sim
