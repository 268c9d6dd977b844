// The camera's numbered parameters by name, and their values as text, for the programs that
// show them (the capture tool's listing, the INDI driver's information tab).
#pragma once

#include "KevraLibrary.h"

#include <cstdint>
#include <string>

namespace kevra {

struct ParameterName {
    uint32_t id;
    const char *name; // as in kevra.h: "AdcBitsParam"
};

// Every parameter of the public header, in the order of its ids.
extern const ParameterName ParameterNames[24];

// One attribute of a parameter (AttrCurrent, AttrMin, AttrMax) as text, in the width the
// id's type byte gives: a number, "true"/"false", or the text (in double quotes when
// `quoted`); a failed call gives "(error N)".
std::string ParameterValueText(const Library &driver, int16_t handle, uint32_t id,
                               int16_t attribute, bool quoted = true);

} // namespace kevra
