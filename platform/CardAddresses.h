// The Pellix card's port window and the twelve base addresses it can be fixed at: shared by
// the configuration program, which offers them, and the driver, which accepts no other.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {

// The twelve base addresses that the Pellix card can be fixed at, in the order offered.
inline constexpr std::array<int32_t, 12> ValidCardAddresses = {
    0x220, 0x230, 0x240, 0x250, 0x260, 0x280, 0x290, 0x2A0, 0x320, 0x330, 0x340, 0x350,
};
inline constexpr int32_t DefaultCardAddress = 0x220;

// The card occupies this many consecutive I/O ports from its base.
inline constexpr uint16_t CardWindowPorts = 16;

inline constexpr bool IsValidCardAddress(int32_t address) {
    return std::find(ValidCardAddresses.begin(), ValidCardAddresses.end(), address) !=
           ValidCardAddresses.end();
}

} // namespace platform
