// The board's own handlers for its I/O registers: a core on a board that offers them runs a program
// of every decode-time I/O access exactly as a core on the same board reached through read() and
// write() does: the same registers and clock after every instruction, the same accesses at the
// same clocks with the same values; and both as the emulator did before it had such handlers.
#include "A56Object.h"
#include "RamBus.h"
#include "dsp56k/Core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace dsp56k::test {
namespace {

struct Access {
    bool write;
    Space space;
    std::uint16_t address;
    Word value;
    std::uint64_t clock;
    bool operator==(const Access &) const = default;
};

// RAM with a device on the I/O pages whose stalls depend on the clock, as the converter's do:
// an I/O read completes one conversion time after the previous one. Every access is logged.
class DeviceBus : public RamBus {
public:
    Word read(Space s, std::uint16_t a, BusCycle &cycle) override {
        if (a >= 0xFFC0 && s != Space::P) {
            const std::uint64_t done = std::max(cycle.clock, ready_);
            cycle.waitClocks += done - cycle.clock;
            ready_ = done + 40;
            y[a] = (y[a] + 0x010203) & 0xFFFFFF; // a new value at each read
        }
        const Word v = RamBus::read(s, a, cycle);
        log.push_back({false, s, a, v, cycle.clock});
        return v;
    }
    void write(Space s, std::uint16_t a, Word v, BusCycle &cycle) override {
        if (a >= 0xFFC0 && s != Space::P)
            cycle.waitClocks += 3;
        RamBus::write(s, a, v, cycle);
        log.push_back({true, s, a, v, cycle.clock});
    }

    std::vector<Access> log;

private:
    std::uint64_t ready_ = 0;
};

// The same board, offering its own handlers for every I/O page register (which do what read()
// and write() do); it counts the accesses that still come through read() and write().
class HandlerBus : public DeviceBus {
public:
    Word read(Space s, std::uint16_t a, BusCycle &cycle) override {
        if (a >= 0xFFC0 && s != Space::P && !inHandler_)
            ++ioThroughBus;
        return DeviceBus::read(s, a, cycle);
    }
    void write(Space s, std::uint16_t a, Word v, BusCycle &cycle) override {
        if (a >= 0xFFC0 && s != Space::P && !inHandler_)
            ++ioThroughBus;
        DeviceBus::write(s, a, v, cycle);
    }
    IoHandlers ioHandlers(Space space, std::uint16_t address) override {
        return {.read = space == Space::X ? &handlerRead<Space::X> : &handlerRead<Space::Y>,
                .write = space == Space::X ? &handlerWrite<Space::X> : &handlerWrite<Space::Y>,
                .device = &registers_[space == Space::Y][address & 0x3F]};
    }

    unsigned ioThroughBus = 0, handlerCalls = 0;

private:
    struct Register {
        HandlerBus *bus;
        std::uint16_t address;
    };
    template <Space S> static IoRead handlerRead(void *device, std::uint64_t clock) {
        auto &r = *static_cast<Register *>(device);
        BusCycle cycle{clock, 0};
        ++r.bus->handlerCalls;
        r.bus->inHandler_ = true;
        const Word v = r.bus->read(S, r.address, cycle);
        r.bus->inHandler_ = false;
        return {v, cycle.waitClocks};
    }
    template <Space S>
    static std::uint64_t handlerWrite(void *device, Word value, std::uint64_t clock) {
        auto &r = *static_cast<Register *>(device);
        BusCycle cycle{clock, 0};
        ++r.bus->handlerCalls;
        r.bus->inHandler_ = true;
        r.bus->write(S, r.address, value, cycle);
        r.bus->inHandler_ = false;
        return cycle.waitClocks;
    }
    Register registers_[2][64] = {};
    bool inHandler_ = false;

public:
    HandlerBus() {
        for (unsigned space = 0; space < 2; ++space)
            for (unsigned pp = 0; pp < 64; ++pp)
                registers_[space][pp] = {this, static_cast<std::uint16_t>(0xFFC0 | pp)};
    }
};

std::uint64_t checksum(const std::vector<Access> &log) { // FNV-1a over every field
    std::uint64_t hash = 0xCBF29CE484222325u;
    const auto mix = [&](std::uint64_t v) {
        for (int byte = 0; byte < 8; ++byte, v >>= 8)
            hash = (hash ^ (v & 0xFF)) * 0x100000001B3u;
    };
    for (const Access &a : log) {
        mix(a.write);
        mix(static_cast<unsigned>(a.space));
        mix(a.address);
        mix(a.value);
        mix(a.clock);
    }
    return hash;
}

auto state(const Core &core) {
    const Registers &r = core.registers();
    return std::tuple(core.clock(), r.pc, r.sr, r.a, r.b, r.x0, r.x1, r.y0, r.y1, r.r, r.n, r.la,
                      r.lc, r.sp);
}

TEST(IoHandlers, RunEveryIoAccessAsReadAndWriteDo) {
    DeviceBus plainBus;
    HandlerBus handlerBus;
    Core plain(plainBus), direct(handlerBus);
    const auto program = loadObject("io_handlers");
    for (Core *core : {&plain, &direct}) {
        core->reset(OperatingMode::SingleChip);
        loadInto(*core, program);
    }
    std::uint64_t clockAtStop = 0;
    for (int step = 0; step < 200; ++step) {
        const RunResult a = plain.run(plain.clock() + 1);
        const RunResult b = direct.run(direct.clock() + 1);
        ASSERT_EQ(a.reason, b.reason) << "step " << step;
        ASSERT_EQ(state(plain), state(direct))
            << "step " << step << std::hex << " at pc $" << plain.registers().pc;
        if (a.reason == StopReason::Stopped)
            break;
        clockAtStop = plain.clock();
    }
    EXPECT_EQ(plain.registers().pc, direct.registers().pc);
    EXPECT_EQ(plainBus.log, handlerBus.log);
    // recorded with the emulator before I/O handlers and decode-time MOVEP existed
    EXPECT_EQ(clockAtStop, 1184u);
    EXPECT_EQ(plainBus.log.size(), 52u);
    EXPECT_EQ(checksum(plainBus.log), 0x3A94285FF88E1025u);
    EXPECT_EQ(plainBus.p, handlerBus.p);
    EXPECT_EQ(plain.peek(Space::X, 0x1000), direct.peek(Space::X, 0x1000));
    EXPECT_GT(handlerBus.handlerCalls, 40u);
    EXPECT_EQ(handlerBus.ioThroughBus, 0u) << "every I/O access went through the handlers";
}

} // namespace
} // namespace dsp56k::test
