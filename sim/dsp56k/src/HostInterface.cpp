// Host interface transfers: TX latches -> HRX and HTX -> RX latches when both sides allow.
#include "HostInterface.h"

namespace dsp56k {

// Assigns a freshly constructed object, so the member initialisers in the header are the reset
// state. A new field gets its reset value from its initialiser there and needs nothing here.
void HostInterface::reset() {
    *this = HostInterface{};
}

void HostInterface::resetDspSide() {
    hcr_ = 0;
    hrdf_ = false;
    htde_ = true;
    // Clearing HRDF may free HRX for a word the host has already completed in the TX latches. That
    // word moves at once, so HRDF can be set again on return.
    transfer();
}

// A word moves when its source is full and its destination empty, and both flags flip together, so
// it is neither lost nor delivered twice. Each direction can hold two words, one per stage. TX
// bytes 0x12, 0x34, 0x56 become HRX 0x123456. Code that empties or fills a stage calls this
// afterwards; otherwise a waiting word would stay put.
void HostInterface::transfer() {
    if (!txde_ && !hrdf_) {
        hrx_ = (Word{tx_[0]} << 16) | (Word{tx_[1]} << 8) | tx_[2];
        hrdf_ = true;
        txde_ = true;
    }
    if (!htde_ && !rxdf_) {
        rx_[0] = static_cast<std::uint8_t>(htx_ >> 16);
        rx_[1] = static_cast<std::uint8_t>(htx_ >> 8);
        rx_[2] = static_cast<std::uint8_t>(htx_);
        rxdf_ = true;
        htde_ = true;
    }
}

std::uint8_t HostInterface::hsr() const {
    const bool dma = (icr_ & 0x60) != 0;
    return static_cast<std::uint8_t>((hrdf_ ? 0x01 : 0) | (htde_ ? 0x02 : 0) |
                                     ((cvr_ & 0x80) ? 0x04 : 0) | (icr_ & 0x18) | (dma ? 0x80 : 0));
}

Word HostInterface::readHrx() {
    // Saved first, because transfer() may refill HRX with the next pending word.
    const Word v = hrx_;
    hrdf_ = false;
    transfer();
    return v;
}

void HostInterface::writeHtx(Word v) {
    // A second write before the first word has moved on replaces it.
    htx_ = v & 0xFFFFFF;
    htde_ = false;
    transfer();
}

std::uint8_t HostInterface::hostRead(unsigned reg) {
    switch (reg & 7) {
    case 0:
        return icr_;
    case 1:
        return cvr_;
    case 2: {
        const bool trdy = txde_ && !hrdf_;
        const bool hreq = ((icr_ & 0x01) && rxdf_) || ((icr_ & 0x02) && txde_);
        const bool dma = (icr_ & 0x60) != 0;
        return static_cast<std::uint8_t>((rxdf_ ? 0x01 : 0) | (txde_ ? 0x02 : 0) |
                                         (trdy ? 0x04 : 0) | ((hcr_ & 0x18)) | (dma ? 0x40 : 0) |
                                         (hreq ? 0x80 : 0));
    }
    case 3:
        return ivr_;
    case 4:
        return 0;
    case 5:
        return rx_[0];
    case 6:
        return rx_[1];
    default: { // RXL: reading it empties the receive latches
        // Saved before transfer(), which may load the next HTX word into all three latches. The
        // high and middle bytes must therefore be read before this one.
        const std::uint8_t v = rx_[2];
        rxdf_ = false;
        transfer();
        return v;
    }
    }
}

void HostInterface::hostWrite(unsigned reg, std::uint8_t value) {
    switch (reg & 7) {
    case 0:
        if (value & 0x80) { // INIT: empty the channel(s) selected by TREQ/RREQ
            if (value & 0x01) {
                rxdf_ = false;
                htde_ = true;
            }
            if (value & 0x02) {
                txde_ = true;
                hrdf_ = false;
            }
        }
        icr_ = value & 0x7B; // INIT self-clears; bit 2 reserved
        transfer();
        break;
    case 1:
        cvr_ = value & 0x9F; // bits 6-5 reserved
        break;
    case 3:
        ivr_ = value;
        break;
    case 5:
        tx_[0] = value;
        break;
    case 6:
        tx_[1] = value;
        break;
    case 7: // TXL last: the word is pending
        tx_[2] = value;
        txde_ = false;
        transfer();
        break;
    default: // ISR and register 4 are read-only
        break;
    }
}

} // namespace dsp56k
