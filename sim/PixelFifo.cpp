// The Pellix card's pixel FIFO.
#include "PixelFifo.h"

#include <algorithm>
#include <cstring>

namespace sim {

// Keeps the waiting words in a ring described by head_ and count_; the write position is derived
// from both and wrapped by a mask. The block forms of Push and Pop must leave the same state as
// word-by-word calls. lastOut_ outlives Reset(), so an emptied FIFO still repeats the last popped
// word.
uint16_t PixelFifo::Pop() {
    if (count_ == 0) {
        return lastOut_;
    }
    lastOut_ = words_[head_];
    head_ = (head_ + 1) & (Capacity - 1);
    --count_;
    return lastOut_;
}

bool PixelFifo::Push(const uint16_t *words, std::size_t count) {
    const std::size_t before = count_;
    const std::size_t taken = std::min(count, Capacity - count_);
    overflowed_ = overflowed_ || taken < count;
    const std::size_t tail = (head_ + count_) & (Capacity - 1);
    // With the tail at 4050, a block of 100 puts 46 words here and 54 at index 0.
    const std::size_t first = std::min(taken, Capacity - tail); // up to the ring's end
    std::memcpy(&words_[tail], words, first * sizeof(uint16_t));
    std::memcpy(&words_[0], words + first, (taken - first) * sizeof(uint16_t));
    count_ += taken;
    const auto crossed = [&](std::size_t mark) { return before < mark && count_ >= mark; };
    return crossed(1) || crossed(HalfFull) || crossed(Capacity);
}

void PixelFifo::Pop(void *destination, std::size_t count) {
    auto *out = static_cast<uint8_t *>(destination);
    const std::size_t waiting = std::min(count, count_);
    const std::size_t first = std::min(waiting, Capacity - head_); // up to the ring's end
    std::memcpy(out, &words_[head_], first * sizeof(uint16_t));
    std::memcpy(out + first * sizeof(uint16_t), &words_[0], (waiting - first) * sizeof(uint16_t));
    if (waiting > 0) {
        head_ = (head_ + waiting) & (Capacity - 1);
        count_ -= waiting;
        // The popped word is still in its slot; with head_ at 0 the mask turns -1 into 4095.
        lastOut_ = words_[(head_ - 1) & (Capacity - 1)];
    }
    for (std::size_t word = waiting; word < count; ++word) {
        std::memcpy(out + word * sizeof(uint16_t), &lastOut_, sizeof(uint16_t));
    }
}

void PixelFifo::Reset() {
    head_ = 0;
    count_ = 0;
    overflowed_ = false;
}

} // namespace sim
