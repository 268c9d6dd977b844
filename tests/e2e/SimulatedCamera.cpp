// Loading of the simulator variant and the private configuration folder of each test.
#include "SimulatedCamera.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

template <typename Function> void Resolve(void *library, const char *name, Function &function) {
    void *symbol = dlsym(library, name);
    if (!symbol) {
        throw std::runtime_error(std::string("export missing: ") + name);
    }
    function = reinterpret_cast<Function>(symbol);
}

KevraExports Load() {
    // Kept loaded for the life of the process, as an application would.
    void *library = dlopen(KEVRA_BRANTIS_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        throw std::runtime_error(std::string("cannot load the driver: ") + dlerror());
    }
    KevraExports exports{};
    Resolve(library, "pl_kevra_init", exports.kevra_init);
    Resolve(library, "pl_kevra_uninit", exports.kevra_uninit);
    Resolve(library, "pl_cam_open", exports.cam_open);
    Resolve(library, "pl_cam_close", exports.cam_close);
    Resolve(library, "pl_error_code", exports.error_code);
    Resolve(library, "pl_get_param", exports.get_param);
    Resolve(library, "pl_set_param", exports.set_param);
    Resolve(library, "pl_exp_setup_seq", exports.exp_setup_seq);
    Resolve(library, "pl_exp_start_seq", exports.exp_start_seq);
    Resolve(library, "pl_exp_check_status", exports.exp_check_status);
    Resolve(library, "pl_exp_abort", exports.exp_abort);
    return exports;
}

std::string RegistryText(const TestConfig &config) {
    char text[2048];
    std::snprintf(text, sizeof text,
                  "REGEDIT4\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]\n"
                  "\"Address\"=dword:%08x\n"
                  "\"ADCOption\"=dword:%08x\n"
                  "\"ShutterOpenDelay\"=dword:00000002\n"
                  "\"ShutterCloseDelay\"=dword:00000002\n"
                  "\"PreampOnDelay\"=dword:00000000\n"
                  "\"PreampOffDelay\"=dword:00001388\n"
                  "\"ActiveCCD\"=\"Test CCD\"\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration\\Test CCD]\n"
                  "\"SerialSize\"=dword:%08x\n"
                  "\"ParallelSize\"=dword:%08x\n"
                  "\"PreScan\"=dword:%08x\n"
                  "\"PostScan\"=dword:%08x\n"
                  "\"ParallelDelay\"=dword:%08x\n"
                  "\"ParallelStates\"=dword:%08x\n"
                  "\"PreflashDelay\"=dword:00000000\n"
                  "\"ClearCount\"=dword:%08x\n"
                  "\"MPPClocking\"=dword:00000000\n"
                  "\"MPPExposure\"=dword:00000000\n"
                  "\"FrameTransfer\"=dword:00000000\n",
                  config.address, static_cast<unsigned>(config.adcOption), config.ccd.serialSize,
                  config.ccd.parallelSize, config.ccd.preScan, config.ccd.postScan,
                  config.ccd.parallelDelay, config.ccd.parallelStates, config.ccd.clearCount);
    return text;
}

} // namespace

const KevraExports &Kevra() {
    static const KevraExports exports = Load();
    return exports;
}

int AdcBitsOf(int adcOption) {
    static constexpr int Bits[] = {16, 14, 12, 14, 16, 12};
    return Bits[adcOption];
}

int ConvertedBitsOf(int adcOption) {
    static constexpr int Bits[] = {16, 14, 14, 14, 16, 12};
    return Bits[adcOption];
}

SimulatedCameraHome::SimulatedCameraHome(const TestConfig &config, const std::string &timeFactor) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brantis-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a configuration folder");
    }
    folder_ = pattern;
    std::filesystem::create_directories(folder_ / "corvane");
    std::ofstream(folder_ / "corvane" / "registry.reg") << RegistryText(config);
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    setenv("BRANTIS_SIM_STATE", (folder_ / "card.state").c_str(), 1);
    setenv("BRANTIS_SIM_SCENE", "ramp", 1);
    setenv("BRANTIS_SIM_TIME_FACTOR", timeFactor.c_str(), 1);
}

SimulatedCameraHome::~SimulatedCameraHome() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<uint16_t> RampFrame(const ExposureRegion &region, int bits) {
    const int columns = (region.SerialEnd - region.SerialStart + 1) / region.SerialBin;
    const int rows = (region.ParallelEnd - region.ParallelStart + 1) / region.ParallelBin;
    const long long maximum = (1LL << bits) - 1;
    std::vector<uint16_t> frame;
    frame.reserve(static_cast<size_t>(columns) * rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            long long sum = 0;
            for (int dr = 0; dr < region.ParallelBin; ++dr) {
                for (int dc = 0; dc < region.SerialBin; ++dc) {
                    const int r = region.ParallelStart + row * region.ParallelBin + dr;
                    const int c = region.SerialStart + column * region.SerialBin + dc;
                    sum += (r + 2 * c) % 4096;
                }
            }
            frame.push_back(static_cast<uint16_t>(std::min(sum, maximum)));
        }
    }
    return frame;
}

PollResult PollUntilComplete(double limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limitSeconds));
    PollResult result;
    while (std::chrono::steady_clock::now() < deadline) {
        int16_t status = -1;
        uint32_t bytes = 1;
        if (!Kevra().exp_check_status(KEVRA_CAMERA_HANDLE, &status, &bytes)) {
            result.failed = true;
            result.errorCode = Kevra().error_code();
            return result;
        }
        if (status == StatusComplete) {
            result.complete = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return result;
}

} // namespace e2e
