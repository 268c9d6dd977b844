// The camera's numbered parameters: the fixed table of the 24 known ids, reading their
// attributes and applying new values. Parameters never touch the hardware.
#pragma once

#include <cstdint>

namespace brantis {

// Writes the attribute of the parameter to `value` in the width the attribute and the id's
// type byte give; writes nothing for an unknown attribute, nor for the value, minimum or
// maximum of an id the camera does not support.
void GetParameter(uint32_t paramId, uint16_t attribute, void *value);

// Applies the value read from `value` to a settable parameter. Returns false when the value
// is refused; a value missing from an enumeration raises EKevra. Ids that cannot be set read
// nothing and succeed.
bool SetParameter(uint32_t paramId, const void *value);

// Writes the value of the index-th offered entry of an enumerated parameter (EKevra beyond
// the offered entries), or 0 for any other id.
void GetEnumParameter(uint32_t paramId, uint32_t index, int32_t *value);

} // namespace brantis
