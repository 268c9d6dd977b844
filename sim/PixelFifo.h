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
    static_assert((Capacity & (Capacity - 1)) == 0, "the ring's index wraps by a mask");

    // A word from the cable. When the FIFO is full the word is lost and the overflow
    // latch is set; it stays set until the next Reset(). True when the push changed what
    // the flags show (the first word, the half-full mark, full); a lost word changes nothing,
    // the full flag showing already.
    bool Push(uint16_t word) {
        if (count_ == Capacity) {
            overflowed_ = true;
            return false;
        }
        words_[(head_ + count_) & (Capacity - 1)] = word;
        ++count_;
        return count_ == 1 || count_ == HalfFull || count_ == Capacity;
    }
    // `count` words as that many Push()es take them; true when the flags changed on the way.
    bool Push(const uint16_t *words, std::size_t count);
    // Pushes until the one that changes the flags (1 when the next does); 0 when full, the
    // words being lost from then on.
    std::size_t PushesToNextFlag() const {
        return count_ == Capacity  ? 0
               : count_ < 1        ? 1 - count_
               : count_ < HalfFull ? HalfFull - count_
                                   : Capacity - count_;
    }
    // The next word; an empty FIFO gives the last word again (the chip's output latch).
    uint16_t Pop();
    // `count` words as that many Pop()s give them, stored at `destination` (2 bytes a word,
    // host order, need not be aligned): the waiting ones copied in at most two blocks.
    void Pop(void *destination, std::size_t count);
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
