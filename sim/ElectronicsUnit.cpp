// The electronics behind the DSP: its external RAM and I/O registers.
#include "ElectronicsUnit.h"

#include <ConverterOptions.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr uint16_t ExternalRamStart = 0x0200;
constexpr uint16_t ExternalRamEnd = 0x2000; // exclusive
constexpr uint16_t IoPageStart = 0xFFC0;
constexpr dsp56k::Word WordMask = 0xFFFFFF;
} // namespace

uint32_t PixelTimeMicroseconds(uint8_t adcRegister) {
    // The card's ADC register selects the converter's clock; a value that selects none leaves
    // it at the slowest.
    const brantis::ConverterOption *clock = brantis::FindConverterClock(adcRegister);
    return (clock ? clock->PixelTimeNs : brantis::SlowestPixelTimeNs()) / 1000;
}

ElectronicsUnit::ElectronicsUnit(CameraHead &head, PellixCard &card)
    : head_(head), card_(card), externalX_(ExternalRamEnd - ExternalRamStart),
      externalY_(ExternalRamEnd - ExternalRamStart) {}

void ElectronicsUnit::Reset(uint64_t clock) {
    head_.SetShutter(false, Seconds(clock));
    head_.SetPreflash(false, Seconds(clock));
    preampOn_ = true;
    mpp_ = 0;
    serialBin_ = 1;
    adcBits_ = 16;
    pclkStates_ = 6;
    pclkDelay_ = 42;
    videoSpeed_ = 0;
    adcReady_ = clock;
}

uint64_t ElectronicsUnit::RowClocks(uint64_t rows) const {
    const uint64_t rowMicroseconds = std::max<uint64_t>(1, uint64_t{pclkStates_} * pclkDelay_);
    return rows * rowMicroseconds * DspClocksPerMicrosecond;
}

uint32_t ElectronicsUnit::Convert() {
    const uint32_t position = head_.SerialPosition();
    const double charge = head_.ReadPixels(serialBin_);
    if (!preampOn_) {
        return 0;
    }
    const ConverterResponse response = head_.TheScene().Response();
    const double code = response.biasCode + charge / response.electronsPerCode +
                        head_.TheScene().ConverterNoise(position);
    const double largest = static_cast<double>((1u << adcBits_) - 1);
    return static_cast<uint32_t>(std::clamp(std::round(code), 0.0, largest));
}

uint32_t ElectronicsUnit::ReadConverter(dsp56k::BusCycle &cycle) {
    // The converter completes one pixel time after its previous read, or at once.
    const uint64_t pixelClocks =
        uint64_t{PixelTimeMicroseconds(card_.AdcRegister())} * DspClocksPerMicrosecond;
    const uint64_t done = std::max(cycle.clock, adcReady_);
    cycle.waitClocks += done - cycle.clock;
    adcReady_ = done + pixelClocks;
    return Convert();
}

dsp56k::IoHandlers ElectronicsUnit::ioHandlers(dsp56k::Space space, uint16_t address) {
    if (space != dsp56k::Space::Y) {
        return {};
    }
    switch (address) {
    case io::AdcRead:
        return {.read = [](void *unit, uint64_t clock) -> dsp56k::IoRead {
                    dsp56k::BusCycle cycle{clock, 0};
                    const uint32_t code =
                        static_cast<ElectronicsUnit *>(unit)->ReadConverter(cycle);
                    return {code, cycle.waitClocks};
                },
                .device = this};
    case io::FifoData:
        return {.write = [](void *unit, dsp56k::Word value, uint64_t) -> uint64_t {
                    static_cast<ElectronicsUnit *>(unit)->card_.PushPixel(
                        static_cast<uint16_t>(value));
                    return 0;
                },
                .device = this};
    default:
        return {};
    }
}

dsp56k::Word ElectronicsUnit::read(dsp56k::Space space, uint16_t address, dsp56k::BusCycle &cycle) {
    if (space != dsp56k::Space::P && address >= ExternalRamStart && address < ExternalRamEnd) {
        return (space == dsp56k::Space::X ? externalX_ : externalY_)[address - ExternalRamStart];
    }
    if (space != dsp56k::Space::Y || address < IoPageStart) {
        return 0; // nothing decodes there
    }
    switch (address) {
    case io::AdcRead:
        return ReadConverter(cycle);
    case io::CardStatus: {
        uint32_t status = 0;
        status |= card_.GateOpen() ? io::CardGateOpen : 0;
        status |= card_.Fifo().Empty() ? io::CardFifoEmpty : 0;
        status |= card_.Fifo().Overflowed() ? io::CardFifoOverflowed : 0;
        return status;
    }
    default:
        return 0; // write-only and unused registers read 0
    }
}

void ElectronicsUnit::write(dsp56k::Space space, uint16_t address, dsp56k::Word value,
                            dsp56k::BusCycle &cycle) {
    value &= WordMask;
    if (space != dsp56k::Space::P && address >= ExternalRamStart && address < ExternalRamEnd) {
        (space == dsp56k::Space::X ? externalX_ : externalY_)[address - ExternalRamStart] = value;
        return;
    }
    if (space == dsp56k::Space::Y && address >= IoPageStart) {
        WriteRegister(address, value, cycle);
    }
}

void ElectronicsUnit::WriteRegister(uint16_t address, uint32_t value, dsp56k::BusCycle &cycle) {
    const double now = Seconds(cycle.clock);
    switch (address) {
    case io::PclkShift:
        head_.ShiftRows(value, now);
        cycle.waitClocks += RowClocks(value);
        break;
    case io::PclkDump:
        head_.DumpRows(value, now);
        cycle.waitClocks += RowClocks(value);
        break;
    case io::PclkDelay:
        pclkDelay_ = value;
        break;
    case io::PclkStates:
        pclkStates_ = value;
        break;
    case io::CcdClear:
        head_.Clear(now);
        cycle.waitClocks += RowClocks(head_.Geometry().parallelSize);
        break;
    case io::SclkDiscard:
        head_.DiscardPixels(value);
        cycle.waitClocks += uint64_t{value} * DspClocksPerMicrosecond;
        break;
    case io::SclkBin:
        serialBin_ = std::max(1u, value);
        break;
    case io::AdcMode:
        adcBits_ = (value == 12 || value == 14) ? value : 16;
        break;
    case io::VideoSpeed:
        videoSpeed_ = value;
        break;
    case io::FifoData:
        card_.PushPixel(static_cast<uint16_t>(value));
        break;
    case io::Shutter:
        head_.SetShutter(value & 1, now);
        break;
    case io::Preamp:
        preampOn_ = value & 1;
        break;
    case io::Preflash:
        head_.SetPreflash(value & 1, now);
        break;
    case io::Mpp:
        mpp_ = value & 3;
        break;
    case io::TimerMs:
        cycle.waitClocks += uint64_t{value} * 1000 * DspClocksPerMicrosecond;
        break;
    case io::TimerUs:
        cycle.waitClocks += uint64_t{value} * DspClocksPerMicrosecond;
        break;
    default:
        break; // read-only and unused registers ignore writes
    }
}

} // namespace sim
