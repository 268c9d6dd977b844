// The electronics behind the DSP: its external RAM and I/O registers.
#include "ElectronicsUnit.h"

#include <ConverterOptions.h>

#include <algorithm>

namespace sim {

namespace {
// Answers the DSP's bus cycles: external X and Y words are stored here, while writes to the Y I/O
// page drive the camera head and add the time they take to the cycle's waitClocks. Pixels reach
// the card by two paths that must agree: single accesses, where ReadConverter waits and Convert
// digitizes before a separate push, and ConvertToFifo, which runs such passes in chunks. Both
// share adcReady_, the cached pixel time and the same bias, gain and noise arithmetic.
constexpr uint16_t ExternalRamStart = 0x0200;
constexpr uint16_t ExternalRamEnd = 0x2000; // exclusive
constexpr uint16_t IoPageStart = 0xFFC0;
constexpr dsp56k::Word WordMask = 0xFFFFFF;
} // namespace

uint32_t PixelTimeMicroseconds(uint8_t adcRegister) {
    // The card's ADC register selects the converter's clock; a value that selects none leaves
    // it at the slowest.
    const brantis::ConverterOption *clock = brantis::FindConverterClock(adcRegister);
    // Integer division drops the fraction: 2500 ns would count as 2 microseconds.
    return (clock ? clock->PixelTimeNs : brantis::SlowestPixelTimeNs()) / 1000;
}

// scene_ has to stay declared ahead of response_, because members initialize in declaration order
// and response_ is read through it.
ElectronicsUnit::ElectronicsUnit(CameraHead &head, PellixCard &card)
    : head_(head), card_(card), scene_(head.TheScene()), response_(scene_.Response()),
      externalX_(ExternalRamEnd - ExternalRamStart), externalY_(ExternalRamEnd - ExternalRamStart) {
}

namespace {
// 12 bits give 4095 and 16 bits 65535; the shift needs bits below 32.
double LargestCode(uint32_t bits) {
    return static_cast<double>((1u << bits) - 1);
}
} // namespace

// Leaves the external RAM and the cached pixel time alone. The register values repeat the member
// initializers in the header, so a changed default has to change in both places.
void ElectronicsUnit::Reset(uint64_t clock) {
    head_.SetShutter(false, Seconds(clock));
    head_.SetPreflash(false, Seconds(clock));
    preampOn_ = true;
    mpp_ = 0;
    serialBin_ = 1;
    adcBits_ = 16;
    largestCode_ = LargestCode(adcBits_);
    pclkStates_ = 6;
    pclkDelay_ = 42;
    videoSpeed_ = 0;
    // The converter counts as ready at once, so the first read after a reset does not wait.
    adcReady_ = clock;
}

uint64_t ElectronicsUnit::RowClocks(uint64_t rows) const {
    // With the reset values, 6 states of 42 microseconds make 252 microseconds, or 5040 clocks, a
    // row. A zero delay or state count still costs 1 microsecond. The product is widened first
    // because two 24-bit register values can overflow 32 bits.
    const uint64_t rowMicroseconds = std::max<uint64_t>(1, uint64_t{pclkStates_} * pclkDelay_);
    return rows * rowMicroseconds * DspClocksPerMicrosecond;
}

// Sets the register value and its clocks together, since callers compare only the register to
// decide whether the clocks are current. The initial -1 matches no 8-bit value, which forces the
// first lookup.
void ElectronicsUnit::LookUpPixelTime(uint8_t adcRegister) {
    pixelTimeRegister_ = adcRegister;
    pixelClocks_ = uint64_t{PixelTimeMicroseconds(adcRegister)} * DspClocksPerMicrosecond;
}

inline uint32_t ElectronicsUnit::Convert() {
    // Taken before the pixels are read, so the noise belongs to the position where this conversion
    // starts.
    const uint32_t position = head_.SerialPosition();
    const double charge = head_.ReadPixels(serialBin_);
    // The charge has already been read out by now: a preamplifier that is off yields code 0 but
    // does not hold the pixels back, and no noise is drawn.
    if (!preampOn_) {
        return 0;
    }
    const double code =
        response_.biasCode + charge / response_.electronsPerCode + scene_.ConverterNoise(position);
    return RoundToCode(code, largestCode_);
}

inline uint32_t ElectronicsUnit::ReadConverter(uint64_t clock, uint64_t &waitClocks) {
    // The converter completes one pixel time after its previous read, or at once. The PC may
    // change the card's ADC register between any two reads.
    if (card_.AdcRegister() != pixelTimeRegister_) {
        LookUpPixelTime(card_.AdcRegister());
    }
    // At clock 1000 with adcReady_ at 1040 the read waits 40 clocks, and the next one can complete
    // at 1040 plus the pixel time.
    const uint64_t done = std::max(clock, adcReady_);
    waitClocks += done - clock;
    adcReady_ = done + pixelClocks_;
    return Convert();
}

// Each pass as the two registers' handlers make it: the read waits for the converter and
// converts, the write pushes the code, and the FIFO does not stall. A pass that changes the FIFO's
// flags is the last: whoever watches them (the cable) may have stopped the run there. The passes
// go in chunks that end before that one at the latest: their times first, then the charges and
// the noise in pixel order, then the arithmetic over the whole chunk, then the pushes.
void ElectronicsUnit::ConvertToFifo(dsp56k::IoCopyLoop &loop) {
    if (card_.AdcRegister() != pixelTimeRegister_) {
        LookUpPixelTime(card_.AdcRegister());
    }
    constexpr uint32_t Chunk = 256;
    double charge[Chunk];
    double noise[Chunk];
    uint16_t code[Chunk];
    const uint64_t passClocks = loop.readClocks + loop.writeClocks;
    uint64_t clock = loop.clock;
    uint32_t passes = 0;
    while (passes < loop.passes) {
        // The extra 1 admits the push that changes the flags, but only as the last of its chunk.
        const uint32_t most =
            std::min({loop.passes - passes, Chunk, card_.PushesKeepingStatus() + 1});
        uint32_t count = 0;
        uint64_t end = clock;
        uint64_t ready = adcReady_;
        const uint64_t first = std::max(clock, adcReady_);
        if (pixelClocks_ >= passClocks) {
            // The converter paces every pass after the first: one each pixel time.
            if (first + passClocks < loop.until) {
                // Largest number of passes whose last one ends before loop.until. With first 100,
                // passes of 10 clocks, pixels of 40 and until 200, this is 89 / 40 + 1 = 3: the
                // third ends at 190, a fourth would end at 230. The test above keeps the unsigned
                // subtraction from wrapping.
                const uint64_t fit = (loop.until - 1 - first - passClocks) / pixelClocks_ + 1;
                count = static_cast<uint32_t>(std::min<uint64_t>(most, fit));
                end = first + (count - 1) * pixelClocks_ + passClocks;
                ready = first + count * pixelClocks_;
            }
        } else {
            // Here a pixel is ready before the pass that started its conversion ends, so at most
            // the first pass waits for the converter.
            while (count < most) {
                const uint64_t converted = std::max(end, ready);
                // loop.until is exclusive: a pass ending exactly on it is left for later.
                if (converted + passClocks >= loop.until) {
                    break;
                }
                end = converted + passClocks;
                ready = converted + pixelClocks_;
                ++count;
            }
        }
        // Not even one pass fits, so loop.last and adcReady_ stay as they were.
        if (count == 0) {
            break;
        }
        // Makes the same head and scene calls in the same order as Convert, so both paths draw the
        // same noise for the same pixels.
        for (uint32_t pixel = 0; pixel < count; ++pixel) {
            const uint32_t position = head_.SerialPosition();
            charge[pixel] = head_.ReadPixels(serialBin_);
            noise[pixel] = preampOn_ ? scene_.ConverterNoise(position) : 0.0;
        }
        for (uint32_t pixel = 0; pixel < count; ++pixel) {
            code[pixel] = preampOn_
                              ? static_cast<uint16_t>(RoundToCode(
                                    response_.biasCode +
                                        charge[pixel] / response_.electronsPerCode + noise[pixel],
                                    largestCode_))
                              : 0;
        }
        const bool changed = card_.PushPixels(code, count);
        // Carries the converter's readiness over to the next chunk and to later single reads.
        adcReady_ = ready;
        clock = end;
        passes += count;
        loop.last = code[count - 1] & WordMask;
        if (changed || count < most) {
            break; // the flags changed, or the budget is spent
        }
    }
    // Reports the clock after the last completed pass and the number of passes done, which can be
    // fewer than requested, even 0.
    loop.clock = clock;
    loop.passes = passes;
}

dsp56k::IoCopy ElectronicsUnit::ioCopy(dsp56k::Space fromSpace, uint16_t from,
                                       dsp56k::Space toSpace, uint16_t to) {
    // Only the pair from converter to FIFO has a bulk form; other pairs get an empty IoCopy.
    if (fromSpace != dsp56k::Space::Y || from != io::AdcRead || toSpace != dsp56k::Space::Y ||
        to != io::FifoData) {
        return {};
    }
    // The lambda captures nothing and reaches its object through device, so device must point to
    // this ElectronicsUnit.
    return {.run =
                [](void *unit, dsp56k::IoCopyLoop &loop) {
                    static_cast<ElectronicsUnit *>(unit)->ConvertToFifo(loop);
                },
            .device = this};
}

// These handlers must behave as the AdcRead case of read and the FifoData case of WriteRegister
// do, or the result would depend on the route taken.
dsp56k::IoHandlers ElectronicsUnit::ioHandlers(dsp56k::Space space, uint16_t address) {
    if (space != dsp56k::Space::Y) {
        return {};
    }
    switch (address) {
    case io::AdcRead:
        return {.read = [](void *unit, uint64_t clock) -> dsp56k::IoRead {
                    uint64_t waitClocks = 0;
                    const uint32_t code =
                        static_cast<ElectronicsUnit *>(unit)->ReadConverter(clock, waitClocks);
                    return {code, waitClocks};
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
    // Each RAM holds 0x2000 - 0x0200 = 7680 words: address 0x0200 is index 0 and 0x1FFF is index
    // 7679. P space is not served from here and reads 0.
    if (space != dsp56k::Space::P && address >= ExternalRamStart && address < ExternalRamEnd) {
        return (space == dsp56k::Space::X ? externalX_ : externalY_)[address - ExternalRamStart];
    }
    if (space != dsp56k::Space::Y || address < IoPageStart) {
        return 0; // nothing decodes there
    }
    switch (address) {
    case io::AdcRead:
        return ReadConverter(cycle.clock, cycle.waitClocks);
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
    // DSP words are 24 bits wide; higher bits are dropped before RAM or registers see them.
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
    // Taken before any wait is added, so the head is given the time at which the write began.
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
        // A clear costs as much as moving every image row: 1035 rows at 252 microseconds take
        // about 261 ms.
        break;
    case io::SclkDiscard:
        head_.DiscardPixels(value);
        cycle.waitClocks += uint64_t{value} * DspClocksPerMicrosecond;
        break;
    case io::SclkBin:
        // A bin of 0 becomes 1, so a conversion asks for at least one pixel.
        serialBin_ = std::max(1u, value);
        break;
    case io::AdcMode:
        // Widths other than 12 and 14 select 16 bits. largestCode_ has to follow adcBits_, since
        // rounding clamps to it.
        adcBits_ = (value == 12 || value == 14) ? value : 16;
        largestCode_ = LargestCode(adcBits_);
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
        // Widened before multiplying, because a 24-bit millisecond count in clocks exceeds 32
        // bits.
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
