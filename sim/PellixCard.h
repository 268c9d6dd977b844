// The Pellix ISA card: sixteen byte ports from its base, the pixel FIFO, the control, gate
// and ADC registers, the DSP host port behind offsets 8 to 15, and the auto-address mode
// with its address programming.
#pragma once

#include "CardState.h"
#include "PixelFifo.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

// What sits at the cable's far end: the DSP's host port and its reset line.
class CardCable {
public:
    virtual ~CardCable() = default;
    virtual uint8_t HostRead(unsigned hostRegister) = 0; // 0..7
    virtual void HostWrite(unsigned hostRegister, uint8_t value) = 0;
    // Held low by control-register bit 2; the release boots the DSP from the host port.
    virtual void SetDspReset(bool held) = 0;
    // A pixel from the unit changed what the FIFO status register shows.
    virtual void FifoStatusChanged() {}
    // A pixel from the unit left room for one word only (the next one fills the FIFO).
    virtual void FifoAlmostFull() {}
};

namespace card {
inline constexpr uint16_t FifoData = 0;
inline constexpr uint16_t FifoStatus = 1;
inline constexpr uint16_t Control = 3;
inline constexpr uint16_t Gate = 5;
inline constexpr uint16_t Adc = 6;
inline constexpr uint16_t AddressData = 7; // address programming, auto-address mode only
inline constexpr uint16_t HostPort = 8;    // DSP host register n at 8 + n

inline constexpr uint8_t StatusNotFull = 0x80;      // clear: full, or words were lost
inline constexpr uint8_t StatusNotEmpty = 0x40;     //
inline constexpr uint8_t StatusBelowHalf = 0x20;    // clear: 2048 words or more waiting
inline constexpr uint8_t ControlFifoRun = 0x01;     // low holds the FIFO empty
inline constexpr uint8_t ControlDspRun = 0x04;      // low holds the DSP in reset
inline constexpr uint8_t ControlGate = 0x08;        // with gate register bit 7: gate open
inline constexpr uint8_t ControlHalfFullIrq = 0x20; // interrupt on half full (unused)
inline constexpr uint8_t GateEnable = 0x80;

inline constexpr uint8_t ProgramBegin = 0x10; // to the control register in auto-address mode
inline constexpr uint8_t ProgramEnd = 0x00;
inline constexpr uint8_t SignatureEven = 0x5A; // auto-address mode, even offsets
inline constexpr uint8_t SignatureOdd = 0xA5;  // auto-address mode, odd offsets
} // namespace card

class PellixCard {
public:
    // `cable` is borrowed. `stateChanged` is told of every change of the card's state
    // (an address programmed, a power cycle) so that it can be stored.
    PellixCard(CardCable &cable, CardState state,
               std::function<void(const CardState &)> stateChanged = {});

    bool Decodes(uint16_t port) const { return static_cast<uint16_t>(port - state_.address) < 16; }
    uint8_t Read(uint16_t port);
    void Write(uint16_t port, uint8_t value);
    uint16_t ReadFifoWord(); // a 16-bit read of the FIFO data port
    // `count` 16-bit reads of the FIFO data port at once, stored as ReadWords() stores them.
    void ReadFifoWords(void *destination, uint32_t count);

    // The unit's side of the cable.
    // Ignored while control-register bit 0 holds the FIFO. The cable hears of a push only when
    // it changed the status register (see PixelFifo::Push); so does the caller (true).
    bool PushPixel(uint16_t word) {
        if (!(control_ & card::ControlFifoRun) || pixelsSinceReset_++ >= pixelLimit_) {
            return false;
        }
        const bool changed = fifo_.Push(word);
        if (changed) {
            cable_.FifoStatusChanged();
        }
        if (fifo_.Count() + 1 == PixelFifo::Capacity) {
            cable_.FifoAlmostFull();
        }
        return changed;
    }
    // `count` pixels as that many PushPixel()s take them; the cable hears once of a change.
    bool PushPixels(const uint16_t *words, uint32_t count) {
        if (!(control_ & card::ControlFifoRun)) {
            return false;
        }
        const uint64_t allowed =
            pixelsSinceReset_ < pixelLimit_ ? pixelLimit_ - pixelsSinceReset_ : 0;
        pixelsSinceReset_ += count;
        const std::size_t before = fifo_.Count();
        const bool changed = fifo_.Push(words, std::min<uint64_t>(count, allowed));
        if (changed) {
            cable_.FifoStatusChanged();
        }
        // The word that leaves room for one more only, when this block pushed it.
        if (fifo_.Count() != before && before + 1 < PixelFifo::Capacity &&
            fifo_.Count() + 1 >= PixelFifo::Capacity) {
            cable_.FifoAlmostFull();
        }
        return changed;
    }
    // Pushes from now on that leave the status register as it is (the next one may change it).
    uint32_t PushesKeepingStatus() const {
        constexpr uint32_t Unbounded = UINT32_MAX - 1;
        if (!(control_ & card::ControlFifoRun)) {
            return Unbounded; // ignored
        }
        const uint64_t allowed =
            pixelsSinceReset_ < pixelLimit_ ? pixelLimit_ - pixelsSinceReset_ : 0;
        const std::size_t toChange = fifo_.PushesToNextFlag();
        if (toChange == 0 || allowed < toChange) {
            return Unbounded; // lost before the flags could change
        }
        return static_cast<uint32_t>(std::min<std::size_t>(toChange - 1, Unbounded));
    }
    // Injected fault: words pushed after the first `words` since the last FIFO reset are lost.
    void LimitPixelsPerFill(uint32_t words) { pixelLimit_ = words; }
    bool GateOpen() const;
    uint8_t AdcRegister() const { return adc_; }

    // The power of the PC is cycled: the card comes up with a programmed address, its
    // registers cleared and the DSP held in reset.
    void PowerCycle();

    // The state changed from outside (another process, through the state file).
    void AdoptState(const CardState &state);

    const CardState &State() const { return state_; }
    const PixelFifo &Fifo() const { return fifo_; }
    uint8_t ControlRegister() const { return control_; }
    uint8_t FifoStatus() const; // the status register: StatusNotFull | ...

private:
    uint8_t ReadAutoAddress(uint16_t offset) const;
    void WriteAutoAddress(uint16_t offset, uint8_t value);
    void WriteControl(uint8_t value);
    void StoreState();

    CardCable &cable_;
    CardState state_;
    std::function<void(const CardState &)> stateChanged_;
    PixelFifo fifo_;
    uint8_t control_ = 0; // power-up: FIFO held empty, DSP held in reset
    uint8_t gate_ = 0;
    uint8_t adc_ = 0;
    bool programming_ = false;
    std::vector<uint8_t> addressBits_; // the writes to the address data port, in order
    uint64_t pixelsSinceReset_ = 0;
    uint64_t pixelLimit_ = UINT64_MAX;
};

} // namespace sim
