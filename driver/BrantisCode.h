// The controller link: the card's registers, the protocol with the DSP, the exposure command
// lists and the frame readout. Every failure is raised as EBrantis.
#pragma once

#include <cstdint>

namespace brantis {

// Card register offsets from the base port; the port of a register is base + offset, modulo
// 65536.
enum CardRegister : uint16_t {
    RegFifoData = 0,   // 16-bit reads: the next pixel word
    RegFifoStatus = 1, // bit 7 not full, bit 6 not empty, bit 5 clear: half full
    RegControl = 3,    // bit 0 FIFO reset (low), bit 2 DSP reset (low), bit 3 gate, bit 5
    RegGate = 5,
    RegAdc = 6,
    RegIcr = 8,  // bit 3 HF0
    RegCvr = 9,  // bit 7 HC
    RegIsr = 10, // bit 1 TXDE, bit 3 HF2, bit 4 HF3
    RegTxh = 13,
    RegTxm = 14,
    RegTxl = 15,
};

// FIFO status register (offset 1).
inline constexpr uint8_t FifoNotFull = 0x80;   // clear: the FIFO overflowed
inline constexpr uint8_t FifoNotEmpty = 0x40;  // set: at least one pixel word waiting
inline constexpr uint8_t FifoBelowHalf = 0x20; // clear: at least FifoBlockWords waiting
// Control register (offset 3); always changed by read-modify-write.
inline constexpr uint8_t ControlFifoRun = 0x01;           // low holds the FIFO in reset
inline constexpr uint8_t ControlDspRun = 0x04;            // low holds the DSP in reset
inline constexpr uint8_t ControlGate = 0x08;              // external gate
inline constexpr uint8_t ControlHalfFullInterrupt = 0x20; // cleared at initialisation
// DSP host interface.
inline constexpr uint8_t IcrHf0 = 0x08;  // ICR: the program load is complete
inline constexpr uint8_t CvrHc = 0x80;   // CVR: host command pending
inline constexpr uint8_t IsrTxde = 0x02; // ISR: transmit register empty
inline constexpr uint8_t IsrHf2 = 0x08;  // ISR: DSP busy
inline constexpr uint8_t IsrHf3 = 0x10;  // ISR: the readout of the running list has ended

// Pixel words moved by one 16-bit port-read run when the FIFO shows half full.
inline constexpr uint32_t FifoBlockWords = 2048;

// What a register reads where no card drives the ISA bus. The card's FIFO status never reads
// it (its bits 0 to 4 are always clear), so that value there means no card.
inline constexpr uint8_t FloatingBusByte = 0xFF;

// The least patience of a frame's readout, in milliseconds: how long its data may pause, and
// how far past its expected duration it may come, before the frame is given up. Timeout
// counts when it is longer; it may well be 0, which the link's waits take as "at once".
inline constexpr uint32_t MinimumReadoutSlack = 2000;

enum HostCommand : uint8_t {
    hcPreampOnDelay = 18,
    hcShutterOpenDelay = 19,
    hcShutterCloseDelay = 20,
    hcMppExposureOff = 21,
    hcMppExposureOn = 22, // never sent by this driver: it offers no MPP-on selection
    hcMppClockingOn = 24, // never sent by this driver
    hcMppClockingOff = 25,
    hcParallelDelay = 26,
    hcParallelStates = 27,
    hcBeginList = 28,
    hcRunList = 30,
};

enum ListOpcode : uint8_t {
    opEnd = 0,
    opRepeat = 1,
    opEndRepeat = 2,
    opClear = 3,
    opExposureCount = 4,
    opExpose = 5,
    opShutterOpen = 6,
    opShutterClose = 7,
    opParallelDiscard = 10,
    opParallelBin = 11,
    opSerialDiscard = 12,
    opSerialBinning = 13,
    opSerialRead = 14,
    opReadoutSpeed = 15,
    opPreampOn = 16,
    opPreampOff = 17,
    opPreflash = 23,
};

// Written to the gate register each time the gate opens, after bit 7 has been set in it.
// Starts as 0xFF and nothing else changes it.
extern uint8_t GateByte;

// Port link. Every wait polls without pause and raises 125 (c0_cam_timeout) once more than
// CameraSetup.Timeout milliseconds have passed without the awaited state.
uint8_t PortRead(uint16_t port);
void PortWrite(uint16_t port, uint8_t value);
void SendDSPWord(uint32_t value); // bits 23..0
void SendHostCommand(uint8_t vector);
void SendListCommand(uint8_t opcode, uint32_t parameter); // parameter sent modulo 65536
void WaitControllerIdle();
void ResetFifo();
void CloseGate();
void OpenGate();

// Exposure command lists
void PrepareAcquisition();
void StartExposure(bool keepShutterClosed);
void StartGatedExposure();
void ClearCcd();
void OpenShutter();
void CloseShutter();

// Frame readout. Every wait for data is bounded by the frame's time limit (below), and stops
// with EBrantis SequenceAbortedCode as soon as PendingSequenceEnds shows a call that ends the
// sequence; a FIFO status reading FloatingBusByte raises 13 (ddi_board_not_found).
bool FifoHasData();
// Moves the current frame into the caller's buffer. Raises 15 (no buffer), 165 (the FIFO
// overflowed), 163 (c0_no_img_data: no data came within the frame's time), 169
// (c0_exp_missing_data: the data ended early or stopped before the frame was whole), 13, or
// SequenceAbortedCode.
void ReadFrame();
// Moves up to wordCount pixel words from the FIFO of the card at basePort to destination
// (2 bytes a word, host byte order) and returns how many it moved. Stops early on an
// overflow, when the data ends, or when it has stopped coming past the frame's time limit.
uint32_t TransferPixels(uint16_t basePort, void *destination, uint32_t wordCount);

// Milliseconds from the start of the current frame's list within which its data must have
// come: twice its expected duration (clearing, exposure, delays and readout at the
// converter's pace) plus the larger of Timeout and MinimumReadoutSlack.
uint32_t FrameTimeAllowed();

} // namespace brantis
