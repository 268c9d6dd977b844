// The driver's side of the card for the firmware tests on the simulated camera: the
// controller boot, host commands, lists and the FIFO readout, port access by port access
// in the order the driver makes them. Waits are bounded by a number of polls.
#pragma once

#include "BrantisCode.h"    // the host command and list opcode names
#include "BrantisDSPCode.h" // the configuration the driver hands over after the boot

#include <PortIO.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace brantis::firmware::test {

struct ListEntry {
    ListOpcode opcode;
    std::uint16_t parameter = 0;
};

struct ControllerTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The configuration values the driver hands over after the boot.
struct ControllerSettings {
    std::uint16_t parallelDelay = 42; // microseconds
    std::uint16_t parallelStates = 6;
    std::uint16_t shutterCloseDelay = 10; // milliseconds
    std::uint16_t shutterOpenDelay = 10;  // milliseconds
    std::uint16_t preampOnDelay = 0;      // milliseconds
};

class CardPortHost {
public:
    // A poll is one ISA bus cycle (1 us of simulated time); the unit's own waits are
    // skipped over, so this bounds only the host's polling.
    static constexpr std::uint64_t PollLimit = 20'000'000;

    CardPortHost(platform::PortIO &ports, std::uint16_t base) : ports_(ports), base_(base) {}

    // InitController: reset, load, HF0, control bits, ADC register, wait for idle, then the
    // configuration commands.
    void initController(const std::uint8_t *image, std::size_t bytes, std::uint8_t adcRegister,
                        const ControllerSettings &settings);
    void initController(const std::uint8_t *image, std::size_t bytes, std::uint8_t adcRegister,
                        std::uint16_t shutterOpenDelay = 10, std::uint16_t shutterCloseDelay = 10);
    void hostCommand(unsigned vector);
    void hostCommand(unsigned vector, std::uint16_t data);
    void sendWord(std::uint32_t word);
    // hcBeginList, entries, opEnd.
    void sendList(const std::vector<ListEntry> &entries);
    // [FIFO reset,] wait for idle, hcRunList.
    void runList(bool readsFrame);
    // sendList, then runList.
    void startList(const std::vector<ListEntry> &entries, bool readsFrame);
    void waitIdle();
    // Waits until the ISR shows all of `bits`.
    void waitIsr(std::uint8_t bits);
    // ReadFrame: data and HF2, then 2048-word blocks on half full and a drain at the end.
    std::vector<std::uint16_t> readFrame(std::size_t words);

    std::uint8_t isr() { return read(HostIsr); }
    std::uint8_t cvr() { return read(HostCvr); }
    bool idle() { return (isr() & (IsrHf2 | IsrHf3)) == 0; }
    bool fifoHasData() { return (read(FifoStatus) & StatusNotEmpty) != 0; }
    bool fifoOverflowed() { return (read(FifoStatus) & StatusNotFull) == 0; }
    std::uint16_t readFifoWord();

private:
    static constexpr std::uint16_t FifoData = 0, FifoStatus = 1, Control = 3, Adc = 6;
    static constexpr std::uint16_t HostIcr = 8, HostCvr = 9, HostIsr = 10, Txh = 13, Txm = 14,
                                   Txl = 15;
    static constexpr std::uint8_t StatusNotFull = 0x80, StatusNotEmpty = 0x40,
                                  StatusBelowHalf = 0x20;

    std::uint8_t read(std::uint16_t offset) {
        return ports_.ReadByte(static_cast<std::uint16_t>(base_ + offset));
    }
    void write(std::uint16_t offset, std::uint8_t value) {
        ports_.WriteByte(static_cast<std::uint16_t>(base_ + offset), value);
    }
    void resetFifo();
    template <typename Done> void waitFor(Done done, const char *what);

    platform::PortIO &ports_;
    std::uint16_t base_;
};

} // namespace brantis::firmware::test
