// An ISA bus with no card on it: every read gives 0xFF, writes go nowhere. The default port
// layer of a program that chose none (tests, tools that never touch the card) and the
// simulator's "no card" fault.
#pragma once

#include "PortIO.h"

namespace platform {

class EmptyBusPorts final : public PortIO {
public:
    uint8_t ReadByte(uint16_t port) override;
    void WriteByte(uint16_t port, uint8_t value) override;
    void ReadWords(uint16_t port, void *destination, uint32_t count) override;
};

} // namespace platform
