// Helpers of the configuration model: name trimming and checks, the dialogs' whole-number
// conversion, and the Pellix card's port-level search and address programming.
#pragma once

#include "CardAddresses.h"
#include "ConfigurationKey.h"

#include <array>
#include <cstdint>
#include <string>

// Counts, sizes and three of the delays go to the controller as unsigned 16-bit words.
inline constexpr int32_t ControllerWordMax = 65535;

// Removes leading and trailing characters whose code is 32 or less.
std::string TrimBlanks(const std::string &text);

// Plain ASCII case folding: a to z equal A to Z, every other byte compares by its code.
bool SameTextIgnoringCase(const std::string &a, const std::string &b);

// Raises EBrantisConfig "The CCD name is invalid." unless the trimmed name can be stored as
// one registry key name that comes back unchanged: not empty, at most 255 bytes, no
// backslash, no control character (codes below 32 and 127) and valid UTF-8.
void CheckCCDName(const std::string &name);
// A name given to a new CCD: CheckCCDName, and short enough for the camera driver, which
// keeps at most MaxActiveCCDNameBytes of the active CCD's name and would find no definition
// under a longer one.
constexpr size_t MaxActiveCCDNameBytes = platform::ActiveCCDMaxLength;
void CheckNewCCDName(const std::string &name);
bool IsValidCCDName(const std::string &name);

// The standard whole-number conversion of the dialogs: leading blanks, an optional sign,
// then decimal digits or hexadecimal ones after "$", "x" or "0x". Anything else, a trailing
// blank included, raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string &text);

// The twelve base addresses that the Pellix card can be fixed at (shared with the driver).
using platform::DefaultCardAddress;
using platform::IsValidCardAddress;
using platform::ValidCardAddresses;

// The card's window in auto-address mode: 32 bases from 0x200 to 0x3F0, 16 ports each.
inline constexpr uint16_t FirstAutoAddressBase = 0x200;
inline constexpr uint16_t LastAutoAddressBase = 0x3F0;
using platform::CardWindowPorts;
// Registers used to program the fixed address.
inline constexpr uint16_t CardControlOffset = 3;     // control register
inline constexpr uint16_t CardAddressDataOffset = 7; // address data port, one bit a write
inline constexpr uint8_t CardAddressSequenceStart = 0x10;
// Every port of a window in auto-address mode reads one of these two values.
inline constexpr uint8_t AutoAddressSignatureA = 0x5A;
inline constexpr uint8_t AutoAddressSignatureB = 0xA5;

// One byte-wide read or write of an I/O port through the process's port layer.
uint8_t ReadPort(uint16_t port);
void WritePort(uint16_t port, uint8_t value);

// The lowest base whose whole window shows the auto-address signature, or 0 when none does.
uint16_t FindAutoAddressedCard();
// Programs the card answering at `base` to keep `base` (or `newAddress`) as its fixed
// address from the next power cycle. Nothing is read back.
void FixCardAddress(uint16_t base);
void ChangeCardAddress(uint16_t base, uint16_t newAddress);
