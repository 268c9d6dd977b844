// Stand-in program images of the right sizes, used only until the firmware build exists.
#include "DSPProgramImages.h"

namespace brantis::firmware {

const uint8_t ProgramA[499 * 3] = {};
const size_t ProgramASize = sizeof ProgramA;
const uint8_t ProgramB[494 * 3] = {};
const size_t ProgramBSize = sizeof ProgramB;
const uint8_t ProgramC[483 * 3] = {};
const size_t ProgramCSize = sizeof ProgramC;
const uint8_t ProgramD[486 * 3] = {};
const size_t ProgramDSize = sizeof ProgramD;
const uint8_t ProgramE[500 * 3] = {};
const size_t ProgramESize = sizeof ProgramE;

} // namespace brantis::firmware
