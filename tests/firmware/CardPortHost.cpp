// The driver's side of the card for the firmware tests on the simulated camera.
#include "CardPortHost.h"

#include <string>

namespace brantis::firmware::test {

namespace {
// Plays the driver's part against the card's registers, reached as offsets from base_ through
// ports_. initController has to run first, as it loads the program that answers the rest; after
// that a list is sent, run, and its frame read back from the FIFO. The waits go through waitFor,
// which turns a hang into a ControllerTimeout.
constexpr std::size_t Block = FifoBlockWords; // words moved per half-full FIFO
} // namespace

template <typename Done> void CardPortHost::waitFor(Done done, const char *what) {
    for (std::uint64_t poll = 0; !done(); ++poll)
        if (poll == PollLimit)
            throw ControllerTimeout(std::string("controller never got to: ") + what);
}

void CardPortHost::sendWord(std::uint32_t word) {
    waitFor([&] { return (read(HostIsr) & IsrTxde) != 0; }, "TXDE");
    // TXL goes last because writing it is what passes the word on to the DSP; 0x123456 goes out as
    // 12, 34, 56.
    write(Txh, static_cast<std::uint8_t>(word >> 16));
    write(Txm, static_cast<std::uint8_t>(word >> 8));
    write(Txl, static_cast<std::uint8_t>(word));
}

void CardPortHost::hostCommand(unsigned vector) {
    // HC stays set until the controller takes the command, so writing sooner would overwrite one
    // still pending.
    waitFor([&] { return (read(HostCvr) & CvrHc) == 0; }, "HC clear");
    write(HostCvr, static_cast<std::uint8_t>(vector | CvrHc));
}

void CardPortHost::hostCommand(unsigned vector, std::uint16_t data) {
    hostCommand(vector);
    sendWord(data);
}

std::uint16_t CardPortHost::readFifoWord() {
    std::uint16_t word = 0;
    ports_.ReadWords(static_cast<std::uint16_t>(base_ + FifoData), &word, 1);
    return word;
}

void CardPortHost::waitIdle() {
    waitFor([&] { return (read(HostIsr) & (IsrHf2 | IsrHf3)) == 0; }, "idle");
}

void CardPortHost::waitIsr(std::uint8_t bits) {
    waitFor([&] { return (read(HostIsr) & bits) == bits; }, "host flags");
}

void CardPortHost::resetFifo() {
    // Both writes start from the same reading, so the other control bits survive and the run bit
    // ends up set whatever it was before.
    const std::uint8_t control = read(Control);
    write(Control, control & ~ControlFifoRun);
    write(Control, control | ControlFifoRun);
}

void CardPortHost::initController(const std::uint8_t *image, std::size_t bytes,
                                  std::uint8_t adcRegister, const ControllerSettings &settings) {
    write(Control, read(Control) & ~ControlDspRun);
    write(Control, read(Control) | ControlDspRun);
    for (std::size_t i = 0; i + 2 < bytes; i += 3) {
        waitFor([&] { return (read(HostIsr) & IsrTxde) != 0; }, "TXDE");
        write(Txh, image[i]);
        write(Txm, image[i + 1]);
        write(Txl, image[i + 2]);
    }
    // HF0 tells the DSP's boot loader that the program is complete, so it must not rise before the
    // last word.
    write(HostIcr, read(HostIcr) | IcrHf0);
    write(Control, read(Control) & ~ControlHalfFullInterrupt);
    write(Control, read(Control) & ~ControlGate); // gate closed
    write(Adc, adcRegister);
    waitIdle();
    // The driver's own hand-over, so that the firmware is tested on what the driver sends.
    const ControllerConfiguration configuration{settings.parallelDelay, settings.parallelStates,
                                                settings.shutterCloseDelay,
                                                settings.shutterOpenDelay, settings.preampOnDelay};
    for (const ConfigurationCommand &command : ConfigurationCommands(configuration)) {
        if (command.Value)
            hostCommand(command.Vector, *command.Value);
        else
            hostCommand(command.Vector);
    }
}

void CardPortHost::initController(const std::uint8_t *image, std::size_t bytes,
                                  std::uint8_t adcRegister, std::uint16_t shutterOpenDelay,
                                  std::uint16_t shutterCloseDelay) {
    // The two delays swap places here because designated initialisers must follow the struct's
    // order; the fields not named keep their defaults, such as 42 for parallelDelay.
    initController(image, bytes, adcRegister,
                   {.shutterCloseDelay = shutterCloseDelay, .shutterOpenDelay = shutterOpenDelay});
}

void CardPortHost::sendList(const std::vector<ListEntry> &entries) {
    hostCommand(hcBeginList);
    for (const ListEntry &entry : entries)
        sendWord(std::uint32_t{entry.parameter} << 8 | entry.opcode);
    sendWord(opEnd);
}

void CardPortHost::runList(bool readsFrame) {
    if (readsFrame)
        resetFifo();
    waitIdle();
    hostCommand(hcRunList);
}

void CardPortHost::startList(const std::vector<ListEntry> &entries, bool readsFrame) {
    sendList(entries);
    runList(readsFrame);
}

std::vector<std::uint16_t> CardPortHost::readFrame(std::size_t words) {
    std::vector<std::uint16_t> frame;
    // Without the wait for HF2, the loop below could take the flag still being clear before the
    // readout for its end.
    waitFor([&] { return (read(FifoStatus) & StatusNotEmpty) && (read(HostIsr) & IsrHf2); },
            "frame data");
    std::size_t remaining = words;
    waitFor(
        [&] {
            const std::uint8_t status = read(FifoStatus);
            if (!(status & StatusNotFull))
                return true; // overflowed: the caller sees a short frame
            // Half full guarantees a whole block, so it is read without checking each word. 5000
            // words take two blocks of 2048, and the last 904 are left for the drain below.
            if (!(status & StatusBelowHalf) && remaining >= Block) {
                frame.resize(frame.size() + Block);
                ports_.ReadWords(static_cast<std::uint16_t>(base_ + FifoData),
                                 frame.data() + frame.size() - Block, Block);
                remaining -= Block;
                return remaining == 0;
            }
            // HF2 alone means the readout is still going on, so polling continues; HF2 clear or
            // HF3 set lets the drain begin.
            const std::uint8_t flags = read(HostIsr);
            if ((flags & IsrHf2) && !(flags & IsrHf3))
                return false;
            // The FIFO may run empty before the count is reached, which gives a short frame; words
            // beyond the count stay in it.
            while (remaining > 0 && (read(FifoStatus) & StatusNotEmpty)) {
                std::uint16_t word = 0;
                ports_.ReadWords(static_cast<std::uint16_t>(base_ + FifoData), &word, 1);
                frame.push_back(word);
                --remaining;
            }
            return true;
        },
        "end of the frame");
    return frame;
}

} // namespace brantis::firmware::test
