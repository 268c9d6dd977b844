// The enumerations behind the enumerated parameters: their tables, the entries this camera
// offers, and the lookups that raise EKevra for a value or position that is not there.
#pragma once

#include <cstdint>

namespace brantis {

struct TKevraEnumeration {
    uint16_t ValueCount;  // table positions 0 .. ValueCount-1; each value equals its position
    uint32_t OfferedMask; // bit n set: position n is offered by this camera
    int32_t ErrorCode;    // raised with EKevra when a lookup fails
    const char *ErrorText;
};

extern const TKevraEnumeration ExposureModeEnum;
extern const TKevraEnumeration ClearModeEnum;
extern const TKevraEnumeration ClockModeEnum;
extern const TKevraEnumeration ShutterModeEnum;
extern const TKevraEnumeration MppCapabilityEnum;

// Number of offered entries.
uint32_t CountOfferedEntries(const TKevraEnumeration &enumeration);
// Value of the index-th offered entry, counted from 0 in ascending position; EKevra beyond.
int32_t OfferedEntryValue(const TKevraEnumeration &enumeration, uint32_t index);
// Position of a value in the table; EKevra when the table does not hold it.
uint16_t PositionOfValue(const TKevraEnumeration &enumeration, int32_t value);
// Position of a value that is in the table and offered; EKevra otherwise.
uint16_t OfferedPositionOfValue(const TKevraEnumeration &enumeration, int32_t value);
// Value at a table position; EKevra for a position beyond the table.
int32_t ValueAtPosition(const TKevraEnumeration &enumeration, uint16_t position);

} // namespace brantis
