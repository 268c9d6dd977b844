// Speed of whole acquisitions on the simulated camera: a full frame of the built-in KAF 1400
// (1317 x 1035, 42 us x 6 parallel states a row, 5 clears) through the driver's exports, for
// each converter option and for the ramp and the sky scene, the unit running free of the wall
// clock. The driver's code and the simulated unit are linked in, so that the firmware's own
// clock can be read: it gives the physical time the real camera would take for the acquisition
// (clears, exposure, row transfers, discards and pixels).
// RealTimeFactor = that physical time / processor time; PixelRealTimeFactor counts the pixels'
// converter time only (pixels x pixel time), the measure of earlier reports.
#include "BenchStatistics.h"
#include "PortIO.h"
#include "Scene.h"
#include "SimulatedCamera.h"
#include "SimulatedUnit.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace e2e;

// The built-in catalogue's KAF 1400.
const TestCcd Kaf1400{.serialSize = 1317,
                      .parallelSize = 1035,
                      .preScan = 26,
                      .postScan = 5,
                      .parallelDelay = 42,
                      .parallelStates = 6,
                      .clearCount = 5};

const char *const Scenes[] = {"ramp", "sky"};

// Polls the status as an application does (without sleeping: the unit runs free) until the
// frame is complete; false when an export failed or a minute went by.
bool AwaitFrame() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        int16_t status = 0;
        uint32_t bytes = 0;
        if (!pl_exp_check_status(KEVRA_CAMERA_HANDLE, &status, &bytes))
            return false;
        if (status == StatusComplete)
            return true;
    }
    return false;
}

// Arguments: converter option (0 ... 5), scene (index into Scenes).
void FullFrameAcquisition(benchmark::State &state) {
    TestConfig config;
    config.adcOption = static_cast<int>(state.range(0));
    config.ccd = Kaf1400;
    SimulatedCameraHome home(config, "0"); // the registry the driver reads
    const sim::CcdGeometry geometry{Kaf1400.serialSize, Kaf1400.parallelSize, Kaf1400.preScan,
                                    Kaf1400.postScan};
    sim::UnitOptions options;
    options.geometry = geometry;
    options.scene = sim::MakeScene(Scenes[state.range(1)], geometry, 1);
    options.timeFactor = 0;
    sim::SimulatedUnit unit(std::move(options));
    platform::SetPorts(&unit);
    struct Unplug {
        ~Unplug() {
            pl_kevra_uninit();
            platform::SetPorts(nullptr);
        }
    } unplug;

    int16_t handle = 0;
    uint16_t pixelTimeNs = 0;
    uint32_t bytes = 0;
    const auto last = [](uint16_t count) { return static_cast<uint16_t>(count - 1); };
    const ExposureRegion region{0, last(Kaf1400.serialSize), 1, 0, last(Kaf1400.parallelSize), 1};
    if (!pl_kevra_init() || !pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0) ||
        !pl_get_param(handle, PixelTimeParam, AttrCurrent, &pixelTimeNs) ||
        !pl_exp_setup_seq(handle, 1, 1, &region, ExposureTimed, 0, &bytes)) {
        state.SkipWithError("the driver did not start on the simulator");
        return;
    }
    std::vector<uint16_t> frame(bytes / 2);

    double physical = 0; // simulated seconds
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        const uint64_t start = unit.Clock();
        if (!pl_exp_start_seq(handle, frame.data()) || !AwaitFrame()) {
            state.SkipWithError("the frame did not arrive");
            break;
        }
        physical +=
            static_cast<double>(unit.Clock() - start) / (sim::DspClocksPerMicrosecond * 1e6);
        benchmark::DoNotOptimize(frame.data());
    }
    // the same processor time as the benchmark's own, kept here so the factors print as ratios
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double frames = static_cast<double>(state.iterations());
    const double pixelSeconds = static_cast<double>(frame.size()) * pixelTimeNs * 1e-9;
    state.counters["PixelTimeNs"] = pixelTimeNs;
    state.counters["SimulatedSeconds"] = frames > 0 ? physical / frames : 0;
    state.counters["RealTimeFactor"] = cpu > 0 ? physical / cpu : 0;
    state.counters["PixelRealTimeFactor"] = cpu > 0 ? pixelSeconds * frames / cpu : 0;
    state.SetLabel(Scenes[state.range(1)]);
}

// Converter options 0 (40 kHz) ... 5 (500 kHz), each on the ramp and the sky.
BENCHMARK(FullFrameAcquisition)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {0, 1}})
    ->ArgNames({"adc_option", "sky"})
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::Measured)
    ->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
