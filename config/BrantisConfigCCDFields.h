// The one table of a CCD definition's eleven properties: registry value, control names,
// captions, kind, accepted range, invalid-value text and accessors. The registry store, the
// copy between definitions, the built-in catalogue, the main window's camera page and the
// CCD edit dialog all iterate it.
#pragma once

#include "BrantisConfigInterfaces.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class TCCDFieldKind : uint8_t {
    Count,        // a whole number: columns, rows, states, clearings
    Microseconds, // a duration kept in microseconds
    Milliseconds, // a duration kept in whole milliseconds
    Flag,         // a feature the CCD has or has not
};

// The group box of the edit dialog that holds the field; the dialog's tab order follows it.
enum class TCCDFieldGroup : uint8_t { Geometry, Clocking, Features, Other };

struct TCCDField {
    const char *Name;        // registry value of the CCD's subkey
    const char *ControlName; // "Cols": ColsLabel and ColsValueLabel, ColsEdit or ColsCheck
    const char *Caption;     // the camera page's caption label
    const char *EditCaption; // the edit dialog's label or check box
    const char *DesignText;  // the camera page's value label until a CCD is shown
    TCCDFieldKind Kind;
    TCCDFieldGroup Group;
    int32_t Max;             // largest value the edit dialog accepts, in the field's unit
    const char *InvalidText; // the edit dialog's message for a value outside 0 ... Max
    // Numbers through the first pair, flags through the second.
    int32_t (TCCDInterface::*GetNumber)() const;
    void (TCCDInterface::*SetNumber)(int32_t);
    bool (TCCDInterface::*GetFlag)() const;
    void (TCCDInterface::*SetFlag)(bool);
};

inline constexpr size_t CCDFieldCount = 11;

// In the interface's slot order: SerialSize first, FrameTransfer last. This is the order in
// which the store reads and writes the values, the camera page shows them and the edit dialog
// checks them.
std::span<const TCCDField, CCDFieldCount> CCDFields();
// A field's row in the table: the index of its value in a definition and of its controls.
inline int IndexOf(const TCCDField &field) {
    return static_cast<int>(&field - CCDFields().data());
}

// A definition's eleven values in table order, flags as 0 or 1.
using TCCDValues = std::array<int32_t, CCDFieldCount>;

int32_t GetCCDValue(const TCCDInterface &ccd, const TCCDField &field);
// A flag takes any non-zero value as true.
void SetCCDValue(TCCDInterface &ccd, const TCCDField &field, int32_t value);
TCCDValues GetCCDValues(const TCCDInterface &ccd);
void SetCCDValues(TCCDInterface &ccd, const TCCDValues &values);

// The value as the windows show it: "1317", "42 us", "10 ms", "Yes" or "No".
std::string FormatCCDValue(const TCCDField &field, int32_t value);

// A number field's text read as the edit dialog reads it: a whole number (StrToInt) or a
// duration (StrToDuration), whose conversion errors go on; a value outside 0 ... Max raises
// EBrantisConfig with the field's InvalidText. Milliseconds are rounded to the nearest one.
int32_t ParseCCDValue(const TCCDField &field, const std::string &text);
