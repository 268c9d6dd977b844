// The handlers the instruction table names, one per form, by the file that defines them.
#pragma once

#include "OpcodeTable.h"

namespace dsp56k::exec {

using Handler = void(Core::Impl &, const Decoded &);
using Specialiser = ExecFn(Word opcode, Variant variant); // see SpecialiseFn

// Parallel moves (ParallelMoves.cpp); each runs the data ALU opcode of its word as well.
Specialiser moveXYByDirection; // the two halves' directions, chosen at decode time
Handler moveLongEa, moveLongAa, moveMemoryEa, moveMemoryAa, moveNone, moveUpdate, moveRegister,
    moveImmediate, moveXR1, moveRY1, moveXR2, moveRY2;

// Bit instructions and bit-test jumps (BitInstructions.cpp); on an I/O register (pp) the
// handler is chosen at decode time by the register's space and address.
Handler bchgEa, bchgAa, bchgReg, bclrEa, bclrAa, bclrReg, bsetEa, bsetAa, bsetReg, btstEa, btstAa,
    btstReg;
Specialiser bchgPpFor, bclrPpFor, bsetPpFor, btstPpFor;
Handler jclrEa, jclrAa, jclrReg, jsclrEa, jsclrAa, jsclrReg, jsetEa, jsetAa, jsetReg, jssetEa,
    jssetAa, jssetReg;
Specialiser jclrPpFor, jsclrPpFor, jsetPpFor, jssetPpFor;

// Jumps, subroutines, loops and the processor's own control (ProgramControl.cpp).
Handler jmpAbs, jmpEa, jccAbs, jccEa, jsrAbs, jsrEa, jsccAbs, jsccEa, rts, rti;
Handler doEa, doAa, doImm, doReg, enddo, repEa, repAa, repImm, repReg;
Handler andi, ori, nop, resetPeripherals, stop, wait, swi, illegal;

// Register transfers: control registers, P memory, peripherals, LUA, Tcc (Transfers.cpp); MOVEP's
// handler is chosen at decode time by the direction and the peripheral's space and address.
Handler movecEa, movecAa, movecReg, movecImm, movemEa, movemAa, lua, tcc, tccR;
Specialiser movepMemoryFor, movepProgramFor, movepRegisterFor;
// The chained `movep y:<<pp,R` that begins a copy loop (Impl::markCopyLoop), R by its code
// (X0..Y1).
ExecFn copyLoopStart(unsigned registerCode);

// Data ALU steps outside the parallel instructions (DataAlu.cpp).
Handler div, norm;

} // namespace dsp56k::exec
