// The converter options, the delay table and the card address texts.
#include "BrantisConfigElectronics.h"

#include "BrantisConfigExceptions.h"
#include "BrantisConfigUtils.h"
#include "UnitUtils.h"

#include <cstdio>
#include <limits>

namespace {

// The combo box lists the converter table's captions in ADCOption order.
constexpr auto ConverterCaptions = [] {
    // The lambda runs at compile time and its result has static storage, so the span from
    // ConverterOptionTexts stays valid. Captions keep the position of their option, which lets the
    // window use a list index as the ADCOption value.
    std::array<const char *, brantis::ConverterOptions.size()> captions{};
    for (size_t i = 0; i < captions.size(); ++i)
        captions[i] = brantis::ConverterOptions[i].Caption;
    return captions;
}();

// The preamplifier off delay is a wait on the host; the other three go to the controller.
constexpr int32_t NoUpperBound = std::numeric_limits<int32_t>::max();

using C = TBrantisConfigInterface;

// clang-format off
constexpr std::array<TElectronicsDelay, ElectronicsDelayCount> Delays = {{
    {"ShutterOpenDelay", "ShutterOpenDelayLabel", "ShutterOpenDelayEdit", "S&hutter Open Delay:",
     ControllerWordMax, 10, "Invalid shutter open delay.", &C::GetShutterOpenDelay,
     &C::SetShutterOpenDelay},
    {"ShutterCloseDelay", "ShutterCloseDelayLabel", "ShutterCloseDelayEdit",
     "Sh&utter Close Delay:", ControllerWordMax, 10, "Invalid shutter close delay.",
     &C::GetShutterCloseDelay, &C::SetShutterCloseDelay},
    {"PreampOnDelay", "PreampOnLabel", "PreampOnDelayEdit", "Prea&mp. On Delay:",
     ControllerWordMax, 0, "Invalid preamplifier on delay.", &C::GetPreampOnDelay,
     &C::SetPreampOnDelay},
    {"PreampOffDelay", "PreampOffLabel", "PreampOffDelayEdit", "&Preamp. Off Delay:",
     NoUpperBound, 5000, "Invalid preamplifier off delay.", &C::GetPreampOffDelay,
     &C::SetPreampOffDelay},
}};
// clang-format on

} // namespace

std::span<const char *const> ConverterOptionTexts() {
    return ConverterCaptions;
}

std::span<const TElectronicsDelay, ElectronicsDelayCount> ElectronicsDelays() {
    return Delays;
}

std::string FormatDelay(int32_t milliseconds) {
    return FormatDuration(UnitSet(tuMilliseconds), int64_t{milliseconds} * 1000);
}

// The limit is compared in microseconds, before rounding, so 10400 is accepted as 10 ms while -400
// is refused and not taken as 0. The product needs 64 bits: NoUpperBound times 1000 is far beyond
// an int32_t.
int32_t ParseDelay(const TElectronicsDelay &delay, const std::string &text) {
    const int64_t microseconds = StrToDuration(text);
    if (microseconds < 0 || microseconds > int64_t{delay.Max} * 1000)
        throw EBrantisConfig(delay.InvalidText);
    return static_cast<int32_t>(NearestMilliseconds(microseconds));
}

std::string CardAddressItemText(int32_t address) {
    char text[16];
    // The precision pads to at least four hexadecimal digits, so 544 gives "0x0220". Even eight
    // digits with the prefix and the terminator take 11 of the 16 characters.
    std::snprintf(text, sizeof text, "0x%.4X", static_cast<unsigned>(address));
    return text;
}

std::string CardAddressText(int32_t address) {
    char text[32];
    // The same number is printed twice, in hexadecimal as unsigned and in decimal as signed, each
    // with at least four digits. The longest result, with an eleven-character negative number,
    // needs 25 of the 32 characters.
    std::snprintf(text, sizeof text, "0x%.4X (%.4d)", static_cast<unsigned>(address), address);
    return text;
}
