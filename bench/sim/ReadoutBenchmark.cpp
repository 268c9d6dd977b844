// Real-time factor of the simulated camera: a full KAF 1400 frame (1317 x 1035) read out
// by the readout test program through the DSP emulator and drained by the PC as the
// driver does, with the unit running free of the wall clock. RealTimeFactor = simulated
// readout time / wall time; above 1 the simulator keeps up with real hardware.
// CpuRealTimeFactor divides by the process's processor time instead, which a busy shared
// machine does not distort.
#include "RampScene.h"
#include "ReadoutTestProgram.h"
#include "Scene.h"
#include "SimulatedUnit.h"
#include "UnitHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using namespace sim;

void FullFrameReadout(benchmark::State &state) {
    const CcdGeometry ccd{1317, 1035, 26, 5};
    const auto adcRegister = static_cast<uint8_t>(state.range(0));
    const auto bin = static_cast<uint32_t>(state.range(1));
    UnitOptions options;
    options.geometry = ccd;
    options.scene = state.range(2) ? MakeScene("sky", ccd, 1) : std::make_unique<RampScene>(ccd);
    options.timeFactor = 0;
    SimulatedUnit unit(std::move(options));
    simtest::UnitHost host(unit);
    host.Boot(ReadoutTestProgram, ReadoutTestProgramSize);
    host.SetAdcRegister(adcRegister);
    const ReadoutRegion region{0, ccd.serialSize / bin, bin, 0, ccd.parallelSize / bin, bin, 16};

    double simulated = 0, wall = 0;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        const uint64_t startClock = unit.Clock();
        const auto start = std::chrono::steady_clock::now();
        host.ResetFifo();
        for (uint32_t word : region.ProgramWords(ccd)) {
            host.SendWord(word);
        }
        const auto pixels = host.ReadPixels(region.Pixels());
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        simulated +=
            static_cast<double>(unit.Clock() - startClock) / (DspClocksPerMicrosecond * 1e6);
        if (pixels.size() != region.Pixels()) {
            state.SkipWithError("the frame came back short");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["SimulatedSeconds"] = simulated / state.iterations();
    state.counters["RealTimeFactor"] = simulated / wall;
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.counters["CpuRealTimeFactor"] = simulated / cpu;
    state.counters["Pixels"] = region.Pixels();
}

// ADC register: 0x05 = 500 kHz (2 us a pixel, the fastest), 0x20 = 200 kHz, 0x3F = 40 kHz.
// Third argument: 0 the ramp, 1 the sky.
BENCHMARK(FullFrameReadout)
    ->Args({0x05, 1, 0})
    ->Args({0x20, 1, 0})
    ->Args({0x3F, 1, 0})
    ->Args({0x05, 2, 0})
    ->Args({0x05, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
