// The handlers the instruction table names, one per form, by the file that defines them.
#pragma once

#include "OpcodeTable.h"

namespace dsp56k::exec {

using Handler = void(Core::Impl &, const Decoded &);

// Parallel moves (ParallelMoves.cpp); each runs the data ALU opcode of its word as well.
ExecFn moveXYByDirection(Word opcode); // the two halves' directions, chosen at decode time
Handler moveLongEa, moveLongAa, moveMemoryEa, moveMemoryAa, moveNone, moveUpdate, moveRegister,
    moveImmediate, moveXR1, moveRY1, moveXR2, moveRY2;

// Bit instructions and bit-test jumps (BitInstructions.cpp).
Handler bchgEa, bchgAa, bchgPp, bchgReg, bclrEa, bclrAa, bclrPp, bclrReg, bsetEa, bsetAa, bsetPp,
    bsetReg, btstEa, btstAa, btstPp, btstReg;
Handler jclrEa, jclrAa, jclrPp, jclrReg, jsclrEa, jsclrAa, jsclrPp, jsclrReg, jsetEa, jsetAa,
    jsetPp, jsetReg, jssetEa, jssetAa, jssetPp, jssetReg;

// Jumps, subroutines, loops and the processor's own control (ProgramControl.cpp).
Handler jmpAbs, jmpEa, jccAbs, jccEa, jsrAbs, jsrEa, jsccAbs, jsccEa, rts, rti;
Handler doEa, doAa, doImm, doReg, enddo, repEa, repAa, repImm, repReg;
Handler andi, ori, nop, resetPeripherals, stop, wait, swi, illegal;

// Register transfers: control registers, P memory, peripherals, LUA, Tcc (Transfers.cpp).
Handler movecEa, movecAa, movecReg, movecImm, movemEa, movemAa, movepMemory, movepProgram,
    movepRegister, lua, tcc, tccR;

// Data ALU steps outside the parallel instructions (DataAlu.cpp).
Handler div, norm;

} // namespace dsp56k::exec
