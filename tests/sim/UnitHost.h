// Test helper: the PC's side of the simulated unit at the port level, doing what the
// driver does (boot the DSP, send words, drain the FIFO) with bounded waits.
#pragma once

#include <PortIO.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace simtest {

class UnitHost {
public:
    explicit UnitHost(platform::PortIO &ports, uint16_t base = 0x220)
        : ports_(ports), base_(base) {}

    // Resets the DSP, sends the image word by word through the host port and ends the
    // load with HF0. std::runtime_error when the DSP does not take a word in time.
    void Boot(const uint8_t *image, size_t bytes);
    void SendWord(uint32_t word);
    void SetAdcRegister(uint8_t value) { ports_.WriteByte(base_ + 6, value); }
    void ResetFifo();
    bool Busy(); // HF2

    // `count` pixels from the FIFO, in blocks of 2048 while it is half full and singly
    // otherwise. Stops early, returning what it has, when the FIFO overflowed or after
    // `maxPolls` status reads without data.
    std::vector<uint16_t> ReadPixels(size_t count, size_t maxPolls = 10'000'000);
    uint8_t FifoStatus() { return ports_.ReadByte(base_ + 1); }

private:
    void WaitForHostStatus(uint8_t mask);

    platform::PortIO &ports_;
    uint16_t base_;
};

} // namespace simtest
