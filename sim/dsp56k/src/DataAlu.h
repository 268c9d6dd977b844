// Data ALU entry points used outside the parallel-instruction path.
#pragma once

#include "CoreImpl.h"

namespace dsp56k {

void aluDivide(Impl &c, Word opcode);    // DIV S,D
void aluNormalize(Impl &c, Word opcode); // NORM Rn,D

} // namespace dsp56k
