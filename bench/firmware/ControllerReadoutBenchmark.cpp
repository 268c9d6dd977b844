// Real-time factor of a full KAF 1400 frame (1317 x 1035, unbinned) read out by the
// controller program through the simulated camera, the list and the FIFO drain made as
// the driver makes them, the unit running free of the wall clock.
// RealTimeFactor = simulated time from hcRunList to the last pixel / wall time; above 1 the
// simulated camera with this program keeps up with the real one.
#include "CardPortHost.h"
#include "ControllerImages.h"
#include "RampScene.h"
#include "SimulatedUnit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace brantis;
using namespace brantis::firmware;
using namespace brantis::firmware::test;

// The images of the 500 kHz (2 us a pixel), 200 kHz and 40 kHz converters.
const ImageOption &Image(std::int64_t index) {
    const char names[] = {'E', 'C', 'A'};
    return ImageOf(names[index]);
}

void FullFrameReadout(benchmark::State &state) {
    const sim::CcdGeometry ccd{1317, 1035, 26, 5};
    const ImageOption &option = Image(state.range(0));
    sim::UnitOptions unitOptions;
    unitOptions.geometry = ccd;
    unitOptions.scene = std::make_unique<sim::RampScene>(ccd);
    unitOptions.timeFactor = 0;
    sim::SimulatedUnit unit(std::move(unitOptions));
    CardPortHost host(unit, 0x220);
    host.initController(option.image, *option.bytes, option.adcRegister);

    const auto u16 = [](std::uint32_t value) { return static_cast<std::uint16_t>(value); };
    const std::vector<ListEntry> list{{opExposureCount, 0},
                                      {opSerialBinning, 1},
                                      {opReadoutSpeed, 37},
                                      {opSerialDiscard, u16(ccd.SerialLength() * 5)},
                                      {opRepeat, u16(ccd.parallelSize)},
                                      {opParallelBin, 1},
                                      {opSerialDiscard, u16(ccd.preScan)},
                                      {opSerialRead, u16(ccd.serialSize)},
                                      {opSerialDiscard, u16(ccd.postScan)},
                                      {opEndRepeat}};
    const std::size_t pixels = std::size_t{ccd.serialSize} * ccd.parallelSize;

    double simulated = 0, wall = 0;
    for (auto _ : state) {
        const std::uint64_t startClock = unit.Clock();
        const auto start = std::chrono::steady_clock::now();
        host.startList(list, true);
        const std::vector<std::uint16_t> frame = host.readFrame(pixels);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        simulated += double(unit.Clock() - startClock) / (sim::DspClocksPerMicrosecond * 1e6);
        if (frame.size() != pixels) {
            state.SkipWithError("the frame came back short");
            return;
        }
        benchmark::DoNotOptimize(frame.data());
        host.waitIdle();
    }
    state.counters["SimulatedSeconds"] = simulated / double(state.iterations());
    state.counters["RealTimeFactor"] = simulated / wall;
}

BENCHMARK(FullFrameReadout)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("image_E_C_A")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
