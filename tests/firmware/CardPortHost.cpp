// The driver's side of the card for the firmware tests on the simulated camera.
#include "CardPortHost.h"

#include <string>

namespace brantis::firmware::test {

namespace {
constexpr std::uint8_t StatusNotFull = 0x80, StatusNotEmpty = 0x40, StatusBelowHalf = 0x20;
constexpr std::size_t Block = 2048; // words moved per half-full FIFO
} // namespace

template <typename Done> void CardPortHost::waitFor(Done done, const char *what) {
    for (std::uint64_t poll = 0; !done(); ++poll)
        if (poll == PollLimit)
            throw ControllerTimeout(std::string("controller never got to: ") + what);
}

void CardPortHost::sendWord(std::uint32_t word) {
    waitFor([&] { return (read(HostIsr) & IsrTxde) != 0; }, "TXDE");
    write(Txh, static_cast<std::uint8_t>(word >> 16));
    write(Txm, static_cast<std::uint8_t>(word >> 8));
    write(Txl, static_cast<std::uint8_t>(word));
}

void CardPortHost::hostCommand(unsigned vector) {
    waitFor([&] { return (read(HostCvr) & 0x80) == 0; }, "HC clear");
    write(HostCvr, static_cast<std::uint8_t>(vector | 0x80));
}

void CardPortHost::waitIdle() {
    waitFor([&] { return (read(HostIsr) & (IsrHf2 | IsrHf3)) == 0; }, "idle");
}

void CardPortHost::waitIsr(std::uint8_t bits) {
    waitFor([&] { return (read(HostIsr) & bits) == bits; }, "host flags");
}

void CardPortHost::resetFifo() {
    const std::uint8_t control = read(Control);
    write(Control, control & ~0x01);
    write(Control, control | 0x01);
}

void CardPortHost::initController(const std::uint8_t *image, std::size_t bytes,
                                  std::uint8_t adcRegister, std::uint16_t shutterOpenDelay,
                                  std::uint16_t shutterCloseDelay) {
    write(Control, read(Control) & ~0x04);
    write(Control, read(Control) | 0x04);
    for (std::size_t i = 0; i + 2 < bytes; i += 3) {
        waitFor([&] { return (read(HostIsr) & IsrTxde) != 0; }, "TXDE");
        write(Txh, image[i]);
        write(Txm, image[i + 1]);
        write(Txl, image[i + 2]);
    }
    write(HostIcr, read(HostIcr) | 0x08);
    write(Control, read(Control) & ~0x20);
    write(Control, read(Control) & ~0x08); // gate closed
    write(Adc, adcRegister);
    waitIdle();
    const std::pair<unsigned, int> configuration[] = {{hcParallelDelay, 42},
                                                      {hcParallelStates, 6},
                                                      {hcMppExposureOff, -1},
                                                      {hcMppClockingOff, -1},
                                                      {hcShutterCloseDelay, shutterCloseDelay},
                                                      {hcShutterOpenDelay, shutterOpenDelay},
                                                      {hcPreampOnDelay, 0}};
    for (const auto &[vector, data] : configuration) {
        hostCommand(vector);
        if (data >= 0)
            sendWord(static_cast<std::uint32_t>(data));
    }
}

void CardPortHost::startList(const std::vector<ListEntry> &entries, bool readsFrame) {
    hostCommand(hcBeginList);
    for (const ListEntry &entry : entries)
        sendWord(std::uint32_t{entry.parameter} << 8 | entry.opcode);
    sendWord(opEnd);
    if (readsFrame)
        resetFifo();
    waitIdle();
    hostCommand(hcRunList);
}

std::vector<std::uint16_t> CardPortHost::readFrame(std::size_t words) {
    std::vector<std::uint16_t> frame;
    waitFor([&] { return (read(FifoStatus) & StatusNotEmpty) && (read(HostIsr) & IsrHf2); },
            "frame data");
    std::size_t remaining = words;
    waitFor(
        [&] {
            const std::uint8_t status = read(FifoStatus);
            if (!(status & StatusNotFull))
                return true; // overflowed: the caller sees a short frame
            if (!(status & StatusBelowHalf) && remaining >= Block) {
                frame.resize(frame.size() + Block);
                ports_.ReadWords(static_cast<std::uint16_t>(base_ + FifoData),
                                 frame.data() + frame.size() - Block, Block);
                remaining -= Block;
                return remaining == 0;
            }
            const std::uint8_t flags = read(HostIsr);
            if ((flags & IsrHf2) && !(flags & IsrHf3))
                return false;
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
