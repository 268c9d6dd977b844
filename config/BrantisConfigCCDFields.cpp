// The CCD field table, and reading, writing, showing and parsing a definition's values by it.
#include "BrantisConfigCCDFields.h"

#include "BrantisConfigExceptions.h"
#include "BrantisConfigUtils.h"
#include "UnitUtils.h"

namespace {

using I = TCCDInterface;
using K = TCCDFieldKind;
using G = TCCDFieldGroup;

// Builds a numeric row. The caption serves both windows, the limit is ControllerWordMax and both
// flag accessors stay null. The kind passed in must therefore not be Flag: the value functions
// pick the accessor pair by Kind alone and would call through a null member pointer.
constexpr TCCDField Number(const char *name, const char *control, const char *caption,
                           const char *designText, K kind, G group, const char *invalid,
                           int32_t (I::*get)() const, void (I::*set)(int32_t)) {
    return {name,    control, caption, caption, designText, kind, group, ControllerWordMax,
            invalid, get,     set,     nullptr, nullptr};
}

// Builds a yes/no row. The registry name doubles as the control name, and the number accessors and
// the invalid-value text are null, which holds only because ParseCCDValue throws for a flag before
// it reads that text.
constexpr TCCDField Feature(const char *name, const char *caption, const char *editCaption,
                            bool (I::*get)() const, void (I::*set)(bool)) {
    return {name, name,    caption, editCaption, "No", K::Flag, G::Features,
            1,    nullptr, nullptr, nullptr,     get,  set};
}

// clang-format off
constexpr std::array<TCCDField, CCDFieldCount> Fields = {{
    Number("SerialSize", "Cols", "&Columns:", "0000", K::Count, G::Geometry,
           "Invalid number of columns.", &I::GetSerialSize, &I::SetSerialSize),
    Number("ParallelSize", "Rows", "&Rows:", "0000", K::Count, G::Geometry,
           "Invalid number of rows.", &I::GetParallelSize, &I::SetParallelSize),
    Number("PreScan", "PreScan", "Pr&e-Scan:", "0000", K::Count, G::Geometry,
           "Invalid number of pre-scan columns.", &I::GetPreScan, &I::SetPreScan),
    Number("PostScan", "PostScan", "P&ost-Scan:", "0000", K::Count, G::Geometry,
           "Invalid number of post-scan columns.", &I::GetPostScan, &I::SetPostScan),
    Number("ParallelDelay", "ParallelDelay", "Parallel &Delay:", "000 us", K::Microseconds,
           G::Clocking, "Invalid parallel delay.", &I::GetParallelDelay, &I::SetParallelDelay),
    Number("ParallelStates", "ParallelStates", "Parallel &States:", "0000", K::Count,
           G::Clocking, "Invalid number of parallel states.", &I::GetParallelStates,
           &I::SetParallelStates),
    Number("PreflashDelay", "PreflashDelay", "Pre&flash Delay:", "00 ms", K::Milliseconds,
           G::Other, "Invalid preflash delay.", &I::GetPreflashDelay, &I::SetPreflashDelay),
    Number("ClearCount", "ClearCount", "C&lear Count:", "0000", K::Count, G::Other,
           "Invalid clear count.", &I::GetClearCount, &I::SetClearCount),
    Feature("MPPClocking", "MPP Clocking:", "&MPP Clocking", &I::GetMPPClocking,
            &I::SetMPPClocking),
    Feature("MPPExposure", "MPP Exposure:", "MPP E&xposure", &I::GetMPPExposure,
            &I::SetMPPExposure),
    Feature("FrameTransfer", "Frame Transfer:", "Frame &Transfer", &I::GetFrameTransfer,
            &I::SetFrameTransfer),
}};
// clang-format on

} // namespace

// The span views a table that lives as long as the program, so references to its rows stay valid.
// IndexOf subtracts row addresses, so it must be given a row of this table and not a copy of one.
std::span<const TCCDField, CCDFieldCount> CCDFields() {
    return Fields;
}

int32_t GetCCDValue(const TCCDInterface &ccd, const TCCDField &field) {
    return field.Kind == K::Flag ? ((ccd.*field.GetFlag)() ? 1 : 0) : (ccd.*field.GetNumber)();
}

// No range is checked here; a value from the edit dialog has already passed ParseCCDValue.
void SetCCDValue(TCCDInterface &ccd, const TCCDField &field, int32_t value) {
    if (field.Kind == K::Flag)
        (ccd.*field.SetFlag)(value != 0);
    else
        (ccd.*field.SetNumber)(value);
}

TCCDValues GetCCDValues(const TCCDInterface &ccd) {
    TCCDValues values{};
    // Position i means row i of the table both here and in SetCCDValues, so reordering the rows
    // changes the meaning of any TCCDValues filled by hand.
    for (size_t i = 0; i < CCDFieldCount; ++i)
        values[i] = GetCCDValue(ccd, Fields[i]);
    return values;
}

void SetCCDValues(TCCDInterface &ccd, const TCCDValues &values) {
    for (size_t i = 0; i < CCDFieldCount; ++i)
        SetCCDValue(ccd, Fields[i], values[i]);
}

std::string FormatCCDValue(const TCCDField &field, int32_t value) {
    switch (field.Kind) {
    case K::Count:
        return std::to_string(value);
    case K::Microseconds:
        return FormatDuration(UnitSet(tuMicroseconds), value);
    case K::Milliseconds:
        // FormatDuration is given microseconds, so 10 ms goes in as 10000. Widening before the
        // multiplication matters: in 32 bits a value above 2147483 would overflow.
        return FormatDuration(UnitSet(tuMilliseconds), int64_t{value} * 1000);
    case K::Flag:
        break;
    }
    return value ? "Yes" : "No";
}

// The range is tested on the number as typed and not on the rounded one. An entry of -400
// microseconds in a millisecond field is refused, although its nearest millisecond is 0, and one
// just above the largest value cannot be rounded back into range.
int32_t ParseCCDValue(const TCCDField &field, const std::string &text) {
    int64_t value = 0;   // in the field's unit
    int64_t typed = 0;   // as typed: microseconds for every duration
    int64_t largest = 0; // in the unit typed
    switch (field.Kind) {
    case K::Count:
        typed = value = StrToInt(text);
        largest = field.Max;
        break;
    case K::Microseconds:
        typed = value = StrToDuration(text);
        largest = field.Max;
        break;
    case K::Milliseconds:
        typed = StrToDuration(text);
        largest = int64_t{field.Max} * 1000;
        value = NearestMilliseconds(typed);
        break;
    case K::Flag:
        // Flags are read from check boxes, so a caller that gets here has skipped the test of Kind
        // that StoreCCD makes.
        throw EBrantisConfig(std::string("No text to read for ") + field.Name);
    }
    if (typed < 0 || typed > largest)
        throw EBrantisConfig(field.InvalidText);
    // The cast loses nothing: typed lies within 0 ... largest, so value lies within 0 ... Max, and
    // Max is itself an int32_t.
    return static_cast<int32_t>(value);
}
