// Writes the Wine tests' camera configuration through the registry file store, into
// $XDG_CONFIG_HOME/corvane/registry.reg; that file is what Wine's regedit then imports.
#include "WineTestConfiguration.h"

#include <ConfigurationKey.h>
#include <Registry.h>

#include <cstdio>
#include <exception>
#include <string>

// Fills the main key, then the key of the one CCD, and commits once at the end. Any std::exception
// on the way ends the run with status 1, so a calling script can stop before the import.
int main() {
    try {
        auto registry = platform::OpenCurrentUserRegistry();
        registry->DeleteKey(platform::ConfigurationKeyPath); // start from a clean key
        auto main = registry->OpenKey(platform::ConfigurationKeyPath, true);
        main->WriteDword("Address", WINE_TEST_ADDRESS);
        // Six pixels near 4000, binned 3 x 2, sum to about 24000, well above the 14-bit limit of
        // 16383.
        main->WriteDword("ADCOption", WINE_TEST_ADC_OPTION);
        main->WriteDword("ShutterOpenDelay", WINE_TEST_SHUTTER_DELAY);
        main->WriteDword("ShutterCloseDelay", WINE_TEST_SHUTTER_DELAY);
        main->WriteDword("PreampOnDelay", 0);
        main->WriteDword("PreampOffDelay", 5000);
        main->WriteString("ActiveCCD", WINE_TEST_CCD_NAME);

        // The same name macro feeds ActiveCCD and this path, so the active camera and its key
        // cannot drift apart.
        auto ccd = registry->OpenKey(*platform::CCDKeyPath(WINE_TEST_CCD_NAME), true);
        // Counting from 0, 2 x column reaches 4096 at column 2048, so 2080 leaves 32 columns past
        // the wrap.
        ccd->WriteDword("SerialSize", WINE_TEST_SERIAL_SIZE);
        ccd->WriteDword("ParallelSize", WINE_TEST_PARALLEL_SIZE);
        ccd->WriteDword("PreScan", WINE_TEST_PRE_SCAN);
        ccd->WriteDword("PostScan", WINE_TEST_POST_SCAN);
        ccd->WriteDword("ParallelDelay", WINE_TEST_PARALLEL_DELAY);
        ccd->WriteDword("ParallelStates", WINE_TEST_PARALLEL_STATES);
        ccd->WriteDword("PreflashDelay", 0);
        ccd->WriteDword("ClearCount", WINE_TEST_CLEAR_COUNT);
        ccd->WriteDword("MPPClocking", 0);
        ccd->WriteDword("MPPExposure", 0);
        ccd->WriteDword("FrameTransfer", 0);
        // Comes after the last write; an exception earlier skips it.
        registry->Commit();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "write-wine-configuration: %s\n", error.what());
        return 1;
    }
    return 0;
}
