// Test helper: the PC's side of the simulated unit.
#include "UnitHost.h"

namespace simtest {

namespace {
// Works the unit through byte and word accesses at fixed offsets from one base port. Boot comes
// first, since SendWord and ReadPixels depend on the program it loads. Words go out as three bytes
// after a status wait; pixels come back by polling the FIFO status. The waits count polls, not
// time, so a stalled DSP ends in an exception or a short result.
constexpr uint16_t Control = 3, Icr = 8, Isr = 10, Txh = 13, Txm = 14, Txl = 15;
constexpr uint8_t IsrTxde = 0x02, IsrTrdy = 0x04, IsrHf2 = 0x08;
constexpr size_t MaxStatusPolls = 1'000'000;
} // namespace

void UnitHost::WaitForHostStatus(uint8_t mask) {
    for (size_t poll = 0; poll < MaxStatusPolls; ++poll) {
        // Every bit of the mask must be set, not just one.
        if ((ports_.ReadByte(base_ + Isr) & mask) == mask) {
            return;
        }
    }
    throw std::runtime_error("the DSP does not take words from the host port");
}

void UnitHost::Boot(const uint8_t *image, size_t bytes) {
    const uint8_t control = ports_.ReadByte(base_ + Control);
    ports_.WriteByte(base_ + Control, control & ~0x04);
    ports_.WriteByte(base_ + Control, control | 0x04 | 0x01);
    // Sends whole three-byte words: with 7 bytes, the loop runs for 0 and 3 and sends 6.
    for (size_t i = 0; i + 2 < bytes; i += 3) {
        WaitForHostStatus(IsrTxde);
        ports_.WriteByte(base_ + Txh, image[i]);
        ports_.WriteByte(base_ + Txm, image[i + 1]);
        ports_.WriteByte(base_ + Txl, image[i + 2]);
    }
    WaitForHostStatus(IsrTrdy); // the last word taken before HF0 ends the load
    ports_.WriteByte(base_ + Icr, ports_.ReadByte(base_ + Icr) | 0x08);
}

void UnitHost::SendWord(uint32_t word) {
    WaitForHostStatus(IsrTxde);
    // High byte first: 0x123456 goes out as 0x12, 0x34, 0x56. The low byte comes last because
    // writing it hands the word over.
    ports_.WriteByte(base_ + Txh, static_cast<uint8_t>(word >> 16));
    ports_.WriteByte(base_ + Txm, static_cast<uint8_t>(word >> 8));
    ports_.WriteByte(base_ + Txl, static_cast<uint8_t>(word));
}

void UnitHost::ResetFifo() {
    const uint8_t control = ports_.ReadByte(base_ + Control);
    ports_.WriteByte(base_ + Control, control & ~0x01);
    ports_.WriteByte(base_ + Control, control | 0x01);
}

bool UnitHost::Busy() {
    return ports_.ReadByte(base_ + Isr) & IsrHf2;
}

std::vector<uint16_t> UnitHost::ReadPixels(size_t count, size_t maxPolls) {
    std::vector<uint16_t> pixels;
    pixels.reserve(count);
    size_t idlePolls = 0;
    while (pixels.size() < count && idlePolls < maxPolls) {
        const uint8_t status = FifoStatus();
        if (!(status & 0x80)) {
            break; // overflowed
        }
        const size_t remaining = count - pixels.size();
        if (!(status & 0x20) && remaining >= 2048) {
            pixels.resize(pixels.size() + 2048);
            ports_.ReadWords(base_, pixels.data() + pixels.size() - 2048, 2048);
            idlePolls = 0;
        } else if ((status & 0x40) && (remaining < 2048 || !Busy())) {
            // Single reads finish a remainder below 2048, or empty the FIFO once the DSP is idle
            // and may never fill it to half.
            uint16_t word = 0;
            ports_.ReadWords(base_, &word, 1);
            pixels.push_back(word);
            idlePolls = 0;
        } else {
            ++idlePolls;
        }
    }
    return pixels;
}

} // namespace simtest
