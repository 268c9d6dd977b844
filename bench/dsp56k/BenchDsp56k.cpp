// Emulated instructions per second: a host-flag polling loop, a DO loop of MAC with two moves, and
// a DO loop of assorted data ALU operations with every common move class.
// Targets on the 2-core build machine: 100 M/s polling, 40 M/s MAC, 40 M/s assorted.
#include "dsp56k/Core.h"

#include <benchmark/benchmark.h>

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
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["ratio_to_target"] =
        benchmark::Counter(static_cast<double>(instructions) / 100e6, benchmark::Counter::kIsRate);
}
BENCHMARK(HostFlagPolling)->Unit(benchmark::kMillisecond);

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
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["ratio_to_target"] =
        benchmark::Counter(static_cast<double>(instructions) / 40e6, benchmark::Counter::kIsRate);
}
BENCHMARK(MacLoop)->Unit(benchmark::kMillisecond);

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
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["ratio_to_target"] =
        benchmark::Counter(static_cast<double>(instructions) / 40e6, benchmark::Counter::kIsRate);
}
BENCHMARK(AssortedAluLoop)->Unit(benchmark::kMillisecond);

} // namespace
