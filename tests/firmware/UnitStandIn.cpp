// A small stand-in of the electronics unit for running the controller program on the emulator.
#include "UnitStandIn.h"

#include <algorithm>

namespace brantis::firmware::test {

namespace {
// The range is half open: 0x0200 is the first word and 0x1FFF the last, so each RAM vector holds
// 0x1E00 words and is indexed by address minus the start.
constexpr std::uint16_t ExternalRamStart = 0x0200, ExternalRamEnd = 0x2000; // words
} // namespace

// Row 0 gives 0, 2, 4, 6, 8; the sum wraps to 0 at 4096.
std::uint32_t RampCharge(unsigned row, unsigned column) {
    return (row + 2 * column) % 4096;
}

UnitStandIn::UnitStandIn(CcdGeometry geometry)
    : geometry_(geometry), externalX_(ExternalRamEnd - ExternalRamStart),
      externalY_(ExternalRamEnd - ExternalRamStart) {
    resetUnit();
    fillRamp();
    serial_.assign(geometry_.preScan + geometry_.columns + geometry_.postScan, 0);
}

// Restores the settings only: charge, FIFO contents, the write log and the running counts stay as
// they are.
void UnitStandIn::resetUnit() {
    shutterOpen = false;
    preampOn = true;
    preflashLit = false;
    mpp = 0;
    serialBinning = 1;
    adcMode = 16;
    parallelStates = 6;
    parallelDelay = 42;
}

std::uint16_t UnitStandIn::popFifo() {
    // An empty FIFO yields 0, which looks the same as a dark pixel, so a caller that cares must
    // check first.
    if (fifo_.empty())
        return 0;
    const std::uint16_t word = fifo_.front();
    fifo_.pop_front();
    return word;
}

void UnitStandIn::resetFifo() {
    fifo_.clear();
    fifoOverflow_ = false;
}

void UnitStandIn::fillRamp() {
    image_.assign(geometry_.rows, std::vector<std::uint32_t>(geometry_.columns));
    for (unsigned r = 0; r < geometry_.rows; ++r)
        for (unsigned c = 0; c < geometry_.columns; ++c)
            image_[r][c] = RampCharge(r, c);
}

// With 6 states and a delay of 42 a row takes 252 microseconds; a zero in either register still
// costs 1 microsecond per row.
std::uint64_t UnitStandIn::parallelRowClocks(std::uint32_t rows) const {
    const std::uint64_t perRow =
        std::max<std::uint64_t>(1, std::uint64_t{parallelStates} * parallelDelay);
    return rows * perRow * ClocksPerMicrosecond;
}

// Row 0 lies next to the serial register. Charge is added, not assigned, so successive shifts bin
// rows; an empty row enters at the far end to keep the row count constant.
void UnitStandIn::shiftRows(std::uint32_t rows, bool dump) {
    for (std::uint32_t n = 0; n < rows; ++n) {
        if (!dump)
            for (unsigned c = 0; c < geometry_.columns; ++c)
                serial_[geometry_.preScan + c] += image_.front()[c];
        image_.erase(image_.begin());
        image_.emplace_back(geometry_.columns, 0);
    }
    // Only a single dump of at least the full height refills the image; smaller dumps adding up to
    // it leave empty rows.
    if (dump && rows >= geometry_.rows)
        fillRamp(); // a full clearing: the next exposure's light
}

std::uint32_t UnitStandIn::shiftSerialOut() {
    const std::uint32_t charge = serial_.front();
    serial_.pop_front();
    // The zero pushed in keeps the register's length fixed, which the indexing in shiftRows relies
    // on.
    serial_.push_back(0);
    return charge;
}

std::uint32_t UnitStandIn::convert(dsp56k::BusCycle &cycle) {
    // Conversions are at least one pixel time apart. With a pixel time of 80 and the last one done
    // at 1000, a read at 1030 waits 50 clocks, while one at 1200 waits none.
    const std::uint64_t done = std::max(cycle.clock, lastAdcDone_ + pixelTimeClocks_);
    cycle.waitClocks += done - cycle.clock;
    lastAdcDone_ = done;
    adcReadDone_.push_back(done);
    ++pixelsRead;
    std::uint32_t charge = 0;
    // A binning of 0 counts as 1, so every conversion consumes at least one pixel.
    for (std::uint32_t n = 0; n < std::max<std::uint32_t>(1, serialBinning); ++n)
        charge += shiftSerialOut();
    const unsigned bits = (adcMode == 12 || adcMode == 14) ? adcMode : 16;
    const std::uint32_t fullScale = (1u << bits) - 1;
    // With the preamplifier off the result is 0, but the charge has already been shifted out and
    // the time spent. Otherwise it saturates, at 16383 for 14 bits.
    return preampOn ? std::min(charge, fullScale) : 0;
}

dsp56k::Word UnitStandIn::read(dsp56k::Space space, std::uint16_t address,
                               dsp56k::BusCycle &cycle) {
    if (address >= ExternalRamStart && address < ExternalRamEnd && space != dsp56k::Space::P)
        return (space == dsp56k::Space::X ? externalX_ : externalY_)[address - ExternalRamStart];
    if (space != dsp56k::Space::Y)
        return 0;
    switch (static_cast<UnitRegister>(address)) {
    case UnitRegister::AdcRead:
        return convert(cycle);
    case UnitRegister::CardStatus:
        // Both bits can be set together, since draining the FIFO does not clear the overflow; only
        // resetFifo does.
        return (fifo_.empty() ? 2u : 0u) | (fifoOverflow_ ? 4u : 0u);
    default:
        return 0;
    }
}

void UnitStandIn::write(dsp56k::Space space, std::uint16_t address, dsp56k::Word value,
                        dsp56k::BusCycle &cycle) {
    if (address >= ExternalRamStart && address < ExternalRamEnd && space != dsp56k::Space::P) {
        (space == dsp56k::Space::X ? externalX_ : externalY_)[address - ExternalRamStart] = value;
        return;
    }
    if (space != dsp56k::Space::Y || address < 0xFFC0 || address > 0xFFD1)
        return;
    const auto reg = static_cast<UnitRegister>(address);
    // Logged before the switch adds its wait, so the entry carries the clock at which the write
    // began.
    writes_.push_back({cycle.clock, reg, value});
    switch (reg) {
    case UnitRegister::PclkShift:
        cycle.waitClocks += parallelRowClocks(value);
        rowsShifted += value;
        shiftRows(value, false);
        break;
    case UnitRegister::PclkDump:
        cycle.waitClocks += parallelRowClocks(value);
        rowsDumped += value;
        shiftRows(value, true);
        break;
    case UnitRegister::PclkDelay:
        parallelDelay = value;
        break;
    case UnitRegister::PclkStates:
        parallelStates = value;
        break;
    case UnitRegister::CcdClear:
        // Unlike a dump, this also empties the serial register, and it leaves rowsDumped alone.
        cycle.waitClocks += parallelRowClocks(geometry_.rows);
        ++clears;
        std::fill(serial_.begin(), serial_.end(), 0);
        fillRamp();
        break;
    case UnitRegister::SclkDiscard:
        cycle.waitClocks += value * ClocksPerMicrosecond;
        serialDiscarded += value;
        for (std::uint32_t n = 0; n < value; ++n)
            shiftSerialOut();
        break;
    case UnitRegister::SclkBin:
        serialBinning = value;
        break;
    case UnitRegister::AdcMode:
        adcMode = value;
        break;
    case UnitRegister::VideoSpeed:
        videoSpeed = value;
        break;
    case UnitRegister::FifoData:
        // A full FIFO keeps its old words and drops the new one, without stalling the program.
        if (fifo_.size() >= FifoCapacity)
            fifoOverflow_ = true;
        else
            fifo_.push_back(static_cast<std::uint16_t>(value & 0xFFFF));
        break;
    case UnitRegister::Shutter:
        shutterOpen = value & 1;
        break;
    case UnitRegister::Preamp:
        preampOn = value & 1;
        break;
    case UnitRegister::Preflash: {
        const bool lit = value & 1;
        // Only changes of state count: on at 1000, on again at 1500 and off at 3000 adds 2000
        // clocks.
        if (preflashLit && !lit)
            preflashClocks += cycle.clock - preflashSince_;
        if (!preflashLit && lit)
            preflashSince_ = cycle.clock;
        preflashLit = lit;
        break;
    }
    case UnitRegister::Mpp:
        mpp = value & 3;
        break;
    case UnitRegister::TimerMs:
        // The write itself stalls for the whole time; the value is widened first so that long
        // waits do not overflow 32 bits.
        cycle.waitClocks += std::uint64_t{value} * ClocksPerMillisecond;
        break;
    case UnitRegister::TimerUs:
        cycle.waitClocks += std::uint64_t{value} * ClocksPerMicrosecond;
        break;
    default:
        break;
    }
}

} // namespace brantis::firmware::test
