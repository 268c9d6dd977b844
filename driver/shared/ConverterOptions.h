// The electronics unit's converter options, one row per option the configuration stores
// (ADCOption 0 to 5): speed and resolution, the controller program image that runs them, the
// card's ADC register value, the readout speed word of the exposure lists, the pixel time and
// the configuration program's caption.
// The driver, the firmware build, the simulator and the configuration program take them from
// here. Plain constants and lookups: including it brings in nothing of the driver.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brantis {

struct ConverterOption {
    uint16_t AdcSpeed;         // the driver's speed index, 0..3
    uint16_t SpeedKHz;         // the converter's clock, kHz
    uint16_t AdcBits;          // the resolution the driver reports: 12, 14 or 16 bits
    char ProgramImage;         // the controller program DSPProgram<ProgramImage>, 'A'..'E'
    uint16_t ProgramWords;     // that image's length, 24-bit words
    uint16_t ProgramBits;      // the resolution that image sets the converter to
    uint8_t AdcRegister;       // written to the card's ADC register: selects the converter clock
    uint16_t ReadoutSpeedWord; // opReadoutSpeed's parameter: the video chain's integration
    uint32_t PixelTimeNs;      // the converter's time per pixel, nanoseconds
    const char *Caption;       // the configuration program's text for the option
};

// By ADCOption. Option 2 runs the 14-bit 200 kHz program: the unit converts at 14 bits and
// the driver reports 12.
inline constexpr std::array<ConverterOption, 6> ConverterOptions{{
    {0, 40, 16, 'A', 499, 16, 0x3F, 121, 25000, "40 kHz, 16 bits per pixel"},
    {1, 50, 14, 'B', 494, 14, 0xFF, 181, 20000, "50 kHz, 14 bits per pixel"},
    {2, 200, 12, 'C', 483, 14, 0x20, 37, 5000, "200 kHz, 12 bits per pixel"},
    {2, 200, 14, 'C', 483, 14, 0x20, 37, 5000, "200 kHz, 14 bits per pixel"},
    {2, 200, 16, 'D', 486, 16, 0x20, 37, 5000, "200 kHz, 16 bits per pixel"},
    {3, 500, 12, 'E', 500, 12, 0x05, 37, 2000, "500 kHz, 12 bits per pixel"},
}};

// The configuration program's first choice and every loader's fallback: 200 kHz, 14 bits.
inline constexpr size_t DefaultConverterOption = 3;

// The DSP's bootstrap loads at most its internal program RAM.
inline constexpr uint16_t MaxProgramWords = 512;

// The first option that `matches`; null when none does.
template <typename Matches> constexpr const ConverterOption *FindFirstOption(Matches matches) {
    for (const ConverterOption &option : ConverterOptions)
        if (matches(option))
            return &option;
    return nullptr;
}

// The option of that speed and resolution; null when the unit offers none.
constexpr const ConverterOption *FindConverterOption(uint16_t adcSpeed, uint16_t adcBits) {
    return FindFirstOption([=](const ConverterOption &option) {
        return option.AdcSpeed == adcSpeed && option.AdcBits == adcBits;
    });
}

// The first option of a speed index (for its clock, pixel time and readout word); null for a
// speed the unit does not have.
constexpr const ConverterOption *FindConverterSpeed(uint16_t adcSpeed) {
    return FindFirstOption(
        [=](const ConverterOption &option) { return option.AdcSpeed == adcSpeed; });
}

// The first option that runs program image `image` ('A'..'E'); null when none does.
constexpr const ConverterOption *FindImageOption(char image) {
    return FindFirstOption(
        [=](const ConverterOption &option) { return option.ProgramImage == image; });
}

// The first option whose ADC register value this is, i.e. the converter clock the value
// selects; null for a value that selects none.
constexpr const ConverterOption *FindConverterClock(uint8_t adcRegister) {
    return FindFirstOption(
        [=](const ConverterOption &option) { return option.AdcRegister == adcRegister; });
}

// The slowest converter's time per pixel, nanoseconds: what to allow for when the clock is
// not known.
constexpr uint32_t SlowestPixelTimeNs() {
    uint32_t slowest = 0;
    for (const ConverterOption &option : ConverterOptions)
        slowest = option.PixelTimeNs > slowest ? option.PixelTimeNs : slowest;
    return slowest;
}

namespace converter_checks {
// `text` from `at` on starts with the decimal `number` (and no further digit) followed by
// `then`; `at` moves past both.
constexpr bool Reads(const char *text, size_t &at, uint32_t number, const char *then) {
    uint32_t read = 0;
    size_t digits = 0;
    for (; text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
        read = read * 10 + static_cast<uint32_t>(text[at] - '0');
    if (digits == 0 || read != number)
        return false;
    for (; *then != '\0'; ++then, ++at)
        if (text[at] != *then)
            return false;
    return true;
}

// Each caption tells the option's own clock and resolution.
constexpr bool CaptionsAgree() {
    for (const ConverterOption &option : ConverterOptions) {
        size_t at = 0;
        if (!Reads(option.Caption, at, option.SpeedKHz, " kHz, ") ||
            !Reads(option.Caption, at, option.AdcBits, " bits per pixel") ||
            option.Caption[at] != '\0')
            return false;
    }
    return true;
}
static_assert(CaptionsAgree());

// A speed is one clock: one ADC register value, pixel time and readout word; an image is one
// program; an ADC register value selects one clock. Speeds are numbered from 0 in order.
constexpr bool RowsAgree() {
    for (const ConverterOption &a : ConverterOptions) {
        if (a.AdcSpeed >= ConverterOptions.size() || a.ProgramWords == 0 ||
            a.ProgramWords > MaxProgramWords || a.ProgramBits < a.AdcBits)
            return false;
        for (const ConverterOption &b : ConverterOptions) {
            const bool sameSpeed = a.AdcSpeed == b.AdcSpeed;
            const bool sameClock = a.SpeedKHz == b.SpeedKHz && a.AdcRegister == b.AdcRegister &&
                                   a.ReadoutSpeedWord == b.ReadoutSpeedWord &&
                                   a.PixelTimeNs == b.PixelTimeNs;
            if (sameSpeed != sameClock || (!sameSpeed && a.AdcRegister == b.AdcRegister))
                return false;
            if (a.ProgramImage == b.ProgramImage &&
                (!sameSpeed || a.ProgramWords != b.ProgramWords || a.ProgramBits != b.ProgramBits))
                return false;
            if (sameSpeed && a.AdcBits == b.AdcBits && &a != &b)
                return false; // one option per speed and resolution
        }
    }
    return true;
}
static_assert(RowsAgree());
static_assert(FindConverterOption(2, 14) == &ConverterOptions[DefaultConverterOption]);
} // namespace converter_checks

} // namespace brantis
