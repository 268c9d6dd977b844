// What the configuration keeps of the camera electronics unit and the card besides the CCD:
// the converter options as the window lists them, the four delays in one table (registry
// value, controls, caption, range, default, invalid-value text, accessors) that the store and
// the windows iterate, and the card addresses as the address page lists them.
#pragma once

#include "BrantisConfigInterfaces.h"
#include "ConverterOptions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The converter table's captions in ADCOption order: the window's list items.
std::span<const char *const> ConverterOptionTexts();
inline constexpr uint8_t DefaultADCOption = brantis::DefaultConverterOption; // 200 kHz, 14 bits

// A delay of the electronics unit, kept in milliseconds.
struct TElectronicsDelay {
    const char *Name;      // registry value of the main key
    const char *LabelName; // the camera page's caption label
    const char *EditName;  // the camera page's edit
    const char *Caption;
    int32_t Max;     // milliseconds; loading and the window accept 0 ... Max
    int32_t Default; // milliseconds
    const char *InvalidText;
    int32_t (TBrantisConfigInterface::*Get)() const;
    void (TBrantisConfigInterface::*Set)(int32_t);
};

inline constexpr size_t ElectronicsDelayCount = 4;
// In the order the store reads and writes them: the two shutter delays (the camera page's
// left column), then the two preamplifier delays (its right column).
std::span<const TElectronicsDelay, ElectronicsDelayCount> ElectronicsDelays();
// A delay's row in the table: the index of its controls.
inline int IndexOf(const TElectronicsDelay &delay) {
    return static_cast<int>(&delay - ElectronicsDelays().data());
}

// A delay as the window shows it: "10 ms".
std::string FormatDelay(int32_t milliseconds);
// A delay's text read as a duration (conversion errors go on) and rounded to the nearest
// millisecond; outside 0 ... Max raises EBrantisConfig with the delay's InvalidText.
int32_t ParseDelay(const TElectronicsDelay &delay, const std::string &text);

// The twelve valid card addresses as the address page lists them, "0x0220" ... "0x0350".
std::string CardAddressItemText(int32_t address);
// "0x02A0 (0672)": an address in the texts that report it.
std::string CardAddressText(int32_t address);
