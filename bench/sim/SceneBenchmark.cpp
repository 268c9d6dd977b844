// Cost of a scene per pixel against the ramp's: a full KAF 1400 frame cleared, exposed
// 1 s with the shutter open and converted pixel by pixel through the electronics unit's
// registers (no DSP), once with the ramp and once with the scene under test, in turns.
// NsPerPixel* are processor time per pixel of the frame; CostRatio = scene / ramp. Also
// the one-time cost of drawing a scene for a KAF 1400.
#include "RampScene.h"
#include "Scene.h"
#include "UnitBench.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

namespace {

using namespace sim;
using simtest::UnitBench;

const CcdGeometry Kaf1400{1317, 1035, 26, 5};

double ProcessorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// One frame as the readout test program takes it; returns processor seconds.
double Frame(UnitBench &bench, uint64_t &checksum) {
    const double start = ProcessorSeconds();
    bench.Write(io::CcdClear, 1);
    bench.Write(io::Shutter, 1);
    bench.Wait(1.0);
    bench.Write(io::Shutter, 0);
    const uint32_t length = Kaf1400.SerialLength();
    for (uint32_t row = 0; row < Kaf1400.parallelSize; ++row) {
        bench.Write(io::PclkShift, 1);
        for (uint32_t pixel = 0; pixel < length; ++pixel) {
            checksum += bench.Read(io::AdcRead);
        }
    }
    return ProcessorSeconds() - start;
}

void SceneAgainstRamp(benchmark::State &state, const std::string &scene) {
    UnitBench ramp{Kaf1400, std::make_unique<RampScene>(Kaf1400)};
    UnitBench tested{Kaf1400, MakeScene(scene, Kaf1400, 1)};
    double rampSeconds = 0, sceneSeconds = 0;
    uint64_t checksum = 0;
    for (auto _ : state) {
        rampSeconds += Frame(ramp, checksum);
        sceneSeconds += Frame(tested, checksum);
    }
    benchmark::DoNotOptimize(checksum);
    const double pixels = static_cast<double>(Kaf1400.SerialLength()) * Kaf1400.parallelSize *
                          static_cast<double>(state.iterations());
    state.counters["NsPerPixelRamp"] = 1e9 * rampSeconds / pixels;
    state.counters["NsPerPixelScene"] = 1e9 * sceneSeconds / pixels;
    state.counters["CostRatio"] = sceneSeconds / rampSeconds;
}

BENCHMARK_CAPTURE(SceneAgainstRamp, sky, std::string("sky"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(SceneAgainstRamp, flat, std::string("flat"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Drawing a scene once, when the simulator starts: stars, optics and sensor pattern.
void SceneSetUp(benchmark::State &state, const std::string &scene) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(MakeScene(scene, Kaf1400, 1));
    }
}

BENCHMARK_CAPTURE(SceneSetUp, sky, std::string("sky"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SceneSetUp, flat, std::string("flat"))->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
