// The controller link: the card's registers, the protocol with the DSP, the exposure command
// lists and the frame readout. Every failure is raised as EBrantis.
#pragma once

#include <cstdint>

namespace brantis {

// Card register offsets from the base port.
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

enum HostCommand : uint8_t {
    hcPreampOnDelay = 18,
    hcShutterOpenDelay = 19,
    hcShutterCloseDelay = 20,
    hcMppExposureOff = 21,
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

// Port link
uint8_t PortRead(uint16_t port);
void PortWrite(uint16_t port, uint8_t value);
void SendDSPWord(uint32_t value);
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

// Frame readout
bool FifoHasData();
void ReadFrame();
void TransferPixels(uint16_t basePort, void *destination, uint32_t wordCount);

} // namespace brantis
