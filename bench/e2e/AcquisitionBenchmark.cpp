// Speed of a whole acquisition on the simulated camera through the exports: a full KAF 1400
// frame (1317 x 1035) for each converter option, the unit running free of the wall clock.
// RealTimeFactor = physical readout time (pixels x pixel time) / wall time of the sequence;
// CpuRealTimeFactor divides by the processor time instead, which a busy machine leaves alone.
#include "SimulatedCamera.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace e2e;

void FullFrameAcquisition(benchmark::State &state) {
    TestConfig config;
    config.adcOption = static_cast<int>(state.range(0));
    config.ccd = TestCcd{1317, 1035, 26, 5, 2, 2, 1};
    SimulatedCameraHome home(config, "0");
    int16_t handle = 0;
    if (!Kevra().pl_kevra_init() || !Kevra().pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0)) {
        state.SkipWithError("the driver did not start on the simulator");
        return;
    }
    uint16_t pixelTimeNs = 0;
    Kevra().pl_get_param(handle, PixelTimeParam, AttrCurrent, &pixelTimeNs);
    const ExposureRegion region{0, 1316, 1, 0, 1034, 1};
    uint32_t bytes = 0;
    Kevra().pl_exp_setup_seq(handle, 1, 1, &region, ExposureTimed, 0, &bytes);
    std::vector<uint16_t> frame(bytes / 2);

    double wall = 0;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Kevra().pl_exp_start_seq(handle, frame.data())) {
            state.SkipWithError("the sequence did not start");
            break;
        }
        const PollResult poll = PollUntilComplete(120.0);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!poll.complete) {
            state.SkipWithError("the frame did not arrive");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double pixels = 1317.0 * 1035.0;
    const double physical = pixels * pixelTimeNs * 1e-9 * static_cast<double>(state.iterations());
    state.counters["PixelTimeNs"] = pixelTimeNs;
    state.counters["RealTimeFactor"] = wall > 0 ? physical / wall : 0;
    state.counters["CpuRealTimeFactor"] = cpu > 0 ? physical / cpu : 0;
    Kevra().pl_cam_close(handle);
    Kevra().pl_kevra_uninit();
}

// Converter options 0 (40 kHz) ... 5 (500 kHz, the target: 20 times faster than the camera).
BENCHMARK(FullFrameAcquisition)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
