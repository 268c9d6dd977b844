// The Pellix card's pixel FIFO: 4096 16-bit words between the unit's cable and the PC,
// with the flags the card shows in its status register.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

class PixelFifo {
public:
    static constexpr std::size_t Capacity = 4096; // words
    static constexpr std::size_t HalfFull = 2048; // words waiting from which the flag shows

    // A word from the cable. When the FIFO is full the word is lost and the overflow
    // latch is set; it stays set until the next Reset().
    void Push(uint16_t word);
    // The next word; an empty FIFO gives the last word again (the chip's output latch).
    uint16_t Pop();
    void Reset(); // empties the FIFO and clears the overflow latch

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == Capacity; }
    bool AtLeastHalfFull() const { return count_ >= HalfFull; }
    bool Overflowed() const { return overflowed_; }

private:
    std::array<uint16_t, Capacity> words_{};
    std::size_t head_ = 0; // index of the oldest word
    std::size_t count_ = 0;
    bool overflowed_ = false;
    uint16_t lastOut_ = 0;
};

} // namespace sim
