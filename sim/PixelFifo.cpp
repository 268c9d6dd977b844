// The Pellix card's pixel FIFO.
#include "PixelFifo.h"

namespace sim {

void PixelFifo::Push(uint16_t word) {
    if (count_ == Capacity) {
        overflowed_ = true;
        return;
    }
    words_[(head_ + count_) % Capacity] = word;
    ++count_;
}

uint16_t PixelFifo::Pop() {
    if (count_ == 0) {
        return lastOut_;
    }
    lastOut_ = words_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return lastOut_;
}

void PixelFifo::Reset() {
    head_ = 0;
    count_ = 0;
    overflowed_ = false;
}

} // namespace sim
