// A test's own configuration folder with a camera configuration in its registry file store.
#include "CameraHome.h"

#include "ConfigurationKey.h"
#include "FileRegistry.h"

#include <cstdlib>
#include <stdexcept>

namespace brantis::testing {

// Builds a temporary folder holding a registry file with the test's camera configuration, and
// removes it again in the destructor. The constructor creates the folder, opens the store inside
// it, writes the main values, then the CCD's own key, and commits at the end. It does not touch
// the environment, so the test has to point the driver at Folder() itself. A CCD name that gives
// no key path raises std::invalid_argument.
CameraHome::CameraHome(const TestConfig &config) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brantis-camera-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the path needs a writable buffer and is valid for
    // folder_ only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a configuration folder");
    folder_ = pattern;

    auto registry =
        platform::OpenFileRegistry(platform::CurrentUserRegistryPath(folder_.c_str(), nullptr));
    auto main = registry->OpenKey(platform::ConfigurationKeyPath, true);
    main->WriteDword("Address", config.address);
    main->WriteDword("ADCOption", static_cast<uint32_t>(config.adcOption));
    main->WriteDword("ShutterOpenDelay", config.shutterDelay);
    main->WriteDword("ShutterCloseDelay", config.shutterDelay);
    main->WriteDword("PreampOnDelay", 0);
    main->WriteDword("PreampOffDelay", 5000);
    main->WriteString("ActiveCCD", config.ccd.name);
    const auto ccdPath = platform::CCDKeyPath(config.ccd.name);
    if (!ccdPath)
        throw std::invalid_argument("no CCD definition can be named " + config.ccd.name);
    auto ccd = registry->OpenKey(*ccdPath, true);
    const TestCcd &c = config.ccd;
    // The first element spells out the pair type; the braced ones after it are converted to that
    // type.
    for (const auto &[name, value] : {std::pair<const char *, uint32_t>{"SerialSize", c.serialSize},
                                      {"ParallelSize", c.parallelSize},
                                      {"PreScan", c.preScan},
                                      {"PostScan", c.postScan},
                                      {"ParallelDelay", c.parallelDelay},
                                      {"ParallelStates", c.parallelStates},
                                      {"PreflashDelay", 0},
                                      {"ClearCount", c.clearCount},
                                      {"MPPClocking", 0},
                                      {"MPPExposure", 0},
                                      {"FrameTransfer", 0}})
        ccd->WriteDword(name, value);
    registry->Commit();
}

CameraHome::~CameraHome() {
    // A destructor must not throw, so this overload reports errors through the code.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

} // namespace brantis::testing
