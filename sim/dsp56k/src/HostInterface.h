// The DSP56001 host interface: both register sides and the double-buffered transfers.
#pragma once

#include "dsp56k/Bus.h"

#include <cstdint>

namespace dsp56k {

class HostInterface {
public:
    void reset();        // hardware reset: both sides
    void resetDspSide(); // RESET instruction: HCR and HSR only

    // host side, register 0..7
    std::uint8_t hostRead(unsigned reg);
    void hostWrite(unsigned reg, std::uint8_t value);

    // DSP side
    std::uint8_t hcr() const { return hcr_; }
    void setHcr(Word v) { hcr_ = static_cast<std::uint8_t>(v & 0x1F); } // bits 5-7 reserved
    std::uint8_t hsr() const;
    Word readHrx(); // clears HRDF
    Word peekHrx() const { return hrx_; }
    void writeHtx(Word v); // clears HTDE

    // interrupt requests (before enable by IPR and the SR mask)
    bool receiveRequest() const { return hrdf_ && (hcr_ & 0x01); }
    bool transmitRequest() const { return htde_ && (hcr_ & 0x02); }
    bool commandRequest() const { return (cvr_ & 0x80) && (hcr_ & 0x04); }
    unsigned commandVector() const { return cvr_ & 0x1F; }
    void acceptCommand() { cvr_ &= 0x7F; }
    bool hf0() const { return icr_ & 0x08; }
    bool receiveFull() const { return hrdf_; }

private:
    void transfer(); // moves words wherever both sides of a buffer allow it

    // host side
    std::uint8_t icr_ = 0x00; // interrupt control
    std::uint8_t cvr_ = 0x12; // command vector (HC = bit 7)
    std::uint8_t ivr_ = 0x0F; // interrupt vector
    std::uint8_t tx_[3] = {}; // TXH, TXM, TXL latches
    std::uint8_t rx_[3] = {}; // RXH, RXM, RXL
    bool txde_ = true;        // transmit data empty (host may write)
    bool rxdf_ = false;       // receive data full (host may read)
    // DSP side
    std::uint8_t hcr_ = 0; // host control
    Word hrx_ = 0;         // host receive data
    Word htx_ = 0;         // host transmit data
    bool hrdf_ = false;    // host receive data full
    bool htde_ = true;     // host transmit data empty
};

} // namespace dsp56k
