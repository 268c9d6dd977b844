// The readout test program for the controller (ReadoutTest.asm), as a host-boot image:
// 3 bytes a word, high byte first.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t ReadoutTestProgram[];
extern const size_t ReadoutTestProgramSize;
