// A configuration folder of a test's own for the driver and the simulator (the folder to set
// as XDG_CONFIG_HOME): a registry file store holding a camera configuration as the
// configuration program saves it, one CCD definition active. Removed with the object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace brantis::testing {

struct TestCcd {
    uint16_t serialSize = 96;
    uint16_t parallelSize = 64;
    uint16_t preScan = 4;
    uint16_t postScan = 3;
    uint16_t parallelDelay = 2; // microseconds
    uint16_t parallelStates = 2;
    uint16_t clearCount = 1;
    std::string name = "Test CCD";
};

// The main values of the configuration; delays in milliseconds.
struct TestConfig {
    uint32_t address = 0x220;
    int adcOption = 3;
    uint16_t shutterDelay = 2; // opening and closing
    TestCcd ccd;
};

class CameraHome {
public:
    explicit CameraHome(const TestConfig &config);
    ~CameraHome();
    CameraHome(const CameraHome &) = delete;
    CameraHome &operator=(const CameraHome &) = delete;

    const std::filesystem::path &Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace brantis::testing
