// The host side as the driver drives it: polled byte accesses with bounded waits.
#pragma once

#include "dsp56k/Core.h"

#include <cstdint>
#include <vector>

namespace dsp56k::test {

class HostDriver {
public:
    explicit HostDriver(Core &core) : core_(core) {}

    // Polls a host register until (value & mask) == want, running the DSP between polls.
    bool waitFor(unsigned reg, std::uint8_t mask, std::uint8_t want) {
        for (int poll = 0; poll < 2000; ++poll) {
            if ((core_.hostRead(reg) & mask) == want)
                return true;
            core_.run(core_.clock() + kPollClocks);
        }
        return false;
    }
    void writeWord(Word w) {
        core_.hostWrite(hostreg::TXH, static_cast<std::uint8_t>(w >> 16));
        core_.hostWrite(hostreg::TXM, static_cast<std::uint8_t>(w >> 8));
        core_.hostWrite(hostreg::TXL, static_cast<std::uint8_t>(w));
    }
    bool sendWord(Word w) {
        if (!waitFor(hostreg::ISR, 0x02, 0x02)) // TXDE
            return false;
        writeWord(w);
        return true;
    }
    // Card reset pulse, every word after TXDE, then HF0 at once after the last byte.
    bool boot(const std::vector<Word> &image) {
        core_.setResetLine(true);
        core_.setResetLine(false);
        for (Word w : image)
            if (!sendWord(w))
                return false;
        core_.hostWrite(hostreg::ICR, core_.hostRead(hostreg::ICR) | 0x08);
        return true;
    }
    bool hostCommand(unsigned vector) {
        if (!waitFor(hostreg::CVR, 0x80, 0x00))
            return false;
        core_.hostWrite(hostreg::CVR, static_cast<std::uint8_t>(0x80 | vector));
        return true;
    }
    bool readWord(Word &w) {
        if (!waitFor(hostreg::ISR, 0x01, 0x01)) // RXDF
            return false;
        w = (Word{core_.hostRead(hostreg::TXH)} << 16) | (Word{core_.hostRead(hostreg::TXM)} << 8);
        w |= core_.hostRead(hostreg::TXL);
        return true;
    }
    void runFor(std::uint64_t clocks) { core_.run(core_.clock() + clocks); }

    static constexpr std::uint64_t kPollClocks = 200; // 10 us at 20 MHz between host polls

private:
    Core &core_;
};

} // namespace dsp56k::test
