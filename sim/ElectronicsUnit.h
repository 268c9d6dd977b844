// The electronics behind the DSP, as the DSP's external bus sees them: the external RAM
// and the I/O registers at Y:$FFC0-$FFD1 that drive the camera head, the converter, the
// cable to the card's FIFO, the shutter, preamplifier, preflash LED, MPP and timers.
#pragma once

#include "CameraHead.h"
#include "PellixCard.h"

#include <dsp56k/Bus.h>

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

inline constexpr uint64_t DspClocksPerMicrosecond = 20; // 20 MHz oscillator

namespace io {
inline constexpr uint16_t PclkShift = 0xFFC0;   // W, stalls: rows into the serial register
inline constexpr uint16_t PclkDump = 0xFFC1;    // W, stalls: rows into the dump drain
inline constexpr uint16_t PclkDelay = 0xFFC2;   // W: one parallel clock state, microseconds
inline constexpr uint16_t PclkStates = 0xFFC3;  // W: clock states per row transfer
inline constexpr uint16_t CcdClear = 0xFFC4;    // W, stalls: drain the whole CCD
inline constexpr uint16_t SclkDiscard = 0xFFC5; // W, stalls: serial pixels into the drain
inline constexpr uint16_t SclkBin = 0xFFC6;     // W: pixels summed per conversion
inline constexpr uint16_t AdcRead = 0xFFC7;     // R, stalls: convert the next binned pixel
inline constexpr uint16_t AdcMode = 0xFFC8;     // W: converter bits, 12, 14 or 16
inline constexpr uint16_t VideoSpeed = 0xFFC9;  // W: double sampler integration setting
inline constexpr uint16_t FifoData = 0xFFCA;    // W: a word down the cable into the FIFO
inline constexpr uint16_t Shutter = 0xFFCB;     // W bit 0: open
inline constexpr uint16_t Preamp = 0xFFCC;      // W bit 0: video preamplifier on
inline constexpr uint16_t Preflash = 0xFFCD;    // W bit 0: preflash LED lit
inline constexpr uint16_t Mpp = 0xFFCE;         // W bit 0: MPP clocking, bit 1: MPP exposure
inline constexpr uint16_t TimerMs = 0xFFCF;     // W, stalls: milliseconds
inline constexpr uint16_t TimerUs = 0xFFD0;     // W, stalls: microseconds
inline constexpr uint16_t CardStatus = 0xFFD1;  // R: the card's state up the cable

inline constexpr uint32_t CardGateOpen = 1u << 0;
inline constexpr uint32_t CardFifoEmpty = 1u << 1;
inline constexpr uint32_t CardFifoOverflowed = 1u << 2;
} // namespace io

// The converter's pixel time for the card's ADC register value, microseconds.
uint32_t PixelTimeMicroseconds(uint8_t adcRegister);

// The converter's output for an input of `code` (converter codes, before rounding): the
// nearest code, halves away from zero, within 0 ... `largest`; as std::clamp(std::round(code),
// 0, largest), without the library call.
inline uint32_t RoundToCode(double code, double largest) {
    if (!(code > 0.0)) {
        return 0;
    }
    if (code >= largest) {
        return static_cast<uint32_t>(largest);
    }
    const auto whole = static_cast<uint32_t>(code);
    // Exact: a double and its integer part below 2^52 differ by a representable fraction.
    return whole + (code - whole >= 0.5 ? 1u : 0u);
}

class ElectronicsUnit final : public dsp56k::Bus {
public:
    // Head and card are borrowed.
    ElectronicsUnit(CameraHead &head, PellixCard &card);

    dsp56k::Word read(dsp56k::Space space, uint16_t address, dsp56k::BusCycle &cycle) override;
    void write(dsp56k::Space space, uint16_t address, dsp56k::Word value,
               dsp56k::BusCycle &cycle) override;
    // The readout loop's two registers, the converter and the FIFO, reached without read()/write().
    dsp56k::IoHandlers ioHandlers(dsp56k::Space space, uint16_t address) override;
    // The readout loop, converter to FIFO, run a row's pixels at a time.
    dsp56k::IoCopy ioCopy(dsp56k::Space fromSpace, uint16_t from, dsp56k::Space toSpace,
                          uint16_t to) override;

    // The DSP's reset (from the card, or power-up): registers to their reset values.
    // The charge in the CCD is kept.
    void Reset(uint64_t clock);

    // Register values, for tests and tools.
    uint32_t AdcBits() const { return adcBits_; }
    bool PreampOn() const { return preampOn_; }
    uint32_t SerialBinning() const { return serialBin_; }
    uint32_t Mpp() const { return mpp_; }
    uint32_t VideoSpeed() const { return videoSpeed_; }

private:
    static double Seconds(uint64_t clock) {
        return static_cast<double>(clock) / (DspClocksPerMicrosecond * 1e6);
    }
    uint64_t RowClocks(uint64_t rows) const;
    uint32_t Convert();
    // AdcRead at `clock`: waits for the pixel (wait clocks added to `waitClocks`), converts it.
    uint32_t ReadConverter(uint64_t clock, uint64_t &waitClocks);
    void ConvertToFifo(dsp56k::IoCopyLoop &loop); // passes of AdcRead, then FifoData
    void LookUpPixelTime(uint8_t adcRegister);
    void WriteRegister(uint16_t address, uint32_t value, dsp56k::BusCycle &cycle);

    CameraHead &head_;
    PellixCard &card_;
    Scene &scene_;
    // What each conversion needs, worked out when it changes, not per pixel: the scene's
    // response (fixed for a scene), the largest code of the converter's bits, and the pixel
    // time of the card's ADC register value it was looked up for.
    ConverterResponse response_;
    double largestCode_ = 65535.0;
    int pixelTimeRegister_ = -1; // the ADC register value pixelClocks_ holds; -1: none yet
    uint64_t pixelClocks_ = 0;
    std::vector<dsp56k::Word> externalX_;
    std::vector<dsp56k::Word> externalY_;

    uint32_t pclkDelay_ = 42; // microseconds
    uint32_t pclkStates_ = 6;
    uint32_t serialBin_ = 1;
    uint32_t adcBits_ = 16; // with largestCode_
    uint32_t videoSpeed_ = 0;
    uint32_t mpp_ = 0;
    bool preampOn_ = true;
    uint64_t adcReady_ = 0; // clock at which the converter can complete its next read
};

} // namespace sim
