// The simulator variant of the driver as an application uses it: loaded at run time, set up
// through the environment and a registry store of its own, reached only through the exports.
#pragma once

#include <kevra/kevra.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// The exports a test calls, resolved from the loaded library.
struct KevraExports {
    decltype(&pl_kevra_init) kevra_init;
    decltype(&pl_kevra_uninit) kevra_uninit;
    decltype(&pl_cam_open) cam_open;
    decltype(&pl_cam_close) cam_close;
    decltype(&pl_error_code) error_code;
    decltype(&pl_get_param) get_param;
    decltype(&pl_set_param) set_param;
    decltype(&pl_exp_setup_seq) exp_setup_seq;
    decltype(&pl_exp_start_seq) exp_start_seq;
    decltype(&pl_exp_check_status) exp_check_status;
    decltype(&pl_exp_abort) exp_abort;
};

// Loads the library once per process (the simulated unit lives as long as the process).
const KevraExports &Kevra();

// The CCD that every test of a process puts into the registry: the simulator reads the
// head's geometry once per process, so all tests of one process share it.
struct TestCcd {
    uint16_t serialSize = 96;
    uint16_t parallelSize = 64;
    uint16_t preScan = 4;
    uint16_t postScan = 3;
    uint16_t parallelDelay = 2; // microseconds
    uint16_t parallelStates = 2;
    uint16_t clearCount = 1;
};

// Main configuration values of the registry store.
struct TestConfig {
    uint32_t address = 0x220;
    int adcOption = 3;
    TestCcd ccd;
};

// Resolution the driver reports for each converter option (0 ... 5).
int AdcBitsOf(int adcOption);
// Resolution the unit converts at: that of the program image the option loads. Option 2
// (200 kHz, 12 bits) shares the 14-bit 200 kHz image with option 3.
int ConvertedBitsOf(int adcOption);

// A private configuration folder for one test: registry store, card state file, ramp scene
// and the given time factor, all set in the environment before the driver is initialised.
class SimulatedCameraHome {
public:
    SimulatedCameraHome(const TestConfig &config, const std::string &timeFactor);
    ~SimulatedCameraHome();
    SimulatedCameraHome(const SimulatedCameraHome &) = delete;
    SimulatedCameraHome &operator=(const SimulatedCameraHome &) = delete;

    const std::filesystem::path &Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// The ramp scene's binned frame for `region`: (r + 2c) mod 4096 per unbinned pixel, summed
// over the binning, clipped at 2^bits - 1; partial bins at the end are dropped.
std::vector<uint16_t> RampFrame(const ExposureRegion &region, int bits);

// Result of polling a started sequence.
struct PollResult {
    bool complete = false; // StatusComplete was written
    bool failed = false;   // an export returned false
    int16_t errorCode = 0; // pl_error_code after a failure
};

// Polls pl_exp_check_status until the sequence completes, an export fails, or
// `limitSeconds` of wall time have passed (then neither flag is set).
PollResult PollUntilComplete(double limitSeconds = 20.0);

} // namespace e2e
