// Loading of the simulator variant and the private configuration folder of each test.
#include "SimulatedCamera.h"

#include "ConverterOptions.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace e2e {

// Gives the end-to-end tests their simulated camera and the frames to compare it with. A
// SimulatedCameraHome puts its settings into the process environment, so it has to exist before a
// test initialises the driver through Kevra(), which loads the library on its first call. A
// started exposure is then followed by PollUntilComplete, while RampFrame computes the expected
// pixels without calling the driver.
const kevra::Library &Kevra() {
    // Kept loaded for the life of the process, as an application would.
    static const kevra::Library library(KEVRA_BRANTIS_SIM_LIBRARY);
    return library;
}

int AdcBitsOf(int adcOption) {
    // A negative option turns into a huge index in the cast, so at() throws std::out_of_range for
    // it too.
    return brantis::ConverterOptions.at(static_cast<size_t>(adcOption)).AdcBits;
}

int ConvertedBitsOf(int adcOption) {
    return brantis::ConverterOptions.at(static_cast<size_t>(adcOption)).ProgramBits;
}

SimulatedCameraHome::SimulatedCameraHome(const TestConfig &config, const std::string &timeFactor)
    : home_(config) {
    // The final 1 makes each call replace the value an earlier test left, as the destructor unsets
    // none of them.
    setenv("XDG_CONFIG_HOME", home_.Folder().c_str(), 1);
    setenv("BRANTIS_SIM_STATE", (home_.Folder() / "card.state").c_str(), 1);
    setenv("BRANTIS_SIM_SCENE", "ramp", 1);
    setenv("BRANTIS_SIM_TIME_FACTOR", timeFactor.c_str(), 1);
}

SimulatedCameraHome::~SimulatedCameraHome() = default;

std::vector<uint16_t> RampFrame(const ExposureRegion &region, int bits) {
    // Both ends are inclusive: 0 to 9 binned by 4 is 10 / 4 = 2 columns, and pixels 8 and 9 are
    // left out.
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
            // The clip has to come before the cast: 12 bits cap a sum of 5000 at 4095, while an
            // unclipped sum over 65535 would wrap.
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
        if (!Kevra().pl_exp_check_status(KEVRA_CAMERA_HANDLE, &status, &bytes)) {
            result.failed = true;
            result.errorCode = Kevra().pl_error_code();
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
