// Saves configurations A and B in turn until it is killed: the writer of the crash-safety test.
// It works on the current user's registry store ($XDG_CONFIG_HOME).
#include "BrantisConfigSystem.h"
#include "ConfigurationKey.h"
#include "CrashSafetyConfigs.h"

#include <cstdio>
#include <exception>

int main() {
    try {
        TBrantisConfig a, b;
        for (TBrantisConfig *config : {&a, &b}) {
            config->SetKey(platform::ConfigurationKeyPath);
            config->InstallBuiltInCCDs();
        }
        hardening::Apply(hardening::ConfigurationA, a);
        hardening::Apply(hardening::ConfigurationB, b);
        std::puts("saving");
        std::fflush(stdout);
        for (;;) {
            a.SaveToRegistry();
            b.SaveToRegistry();
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "brantis_config_saver: %s\n", error.what());
        return 1;
    }
}
