// The Pellix ISA card.
#include "PellixCard.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace sim {

// Answers the PC's port accesses in one of two ways, chosen by the mode in state_. In auto-address
// mode reads give a fixed signature and writes feed the address sequence; otherwise the offset
// selects a register, the FIFO or the DSP's host port. The control register links the two sides:
// it decides whether pushed pixels enter fifo_ and whether the cable holds the DSP in reset. The
// cable is called from this constructor on, so it must be able to take SetDspReset() by then.
PellixCard::PellixCard(CardCable &cable, CardState state,
                       std::function<void(const CardState &)> stateChanged)
    : cable_(cable), state_(state), stateChanged_(std::move(stateChanged)) {
    cable_.SetDspReset(true);
}

uint8_t PellixCard::Read(uint16_t port) {
    // The mask folds any port into 0..15, so callers have to ask Decodes() first. With base 0x300,
    // port 0x309 gives offset 9, host register 1.
    const uint16_t offset = static_cast<uint16_t>(port - state_.address) & 0x0F;
    if (state_.mode == AddressMode::Auto) {
        return ReadAutoAddress(offset);
    }
    if (offset >= card::HostPort) {
        return cable_.HostRead(offset - card::HostPort);
    }
    switch (offset) {
    case card::FifoData:
        // A byte read pops a whole 16-bit word too and returns its low byte.
        return static_cast<uint8_t>(ReadFifoWord());
    case card::FifoStatus:
        return FifoStatus();
    case card::Control:
        return control_;
    default:
        return 0; // write-only and unused offsets
    }
}

void PellixCard::Write(uint16_t port, uint8_t value) {
    const uint16_t offset = static_cast<uint16_t>(port - state_.address) & 0x0F;
    if (state_.mode == AddressMode::Auto) {
        WriteAutoAddress(offset, value);
        return;
    }
    if (offset >= card::HostPort) {
        cable_.HostWrite(offset - card::HostPort, value);
        return;
    }
    switch (offset) {
    case card::Control:
        WriteControl(value);
        break;
    case card::Gate:
        gate_ = value;
        break;
    case card::Adc:
        adc_ = value;
        break;
    default:
        break; // read-only and unused offsets
    }
}

uint16_t PellixCard::ReadFifoWord() {
    if (state_.mode == AddressMode::Auto) {
        return card::SignatureEven | card::SignatureEven << 8;
    }
    return fifo_.Pop();
}

void PellixCard::ReadFifoWords(void *destination, uint32_t count) {
    if (state_.mode == AddressMode::Auto) {
        auto *out = static_cast<uint8_t *>(destination);
        for (uint32_t word = 0; word < count; ++word) {
            const uint16_t value = ReadFifoWord();
            std::memcpy(out + 2 * size_t{word}, &value, sizeof value);
        }
        return;
    }
    fifo_.Pop(destination, count);
}

// An empty FIFO shows 0xA0, one with 2048 words 0xC0. After a lost word StatusNotFull stays clear
// even when the FIFO is drained, until a reset clears the latch.
uint8_t PellixCard::FifoStatus() const {
    uint8_t status = 0;
    if (!fifo_.Full() && !fifo_.Overflowed()) {
        status |= card::StatusNotFull;
    }
    if (!fifo_.Empty()) {
        status |= card::StatusNotEmpty;
    }
    if (!fifo_.AtLeastHalfFull()) {
        status |= card::StatusBelowHalf;
    }
    return status;
}

bool PellixCard::GateOpen() const {
    return (control_ & card::ControlGate) && (gate_ & card::GateEnable);
}

void PellixCard::PowerCycle() {
    state_.PowerCycle();
    // Set directly, not through WriteControl(), hence the explicit FIFO and DSP resets below.
    control_ = 0;
    gate_ = 0;
    adc_ = 0;
    programming_ = false;
    addressBits_.clear();
    fifo_.Reset();
    cable_.SetDspReset(true);
    StoreState();
}

// A half-entered address sequence is dropped, as the base or mode may have changed under it. The
// registers and the FIFO are kept, and the change is not reported back through stateChanged_.
void PellixCard::AdoptState(const CardState &state) {
    state_ = state;
    programming_ = false;
}

void PellixCard::WriteControl(uint8_t value) {
    const uint8_t before = control_;
    control_ = value;
    // This acts on the level: each write with the bit low empties the FIFO and restarts the count
    // that pixelLimit_ is compared with.
    if (!(value & card::ControlFifoRun)) {
        fifo_.Reset();
        pixelsSinceReset_ = 0;
    }
    // This acts on the change only, so rewriting the register does not boot a running DSP again:
    // 0x01 to 0x05 releases it, 0x05 to 0x0D makes no call.
    if ((before ^ value) & card::ControlDspRun) {
        cable_.SetDspReset(!(value & card::ControlDspRun));
    }
}

uint8_t PellixCard::ReadAutoAddress(uint16_t offset) const {
    return offset % 2 == 0 ? card::SignatureEven : card::SignatureOdd;
}

// The address sequence: ProgramBegin to the control register, the five address bits
// 4..8 least significant first to the address data port, the trailer 1, 0, 0, and
// ProgramEnd to the control register: eight bit writes. A ninth write of 0 is taken too,
// since a host that pads the trailer must not leave the card unprogrammed. Anything
// else leaves the card as it was.
void PellixCard::WriteAutoAddress(uint16_t offset, uint8_t value) {
    static constexpr uint8_t Trailer[] = {1, 0, 0};
    if (offset == card::Control) {
        if (value == card::ProgramBegin) {
            programming_ = true;
            addressBits_.clear();
        } else if (value == card::ProgramEnd && programming_) {
            programming_ = false;
            const bool padded = addressBits_.size() == 9 && addressBits_[8] == 0;
            // The size test comes first because the trailer comparison reads elements 5 to 7,
            // which a shorter sequence does not have.
            const bool complete =
                (addressBits_.size() == 8 || padded) &&
                std::equal(std::begin(Trailer), std::end(Trailer), addressBits_.begin() + 5);
            if (complete) {
                uint16_t code = 0;
                for (int bit = 0; bit < 5; ++bit) {
                    code |= static_cast<uint16_t>(addressBits_[bit] << bit);
                }
                // Bits 0, 0, 0, 0, 1 give code 16 and so 0x200 | 0x100 = 0x300; the range is 0x200
                // to 0x3F0 in steps of 0x10. The address and mode in use are not touched here.
                state_.programmedAddress = static_cast<uint16_t>(0x200 | code << 4);
                StoreState();
            }
        } else {
            programming_ = false;
        }
    } else if (offset == card::AddressData && programming_) {
        if (value > 1 || addressBits_.size() == 9) {
            programming_ = false; // not a bit, or too many: the sequence is void
        } else {
            addressBits_.push_back(value);
        }
    }
}

void PellixCard::StoreState() {
    // The callback is empty by default, and calling an empty std::function throws.
    if (stateChanged_) {
        stateChanged_(state_);
    }
}

} // namespace sim
