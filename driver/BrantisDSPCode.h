// The booting and configuring of the controller's DSP with the program image of the
// configured converter option.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brantis {

struct ConverterOption;

// The converter table's option for CameraSetup's AdcSpeed and AdcBits; raises 170
// (c0_open_mode_unavail) when the unit offers none.
const ConverterOption &ConfiguredConverter();

void LoadDSPProgram(const uint8_t *image, size_t byteCount);
void InitController();

} // namespace brantis
