// The PC's side of the controller link for the firmware tests: boots an image and sends
// host commands, data words and command lists exactly as the driver does, on simulated
// time, with every wait bounded.
#pragma once

#include "UnitStandIn.h"
#include "dsp56k/Core.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace brantis::firmware::test {

// Host command vectors and list opcodes of the controller.
enum HostCommand : unsigned {
    hcPreampOnDelay = 18,
    hcShutterOpenDelay = 19,
    hcShutterCloseDelay = 20,
    hcMppExposureOff = 21,
    hcMppExposureOn = 22,
    hcMppClockingOn = 24,
    hcMppClockingOff = 25,
    hcParallelDelay = 26,
    hcParallelStates = 27,
    hcBeginList = 28,
    hcRunList = 30,
};

enum ListOpcode : std::uint8_t {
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

struct ListEntry {
    ListOpcode opcode;
    std::uint16_t parameter = 0;
};

// Host interface status bits (ISR).
inline constexpr std::uint8_t IsrTxde = 0x02, IsrHf2 = 0x08, IsrHf3 = 0x10;

struct ControllerTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ControllerHost {
public:
    // Polls (20 us of simulated time each, plus whatever stall the controller is in) any
    // single wait may take before it counts as a hang.
    static constexpr std::uint64_t WaitLimitPolls = 1'000'000;

    ControllerHost(dsp56k::Core &core, UnitStandIn &unit) : core_(core), unit_(unit) {}

    // Reset through card control bit 2, the words through TXH/TXM/TXL, HF0 after the last.
    void boot(const std::uint8_t *image, std::size_t bytes);
    void sendWord(std::uint32_t word);
    void hostCommand(unsigned vector);
    void hostCommand(unsigned vector, std::uint16_t data);
    // hcBeginList, the entries, opEnd.
    void sendList(const std::vector<ListEntry> &entries);
    // The frame the driver starts a list in: FIFO reset, wait for idle, hcRunList.
    void runList();
    void sendAndRunList(const std::vector<ListEntry> &entries);
    void waitIdle();
    // Moves the frame's words out of the FIFO as the driver does: waits for data and HF2,
    // then takes words until the count is reached or the controller has ended the readout
    // (HF2 clear or HF3 set) and the FIFO is empty.
    std::vector<std::uint16_t> readFrame(std::size_t words);

    std::uint8_t isr() { return portRead(dsp56k::hostreg::ISR); }
    bool idle() { return (isr() & (IsrHf2 | IsrHf3)) == 0; }
    std::uint64_t now() const { return core_.clock(); }
    // Lets the controller run for the given simulated time.
    void runFor(std::uint64_t clocks);

private:
    // One access to the host port through the card: an ISA bus cycle of 1 us, during which
    // the controller runs on.
    std::uint8_t portRead(unsigned reg);
    void portWrite(unsigned reg, std::uint8_t value);
    void waitUntil(const std::function<bool()> &done, const char *what);

    dsp56k::Core &core_;
    UnitStandIn &unit_;
};

} // namespace brantis::firmware::test
