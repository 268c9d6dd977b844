// The parameter table and the reading and setting of parameters over CameraSetup and
// SequenceState.
#include "KevraParameters.h"

#include "ConverterOptions.h"
#include "KevraBrantisCode.h"
#include "KevraEnumUtils.h"
#include "kevra/kevra.h"

#include <cstring>
#include <iterator>

namespace brantis {

namespace {

// How the minimum and maximum of a parameter are given.
enum class Range { Current, Fixed };

// One supported parameter as the reading side sees it. SetParameter does not use these rows but
// has its own switch, so a new settable parameter needs a row here and a case there.
struct ParameterRow {
    // Its type byte also selects how many bytes StoreTyped writes.
    uint32_t Id;
    int64_t (*Current)(); // the current value (not used for the text parameter)
    // With Current, the minimum and maximum both report the current value.
    Range Limits;
    int64_t Minimum; // when Limits is Fixed
    int64_t Maximum;
    // A function rather than a number, because the CCD name's count follows the loaded name: its
    // length plus the NUL.
    uint32_t (*Count)();
    // Only reported through AttrAccess; what can be set is decided in SetParameter.
    int16_t Access;
    // Null makes GetEnumParameter answer 0, also for the parameters that count one entry.
    const TKevraEnumeration *Enumeration; // for enumerated parameters with offered entries
};

uint32_t NoCount() {
    return 0;
}
uint32_t OneEntry() {
    return 1;
}

// Looked up on each read, so it follows AdcSpeed: speed 2 gives 5000, and a speed without a row
// gives 0. The resolution plays no part, as rows of one speed share their pixel time.
int64_t PixelTime() { // nanoseconds
    const ConverterOption *speed = FindConverterSpeed(CameraSetup.AdcSpeed);
    return speed ? speed->PixelTimeNs : 0;
}

// The lambdas read CameraSetup and SequenceState when called, so the table itself stays constant
// and needs no refresh after a load or a set. Row order is free, but each Id may appear once,
// since FindParameter stops at the first match. The four rows with an enumeration pass the stored
// mode through ValueAtPosition, so reading a mode beyond its table raises EKevra.
const ParameterRow ParameterTable[] = {
    {AdcBitsParam, [] { return int64_t{CameraSetup.AdcBits}; }, Range::Current, 0, 0, NoCount,
     AccessReadOnly, nullptr},
    {GainIndexParam, [] { return int64_t{CameraSetup.GainIndex}; }, Range::Fixed, 1, 4, NoCount,
     AccessReadWrite, nullptr},
    {SpeedTableIndexParam, [] { return int64_t{0}; }, Range::Fixed, 0, 0, OneEntry, AccessReadWrite,
     nullptr},
    {DriverVersionParam, [] { return int64_t{CameraSetup.DriverVersion}; }, Range::Current, 0, 0,
     NoCount, AccessReadOnly, nullptr},
    {RetryCountParam, [] { return int64_t{CameraSetup.RetryCount}; }, Range::Fixed, 0, 0xFFFF,
     NoCount, AccessReadWrite, nullptr},
    {TimeoutParam, [] { return int64_t{CameraSetup.Timeout}; }, Range::Fixed, 0, 0xFFFF, NoCount,
     AccessReadWrite, nullptr},
    {PreScanParam, [] { return int64_t{CameraSetup.PreScan}; }, Range::Current, 0, 0, NoCount,
     AccessReadOnly, nullptr},
    {PostScanParam, [] { return int64_t{CameraSetup.PostScan}; }, Range::Current, 0, 0, NoCount,
     AccessReadOnly, nullptr},
    {ParallelSizeParam, [] { return int64_t{CameraSetup.ParallelSize}; }, Range::Current, 0, 0,
     NoCount, AccessReadOnly, nullptr},
    {SerialSizeParam, [] { return int64_t{CameraSetup.SerialSize}; }, Range::Current, 0, 0, NoCount,
     AccessReadOnly, nullptr},
    {ClearCountParam, [] { return int64_t{CameraSetup.ClearCount}; }, Range::Fixed, 0, 0xFFFF,
     NoCount, AccessReadWrite, nullptr},
    {PreampOnDelayParam, [] { return int64_t{CameraSetup.PreampOnDelay}; }, Range::Fixed, 0, 0xFFFF,
     NoCount, AccessReadOnly, nullptr},
    {PreflashDelayParam, [] { return int64_t{CameraSetup.PreflashDelay}; }, Range::Current, 0, 0,
     NoCount, AccessReadOnly, nullptr},
    {PixelTimeParam, PixelTime, Range::Current, 0, 0, NoCount, AccessReadOnly, nullptr},
    {ShutterCloseDelayParam, [] { return int64_t{CameraSetup.ShutterCloseDelay}; }, Range::Fixed, 0,
     0xFFFF, NoCount, AccessReadWrite, nullptr},
    {ShutterOpenDelayParam, [] { return int64_t{CameraSetup.ShutterOpenDelay}; }, Range::Fixed, 0,
     0xFFFF, NoCount, AccessReadWrite, nullptr},
    {PreampOffDelayParam, [] { return int64_t{CameraSetup.PreampOffDelay}; }, Range::Fixed, 0,
     0xFFFFFFFF, NoCount, AccessReadWrite, nullptr},
    {MppCapabilityParam, [] { return int64_t{0}; }, Range::Current, 0, 0, OneEntry, AccessReadOnly,
     nullptr},
    {ShutterModeParam,
     [] { return int64_t{ValueAtPosition(ShutterModeEnum, CameraSetup.ShutterMode)}; },
     Range::Current, 0, 0, [] { return CountOfferedEntries(ShutterModeEnum); }, AccessReadWrite,
     &ShutterModeEnum},
    {ClearModeParam, [] { return int64_t{ValueAtPosition(ClearModeEnum, CameraSetup.ClearMode)}; },
     Range::Current, 0, 0, [] { return CountOfferedEntries(ClearModeEnum); }, AccessReadWrite,
     &ClearModeEnum},
    {ClockModeParam, [] { return int64_t{ValueAtPosition(ClockModeEnum, CameraSetup.ClockMode)}; },
     Range::Current, 0, 0, [] { return CountOfferedEntries(ClockModeEnum); }, AccessReadWrite,
     &ClockModeEnum},
    {ExposureModeParam,
     [] { return int64_t{ValueAtPosition(ExposureModeEnum, SequenceState.ExposureMode)}; },
     Range::Current, 0, 0, [] { return CountOfferedEntries(ExposureModeEnum); }, AccessReadOnly,
     &ExposureModeEnum},
    {FrameTransferParam, [] { return int64_t{CameraSetup.FrameTransfer ? 1 : 0}; }, Range::Current,
     0, 0, NoCount, AccessReadOnly, nullptr},
    {CcdNameParam, nullptr, Range::Current, 0, 0,
     [] { return static_cast<uint32_t>(std::strlen(CameraSetup.ActiveCCD) + 1); }, AccessReadOnly,
     nullptr},
};

// Null means an unsupported id; each caller chooses its own answer to that.
const ParameterRow *FindParameter(uint32_t paramId) {
    for (const ParameterRow &row : ParameterTable)
        if (row.Id == paramId)
            return &row;
    return nullptr;
}

// The argument's type sets the number of bytes written, so callers must pass exactly the width
// they promise. Copying bytes avoids an aligned access through the caller's pointer.
template <typename T> void Store(void *destination, T value) {
    std::memcpy(destination, &value, sizeof value);
}

// The counterpart of Store: reads exactly sizeof(T) bytes, with no alignment required of the
// source.
template <typename T> T Load(const void *source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

// Writes a number in the width the id's type byte gives (the pointer may be unaligned).
void StoreTyped(uint32_t paramId, void *destination, int64_t number) {
    // The int64_t holds both -1 and 4294967295 unchanged; the sign and width are settled only in
    // these casts.
    switch (KEVRA_PARAM_TYPE(paramId)) {
    case KevraTypeInt16:
        Store(destination, static_cast<int16_t>(number));
        break;
    case KevraTypeUns16:
        Store(destination, static_cast<uint16_t>(number));
        break;
    case KevraTypeUns32:
        Store(destination, static_cast<uint32_t>(number));
        break;
    case KevraTypeEnum:
        Store(destination, static_cast<int32_t>(number));
        break;
    case KevraTypeBoolean:
        Store(destination, static_cast<uint8_t>(number != 0));
        break;
    // A type without a case writes nothing.
    default:
        break;
    }
}

void StoreValue(const ParameterRow &row, void *destination, int64_t number) {
    // Has to be caught before StoreTyped, which has no text case. The number is ignored here, so
    // the minimum and maximum of the CCD name also give the name.
    if (KEVRA_PARAM_TYPE(row.Id) == KevraTypeText) {
        // The CCD name with its NUL: at most 17 bytes.
        std::memcpy(destination, CameraSetup.ActiveCCD, std::strlen(CameraSetup.ActiveCCD) + 1);
        return;
    }
    StoreTyped(row.Id, destination, number);
}

int64_t CurrentOf(const ParameterRow &row) {
    // The text row has no Current function but still passes through here, and its 0 is then
    // ignored by StoreValue.
    return row.Current ? row.Current() : 0;
}

} // namespace

// The caller must provide room for what the attribute writes: the id's own width for value,
// minimum and maximum, four bytes for the count, two for access and availability. EKevra from a
// row's Current function passes through to the caller.
void GetParameter(uint32_t paramId, uint16_t attribute, void *value) {
    const ParameterRow *row = FindParameter(paramId);
    switch (attribute) {
    case AttrCurrent:
        if (row)
            StoreValue(*row, value, CurrentOf(*row));
        break;
    case AttrMin:
    case AttrMax:
        if (row) {
            // For the gain the limits are the fixed 1 and 4; for AdcBits at 14, both limits come
            // out as 14.
            const bool fixed = row->Limits == Range::Fixed;
            const int64_t limit = attribute == AttrMin ? row->Minimum : row->Maximum;
            StoreValue(*row, value, fixed ? limit : CurrentOf(*row));
        }
        break;
    case AttrCount:
        // Count, access and availability are answered for unsupported ids too, with 0, AccessNone
        // and 0.
        Store(value, row ? row->Count() : uint32_t{0});
        break;
    case AttrAccess:
        // Both branches are int16_t on purpose: a plain 0 would make the expression an int, and
        // Store would write four bytes instead of two.
        Store(value, row ? row->Access : int16_t{AccessNone});
        break;
    case AttrAvailable:
        Store(value, row ? int16_t{-1} : int16_t{0});
        break;
    default:
        break; // the interface's other attributes: nothing to report, still a success
    }
}

// Three outcomes are possible: true, false for a refused gain or speed index, or EKevra for a
// refused mode. In the last two nothing in CameraSetup has changed, because each check comes
// before its assignment.
bool SetParameter(uint32_t paramId, const void *value) {
    switch (paramId) {
    case GainIndexParam: {
        const int16_t gain = Load<int16_t>(value);
        // The reported limits of 1 and 4 are not a continuous range: 2 and 3 are refused.
        if (gain != 1 && gain != 4)
            return false;
        CameraSetup.GainIndex = static_cast<uint16_t>(gain);
        return true;
    }
    case SpeedTableIndexParam:
        return Load<int16_t>(value) == 0; // one speed table entry; nothing to store
    case RetryCountParam:
        // This and the other plain numbers are taken without a range check; the width read is the
        // only limit.
        CameraSetup.RetryCount = Load<int16_t>(value);
        return true;
    case TimeoutParam:
        CameraSetup.Timeout = Load<uint16_t>(value);
        return true;
    case ClearCountParam:
        CameraSetup.ClearCount = Load<uint16_t>(value);
        return true;
    case ShutterCloseDelayParam:
        CameraSetup.ShutterCloseDelay = Load<uint16_t>(value);
        return true;
    case ShutterOpenDelayParam:
        CameraSetup.ShutterOpenDelay = Load<uint16_t>(value);
        return true;
    case PreampOffDelayParam:
        CameraSetup.PreampOffDelay = Load<uint32_t>(value);
        return true;
    case ShutterModeParam:
        // Checks the table alone, which comes to the same as the offered check while the mask
        // covers all five shutter modes.
        CameraSetup.ShutterMode = PositionOfValue(ShutterModeEnum, Load<int32_t>(value));
        return true;
    case ClearModeParam:
        CameraSetup.ClearMode = OfferedPositionOfValue(ClearModeEnum, Load<int32_t>(value));
        return true;
    case ClockModeParam:
        // Only position 0 is offered, so 1 to 8 raise EKevra with -1005 although the table holds
        // them.
        CameraSetup.ClockMode = OfferedPositionOfValue(ClockModeEnum, Load<int32_t>(value));
        return true;
    default:
        return true; // read-only and unknown ids: nothing read, nothing changed
    }
}

void GetEnumParameter(uint32_t paramId, uint32_t index, int32_t *value) {
    const ParameterRow *row = FindParameter(paramId);
    // Worked out before the write, so an index past the offered entries raises EKevra and leaves
    // the caller's value untouched. For the clear mode, index 5 gives 5 and index 6 raises.
    const int32_t entry =
        (row && row->Enumeration) ? OfferedEntryValue(*row->Enumeration, index) : 0;
    Store(value, entry);
}

} // namespace brantis
