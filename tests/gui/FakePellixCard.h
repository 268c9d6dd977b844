// A Pellix card for the address page's tests: answers with the auto-address signature at one
// base (or nowhere), records every port write and counts the reads; its ports may be out of
// the process's reach.
#pragma once

#include "PortIO.h"

#include <cstdint>
#include <utility>
#include <vector>

class FakePellixCard : public platform::PortIO {
public:
    uint16_t AutoAddressBase = 0; // 0: no card in auto-address mode
    bool Refused = false;         // the system refuses the process the card's ports
    std::vector<std::pair<uint16_t, uint8_t>> Writes;
    int Reads = 0;

    bool OpenCardWindow(uint16_t) override { return !Refused; }

    uint8_t ReadByte(uint16_t port) override {
        ++Reads;
        if (AutoAddressBase != 0 && port >= AutoAddressBase && port < AutoAddressBase + 16)
            return (port & 1) ? 0xA5 : 0x5A;
        return 0xFF; // an empty ISA bus
    }
    void WriteByte(uint16_t port, uint8_t value) override { Writes.emplace_back(port, value); }
    void ReadWords(uint16_t, void *destination, uint32_t count) override {
        auto *bytes = static_cast<uint8_t *>(destination);
        for (uint32_t i = 0; i < 2 * count; ++i)
            bytes[i] = 0xFF;
    }
};
