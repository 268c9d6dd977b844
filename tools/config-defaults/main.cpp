// brantis-config-defaults: stores the configuration that the configuration program saves when
// its OK is pressed at the first start (the Pellix card at 0x220, 200 kHz at 14 bits, the
// built-in CCDs with the KAF 1400 active), for machines where the program cannot be shown.
// A stored configuration is replaced only on request, and a store it cannot read never.
#include "BrantisConfigExceptions.h"
#include "BrantisConfigSystem.h"

#include "ConfigurationKey.h"
#include "Registry.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace {
constexpr const char *KeyPath = platform::ConfigurationKeyPath;

constexpr const char *Usage =
    "Usage: brantis-config-defaults [--if-missing | --replace]\n"
    "Stores the configuration program's first-start configuration (the Pellix card at 0x220,\n"
    "200 kHz at 14 bits, the built-in CCDs with the KAF 1400 active) when none is stored.\n"
    "  --if-missing  succeed without a change when a configuration is stored already\n"
    "  --replace     replace a stored configuration by the first-start one\n";

enum class Mode { OnlyNew, IfMissing, Replace };

int Fail(const std::string &message) {
    std::fprintf(stderr, "brantis-config-defaults: %s\n", message.c_str());
    return 1;
}
} // namespace

int main(int argc, char **argv) {
    Mode mode = Mode::OnlyNew;
    if (argc == 2 && std::strcmp(argv[1], "--if-missing") == 0) {
        mode = Mode::IfMissing;
    } else if (argc == 2 && std::strcmp(argv[1], "--replace") == 0) {
        mode = Mode::Replace;
    } else if (argc != 1) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        // One session: what is looked at is what the save starts from.
        std::unique_ptr<platform::Registry> registry = platform::OpenCurrentUserRegistry();
        const std::string problem = registry->LoadProblem();
        if (!problem.empty() && mode != Mode::Replace) {
            // Whatever the store holds, it may hold a configuration: it stays as it is.
            return Fail(problem + "\nNothing was changed; --replace stores the first-start "
                                  "configuration and keeps the file beside it as a backup.");
        }
        if (mode != Mode::Replace && registry->OpenKey(KeyPath, false) != nullptr) {
            if (mode == Mode::IfMissing) {
                std::printf("A camera configuration is stored already; left as it is.\n");
                return 0;
            }
            return Fail("a camera configuration is stored already; nothing was changed "
                        "(--replace replaces it by the first-start configuration).");
        }
        TBrantisConfig config([&registry] { return std::move(registry); },
                              DefaultRegistryWriteMode());
        config.SetKey(KeyPath);
        config.SetDefaults();
        config.SaveToRegistry();
        std::printf("Camera configuration saved: Pellix card at 0x%04X, active CCD \"%s\".\n",
                    static_cast<unsigned>(config.GetAddress()), config.GetActiveCCD().c_str());
        if (const std::string notice = config.GetSaveNotice(); !notice.empty())
            std::printf("%s\n", notice.c_str());
        return 0;
    } catch (const std::exception &error) {
        return Fail(error.what());
    }
}
