// Enumeration tables of the enumerated parameters, and counting and picking offered entries.
#include "KevraEnumUtils.h"

#include "KevraExceptions.h"

namespace brantis {

// Holds the fixed tables of the enumerated parameters and converts between values, table positions
// and offered entries. A value equals its position, so a lookup is a range check, and the mask
// decides separately what is offered. PositionOfValue and ValueAtPosition check the table length
// alone; OfferedPositionOfValue and OfferedEntryValue check the mask too. A failed lookup throws
// EKevra with the table's own code and text.
const TKevraEnumeration ExposureModeEnum{6, 0b000011, -1000, "Invalid exposure mode"};
const TKevraEnumeration ClearModeEnum{6, 0b111111, -1004, "Invalid clear mode"};
const TKevraEnumeration ClockModeEnum{9, 0b000000001, -1005, "Invalid clock mode"};
const TKevraEnumeration ShutterModeEnum{5, 0b11111, -1012, "Invalid shutter opening mode"};
// Reported at its fixed position 0 only; nothing looks a value up in it.
const TKevraEnumeration MppCapabilityEnum{4, 0b0000, -1000, "Invalid MPP capability"};

namespace {

// Being noreturn lets OfferedEntryValue end on this call without a return value.
[[noreturn]] void RaiseLookupFailure(const TKevraEnumeration &enumeration) {
    throw EKevra(enumeration.ErrorCode, enumeration.ErrorText);
}

bool IsOffered(const TKevraEnumeration &enumeration, uint16_t position) {
    // The bound comes first because shifting a 32-bit mask by 32 or more is undefined.
    return position < 32 && (enumeration.OfferedMask >> position) & 1u;
}

} // namespace

uint32_t CountOfferedEntries(const TKevraEnumeration &enumeration) {
    uint32_t count = 0;
    for (uint16_t position = 0; position < enumeration.ValueCount; ++position)
        count += IsOffered(enumeration, position) ? 1 : 0;
    return count;
}

int32_t OfferedEntryValue(const TKevraEnumeration &enumeration, uint32_t index) {
    uint32_t offeredSoFar = 0;
    for (uint16_t position = 0; position < enumeration.ValueCount; ++position) {
        if (!IsOffered(enumeration, position))
            continue;
        // With mask 0b000011, index 1 gives position 1, and index 2 runs off the loop and raises.
        if (offeredSoFar == index)
            return ValueAtPosition(enumeration, position);
        ++offeredSoFar;
    }
    RaiseLookupFailure(enumeration);
}

uint16_t PositionOfValue(const TKevraEnumeration &enumeration, int32_t value) {
    // Checked while still signed: cast first, -1 would turn into 65535.
    if (value < 0 || value >= enumeration.ValueCount)
        RaiseLookupFailure(enumeration);
    return static_cast<uint16_t>(value);
}

uint16_t OfferedPositionOfValue(const TKevraEnumeration &enumeration, int32_t value) {
    const uint16_t position = PositionOfValue(enumeration, value);
    if (!IsOffered(enumeration, position))
        RaiseLookupFailure(enumeration);
    return position;
}

int32_t ValueAtPosition(const TKevraEnumeration &enumeration, uint16_t position) {
    if (position >= enumeration.ValueCount)
        RaiseLookupFailure(enumeration);
    return position;
}

} // namespace brantis
