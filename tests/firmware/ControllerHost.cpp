// The PC's side of the controller link for the firmware tests.
#include "ControllerHost.h"

#include <string>

namespace brantis::firmware::test {

namespace {
// Drives the simulated controller core from the PC's end, entirely on the core's own clock. Port
// accesses and waits advance that clock through runFor, so the controller keeps working while the
// host polls. boot comes first; lists are then sent and started over the host port, while
// readFrame takes the words straight from the FIFO of unit_ without a port access.
constexpr std::uint64_t PollClocks = 20 * ClocksPerMicrosecond; // one host poll: a few ISA cycles
constexpr std::uint8_t IcrHf0 = 0x08, CvrHc = 0x80;
} // namespace

std::uint8_t ControllerHost::portRead(unsigned reg) {
    runFor(ClocksPerMicrosecond);
    return core_.hostRead(reg);
}

void ControllerHost::portWrite(unsigned reg, std::uint8_t value) {
    runFor(ClocksPerMicrosecond);
    core_.hostWrite(reg, value);
}

void ControllerHost::runFor(std::uint64_t clocks) {
    const std::uint64_t until = core_.clock() + clocks;
    // run may come back before the target clock, so it is called again until the time is used up;
    // an illegal instruction or STOP ends the wait with an exception instead.
    while (core_.clock() < until) {
        const auto result = core_.run(until);
        if (result.reason == dsp56k::StopReason::IllegalInstruction)
            throw std::runtime_error("controller hit an illegal instruction");
        if (result.reason == dsp56k::StopReason::Stopped)
            throw std::runtime_error("controller executed STOP");
    }
}

void ControllerHost::waitUntil(const std::function<bool()> &done, const char *what) {
    for (std::uint64_t poll = 0; !done(); ++poll) {
        if (poll == WaitLimitPolls)
            throw ControllerTimeout(std::string("controller never got to: ") + what);
        runFor(PollClocks);
    }
}

void ControllerHost::boot(const std::uint8_t *image, std::size_t bytes) {
    // The unit is reset while the core is held in reset, so the program starts against a unit in
    // its reset state.
    core_.setResetLine(true);
    unit_.resetUnit();
    core_.setResetLine(false);
    for (std::size_t i = 0; i + 2 < bytes; i += 3)
        sendWord(std::uint32_t{image[i]} << 16 | std::uint32_t{image[i + 1]} << 8 | image[i + 2]);
    const std::uint8_t icr = portRead(dsp56k::hostreg::ICR);
    portWrite(dsp56k::hostreg::ICR, icr | IcrHf0);
}

void ControllerHost::sendWord(std::uint32_t word) {
    waitUntil([&] { return (isr() & IsrTxde) != 0; }, "TXDE");
    portWrite(dsp56k::hostreg::TXH, (word >> 16) & 0xFF);
    portWrite(dsp56k::hostreg::TXM, (word >> 8) & 0xFF);
    portWrite(dsp56k::hostreg::TXL, word & 0xFF);
}

void ControllerHost::hostCommand(unsigned vector) {
    waitUntil([&] { return (portRead(dsp56k::hostreg::CVR) & CvrHc) == 0; }, "HC clear");
    portWrite(dsp56k::hostreg::CVR, static_cast<std::uint8_t>(vector | CvrHc));
}

void ControllerHost::hostCommand(unsigned vector, std::uint16_t data) {
    hostCommand(vector);
    sendWord(data);
}

void ControllerHost::sendList(const std::vector<ListEntry> &entries) {
    hostCommand(hcBeginList);
    // An opExposureCount entry (4) with parameter 5 is sent as 5 << 8 | 4 = 0x000504.
    for (const ListEntry &entry : entries)
        sendWord(std::uint32_t{entry.parameter} << 8 | entry.opcode);
    sendWord(opEnd);
}

void ControllerHost::runList() {
    // Leftover words have to go before the list starts, or readFrame would return them as the
    // start of the new frame.
    unit_.resetFifo();
    waitIdle();
    hostCommand(hcRunList);
}

void ControllerHost::sendAndRunList(const std::vector<ListEntry> &entries) {
    sendList(entries);
    runList();
}

void ControllerHost::waitIdle() {
    waitUntil([&] { return idle(); }, "idle (HF2 and HF3 clear)");
}

std::vector<std::uint16_t> ControllerHost::readFrame(std::size_t words) {
    std::vector<std::uint16_t> frame;
    waitUntil([&] { return !unit_.fifoEmpty() && (isr() & IsrHf2) != 0; }, "frame data");
    waitUntil(
        [&] {
            while (!unit_.fifoEmpty() && frame.size() < words)
                frame.push_back(unit_.popFifo());
            // isr() lets the controller run for another microsecond, so a word may arrive after
            // the loop above; the FIFO is therefore tested again before an ended readout counts as
            // finished.
            const std::uint8_t status = isr();
            const bool ended = (status & IsrHf2) == 0 || (status & IsrHf3) != 0;
            return frame.size() == words || (ended && unit_.fifoEmpty());
        },
        "end of the frame");
    return frame;
}

} // namespace brantis::firmware::test
