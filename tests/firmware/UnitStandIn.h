// A small stand-in of the electronics unit for running the controller program on the
// emulator: the I/O registers of Y:$FFC0-$FFD1 with their stalls, external RAM, a CCD
// with a ramp scene, and the card's pixel FIFO.
#pragma once

#include "dsp56k/Bus.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace brantis::firmware::test {

inline constexpr std::uint64_t ClocksPerMicrosecond = 20; // 20 MHz oscillator
inline constexpr std::uint64_t ClocksPerMillisecond = 20000;

// The unit's I/O registers, by their Y address.
enum class UnitRegister : std::uint16_t {
    PclkShift = 0xFFC0,
    PclkDump = 0xFFC1,
    PclkDelay = 0xFFC2,
    PclkStates = 0xFFC3,
    CcdClear = 0xFFC4,
    SclkDiscard = 0xFFC5,
    SclkBin = 0xFFC6,
    AdcRead = 0xFFC7,
    AdcMode = 0xFFC8,
    VideoSpeed = 0xFFC9,
    FifoData = 0xFFCA,
    Shutter = 0xFFCB,
    Preamp = 0xFFCC,
    Preflash = 0xFFCD,
    Mpp = 0xFFCE,
    TimerMs = 0xFFCF,
    TimerUs = 0xFFD0,
    CardStatus = 0xFFD1,
};

struct CcdGeometry {
    unsigned columns = 40; // image columns
    unsigned rows = 30;    // image rows
    unsigned preScan = 4;  // serial pixels before the image columns
    unsigned postScan = 2; // serial pixels after them
};

// One write of the program to an I/O register, with the clock at which it began.
struct RegisterWrite {
    std::uint64_t clock;
    UnitRegister reg;
    std::uint32_t value;
};

// The ramp scene: image pixel (row r, column c), row 0 being the first to reach the serial
// register, holds (r + 2c) mod 4096. A clear (CCD_CLEAR, or dumping the whole image area)
// refills the image area with it: the light of the next exposure.
std::uint32_t RampCharge(unsigned row, unsigned column);

class UnitStandIn final : public dsp56k::Bus {
public:
    static constexpr std::size_t FifoCapacity = 4096; // words

    explicit UnitStandIn(CcdGeometry geometry = {});

    dsp56k::Word read(dsp56k::Space space, std::uint16_t address, dsp56k::BusCycle &cycle) override;
    void write(dsp56k::Space space, std::uint16_t address, dsp56k::Word value,
               dsp56k::BusCycle &cycle) override;

    // The DSP reset line from the card: the unit returns to its reset state.
    void resetUnit();
    void setPixelTime(std::uint64_t clocks) { pixelTimeClocks_ = clocks; }

    // Card side of the FIFO.
    bool fifoEmpty() const { return fifo_.empty(); }
    bool fifoOverflowed() const { return fifoOverflow_; }
    std::uint16_t popFifo();
    void resetFifo();

    const CcdGeometry &geometry() const { return geometry_; }
    const std::vector<RegisterWrite> &writes() const { return writes_; }
    void clearLog() {
        writes_.clear();
        adcReadDone_.clear();
    }
    // Clock at which each converter read completed, in order.
    const std::vector<std::uint64_t> &adcReadCompletions() const { return adcReadDone_; }

    // Head state as the registers left it.
    bool shutterOpen = false;
    bool preampOn = true;
    bool preflashLit = false;
    std::uint32_t mpp = 0;
    std::uint32_t adcMode = 16;
    std::uint32_t serialBinning = 1;
    std::uint32_t parallelStates = 6;
    std::uint32_t parallelDelay = 42;
    std::uint32_t videoSpeed = 0;
    // Work done since the last reset of the counters.
    std::uint64_t rowsShifted = 0, rowsDumped = 0, clears = 0, serialDiscarded = 0, pixelsRead = 0;
    std::uint64_t preflashClocks = 0; // clocks the preflash LED was lit

private:
    std::uint64_t parallelRowClocks(std::uint32_t rows) const;
    void shiftRows(std::uint32_t rows, bool dump);
    std::uint32_t shiftSerialOut();
    void fillRamp();
    std::uint32_t convert(dsp56k::BusCycle &cycle);

    CcdGeometry geometry_;
    std::vector<std::vector<std::uint32_t>> image_; // [row][column], row 0 nearest the register
    std::deque<std::uint32_t> serial_;              // front = next pixel clocked out
    std::vector<dsp56k::Word> externalX_, externalY_;
    std::deque<std::uint16_t> fifo_;
    bool fifoOverflow_ = false;
    std::uint64_t pixelTimeClocks_ = 25 * ClocksPerMicrosecond;
    std::uint64_t lastAdcDone_ = 0;
    std::uint64_t preflashSince_ = 0;
    std::vector<RegisterWrite> writes_;
    std::vector<std::uint64_t> adcReadDone_;
};

} // namespace brantis::firmware::test
