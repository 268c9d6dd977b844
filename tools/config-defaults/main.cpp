// brantis-config-defaults: stores the configuration that the configuration program saves when
// its OK is pressed at the first start (the Pellix card at 0x220, 200 kHz at 14 bits, the
// built-in CCDs with the KAF 1400 active), for machines where the program cannot be shown.
#include "BrantisConfigExceptions.h"
#include "BrantisConfigSystem.h"

#include "Registry.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {
constexpr const char *KeyPath = "\\Software\\Corvane\\Brantis Configuration";

bool ConfigurationExists() {
    return platform::OpenCurrentUserRegistry()->OpenKey(KeyPath, false) != nullptr;
}
} // namespace

int main(int argc, char **argv) {
    const bool ifMissing = argc == 2 && std::strcmp(argv[1], "--if-missing") == 0;
    if (argc > 2 || (argc == 2 && !ifMissing)) {
        std::fprintf(stderr, "Usage: brantis-config-defaults [--if-missing]\n"
                             "Saves the default camera configuration (with --if-missing only "
                             "when none is stored yet).\n");
        return 2;
    }
    try {
        if (ifMissing && ConfigurationExists()) {
            std::printf("A camera configuration is stored already; left as it is.\n");
            return 0;
        }
        TBrantisConfig config;
        config.SetKey(KeyPath);
        config.LoadFromRegistry(); // an existing configuration is kept, a missing one defaulted
        config.SaveToRegistry();
        std::printf("Camera configuration saved: Pellix card at 0x%04X, active CCD \"%s\".\n",
                    static_cast<unsigned>(config.GetAddress()), config.GetActiveCCD().c_str());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "brantis-config-defaults: %s\n", error.what());
        return 1;
    }
}
