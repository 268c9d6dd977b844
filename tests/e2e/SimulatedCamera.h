// The simulator variant of the driver as an application uses it: loaded at run time, set up
// through the environment and a registry store of its own, reached only through the exports.
#pragma once

#include "CameraHome.h"
#include "KevraLibrary.h"

#include <kevra/kevra.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// The loaded simulator variant; loaded once per process (the simulated unit lives as long as
// the process).
const kevra::Library &Kevra();

// The configuration every test of a process puts into the registry: the simulator reads the
// head's geometry once per process, so all tests of one process share its CCD.
using brantis::testing::TestCcd;
using brantis::testing::TestConfig;

// Resolution the driver reports for each converter option (0 ... 5).
int AdcBitsOf(int adcOption);
// Resolution the unit converts at: that of the program image the option loads (option 2,
// 200 kHz at 12 bits, runs the 14-bit program).
int ConvertedBitsOf(int adcOption);

// A private configuration folder for one test: registry store, card state file, ramp scene
// and the given time factor, all set in the environment before the driver is initialised.
class SimulatedCameraHome {
public:
    SimulatedCameraHome(const TestConfig &config, const std::string &timeFactor);
    ~SimulatedCameraHome();
    SimulatedCameraHome(const SimulatedCameraHome &) = delete;
    SimulatedCameraHome &operator=(const SimulatedCameraHome &) = delete;

    const std::filesystem::path &Folder() const { return home_.Folder(); }

private:
    brantis::testing::CameraHome home_;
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
