// An ISA bus with no card on it.
#include "EmptyBusPorts.h"

#include <cstring>

namespace platform {

namespace {
constexpr uint8_t FloatingBus = 0xFF; // what nothing driving the bus reads as
} // namespace

uint8_t EmptyBusPorts::ReadByte(uint16_t) {
    return FloatingBus;
}

void EmptyBusPorts::WriteByte(uint16_t, uint8_t) {}

void EmptyBusPorts::ReadWords(uint16_t, void *destination, uint32_t count) {
    std::memset(destination, FloatingBus, static_cast<size_t>(count) * 2);
}

} // namespace platform
