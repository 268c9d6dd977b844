// Emulated DSP56001 instructions per second of processor time on the loops the firmware spends
// its time in: the readout loop of MOVEPs from the converter to the FIFO, a host-flag polling
// loop, a DO loop of MAC with two moves, and a DO loop of assorted data ALU operations with
// every common move class.
#include "BenchStatistics.h"
#include "dsp56k/Core.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

using namespace dsp56k;

void load(Core &core, std::initializer_list<Word> words) {
    core.reset(OperatingMode::SingleChip);
    std::uint16_t at = 0;
    for (Word w : words)
        core.poke(Space::P, at++, w);
}

constexpr std::uint64_t kClocksPerRun = 20'000'000; // one emulated second at 20 MHz

void reportRate(benchmark::State &state, std::uint64_t instructions) {
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

// The two registers of the firmware's readout loop, as a device as cheap as can be, so that the
// emulator's own cost is what is measured: a converter whose read stalls until its pixel is
// ready (one pixel time after the previous read, as the unit's does) and the cable into a
// 4096-word FIFO that wraps around. Like the electronics unit, it hands the core handlers of
// its own for the two registers.
class ConverterFifoBus final : public Bus {
public:
    static constexpr std::uint16_t kAdcRead = 0xFFC7;  // Y: converter result
    static constexpr std::uint16_t kFifoData = 0xFFCA; // Y: a word down the cable
    static constexpr std::uint64_t kPixelClocks = 40;  // 2 us at 20 MHz: the 500 kHz converter

    Word read(Space space, std::uint16_t address, BusCycle &cycle) override {
        return space == Space::Y && address == kAdcRead ? convert(cycle) : 0;
    }
    void write(Space space, std::uint16_t address, Word value, BusCycle &) override {
        if (space == Space::Y && address == kFifoData)
            push(value);
    }
    IoHandlers ioHandlers(Space space, std::uint16_t address) override {
        if (space == Space::Y && address == kAdcRead)
            return {.read =
                        [](void *bus, std::uint64_t clock) {
                            BusCycle cycle{clock, 0};
                            const Word value = static_cast<ConverterFifoBus *>(bus)->convert(cycle);
                            return IoRead{value, cycle.waitClocks};
                        },
                    .device = this};
        if (space == Space::Y && address == kFifoData)
            return {.write = [](void *bus, Word value, std::uint64_t) -> std::uint64_t {
                        static_cast<ConverterFifoBus *>(bus)->push(value);
                        return 0;
                    },
                    .device = this};
        return {};
    }

    std::uint64_t conversions() const { return conversions_; }
    std::uint16_t lastPushed() const { return fifo_[(pushed_ - 1) % fifo_.size()]; }

private:
    Word convert(BusCycle &cycle) {
        const std::uint64_t done = std::max(cycle.clock, ready_);
        cycle.waitClocks += done - cycle.clock;
        ready_ = done + kPixelClocks;
        return static_cast<Word>(++conversions_ & 0xFFFF);
    }
    void push(Word value) { fifo_[pushed_++ % fifo_.size()] = static_cast<std::uint16_t>(value); }

    std::uint64_t ready_ = 0;
    std::uint64_t conversions_ = 0;
    std::uint64_t pushed_ = 0;
    std::array<std::uint16_t, 4096> fifo_{};
};

// do #4095,done / movep y:<<$ffc7,y0 / movep y0,y:<<$ffca / done: jmp <0 -- opSerialRead's loop.
void MovepConverterToFifo(benchmark::State &state) {
    ConverterFifoBus bus;
    Core core(bus);
    load(core, {0x06FF8F, 0x000003, // do #4095,done
                0x094607,           // movep y:<<$ffc7,y0
                0x09C60A,           // movep y0,y:<<$ffca
                0x0C0000});         // done: jmp <0
    core.poke(Space::X, 0xFFFE, 0); // BCR: no wait states, as the firmware sets it
    for (auto _ : state)
        core.run(core.clock() + kClocksPerRun);
    benchmark::DoNotOptimize(bus.lastPushed());
    // two MOVEPs a conversion, and a DO and a JMP every 4095 conversions
    reportRate(state, bus.conversions() * 2 + bus.conversions() / 4095 * 2);
}
BENCHMARK(MovepConverterToFifo)->Unit(benchmark::kMillisecond)->Apply(bench::Measured);

// jclr #0,x:$ffe9,* : waiting for a word from the host, emulated (spin detection off).
void HostFlagPolling(benchmark::State &state) {
    EmptyBus bus;
    Core core(bus);
    load(core, {0x0AA980, 0x000000});
    core.setIdleSpinDetection(false);
    std::uint64_t instructions = 0;
    for (auto _ : state) {
        const std::uint64_t before = core.clock();
        core.run(before + kClocksPerRun);
        instructions += (core.clock() - before) / 6; // 6 clocks per JCLR
    }
    reportRate(state, instructions);
}
BENCHMARK(HostFlagPolling)->Unit(benchmark::kMillisecond)->Apply(bench::Measured);

// do #4095,end / mac y0,x0,a x:(r0)+,x0 y:(r4)+,y0 / end: jmp <0, over 256-word modulo buffers.
void MacLoop(benchmark::State &state) {
    EmptyBus bus;
    Core core(bus);
    load(core, {0x06FF8F, 0x000002, // do #4095,$3
                0xF098D2,           // mac y0,x0,a x:(r0)+,x0 y:(r4)+,y0
                0x0C0000});         // jmp <0
    core.registers().m[0] = 0xFF;
    core.registers().m[4] = 0xFF;
    for (std::uint16_t i = 0; i < 256; ++i) {
        core.poke(Space::X, i, 0x010000u * (i & 0x3F));
        core.poke(Space::Y, i, 0x7FFFFFu - i);
    }
    std::uint64_t instructions = 0;
    constexpr std::uint64_t kPassClocks = 4095 * 2 + 6 + 4; // MACs, DO, JMP
    for (auto _ : state) {
        const std::uint64_t before = core.clock();
        core.run(before + kClocksPerRun);
        instructions += (core.clock() - before) * (4095 + 2) / kPassClocks;
    }
    benchmark::DoNotOptimize(core.registers().a);
    reportRate(state, instructions);
}
BENCHMARK(MacLoop)->Unit(benchmark::kMillisecond)->Apply(bench::Measured);

// do #4095 over eight parallel instructions (each a different data ALU handler and move class),
// then jmp <0; address registers walk 256-word modulo buffers.
void AssortedAluLoop(benchmark::State &state) {
    EmptyBus bus;
    Core core(bus);
    load(core, {0x06FF8F, 0x000009, // do #4095,done
                0xF09840,           // add x0,a x:(r0)+,x0 y:(r4)+,y0
                0x45D97C,           // sub y1,b x:(r1)+,x1
                0x21C709,           // tfr a,b a,y1
                0x204A32,           // asl a (r2)+n2
                0x4FD56E,           // and x1,b y:(r5)-,y1
                0x251255,           // cmp y0,a #$12,x1
                0x56D81A,           // addl a,b x:(r0)+,a
                0x575BD9,           // mpyr x0,y0,b b,x:(r3)+
                0x0C0000});         // done: jmp <0
    for (unsigned n = 0; n < 8; ++n)
        core.registers().m[n] = 0xFF;
    core.registers().n[2] = 3;
    for (std::uint16_t i = 0; i < 256; ++i) {
        core.poke(Space::X, i, (0x012345u * i) & 0xFFFFFF);
        core.poke(Space::Y, i, (0x7FFFFFu - 0x010101u * i) & 0xFFFFFF);
    }
    std::uint64_t instructions = 0;
    constexpr std::uint64_t kPassClocks = 4095 * 8 * 2 + 6 + 4; // the body, DO, JMP
    for (auto _ : state) {
        const std::uint64_t before = core.clock();
        core.run(before + kClocksPerRun);
        instructions += (core.clock() - before) * (4095 * 8 + 2) / kPassClocks;
    }
    benchmark::DoNotOptimize(core.registers().b);
    reportRate(state, instructions);
}
BENCHMARK(AssortedAluLoop)->Unit(benchmark::kMillisecond)->Apply(bench::Measured);

} // namespace
