// The simulator's settings from the environment.
#include "SimSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace sim {

namespace {
const char *Variable(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}
} // namespace

std::filesystem::path DefaultStateFile() {
    constexpr const char *Name = "corvane/brantis-sim-card.state";
#ifdef _WIN32
    // The registry is the system's own there; the user's application data folder instead.
    if (const char *appData = Variable("APPDATA")) {
        return std::filesystem::path(appData) / Name;
    }
#else
    if (const char *config = Variable("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / Name;
    }
    const char *home = Variable("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd *user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home != nullptr) {
        return std::filesystem::path(home) / ".config" / Name;
    }
#endif
    return std::filesystem::path(Name).filename(); // the working folder, as a last resort
}

SimSettings ReadSimSettings(std::vector<std::string> &problems) {
    SimSettings settings;
    if (const char *scene = Variable("BRANTIS_SIM_SCENE")) {
        if (std::string(scene) == "sky" || std::string(scene) == "ramp") {
            settings.scene = scene;
        } else {
            problems.push_back(std::string("BRANTIS_SIM_SCENE='") + scene +
                               "' is neither 'sky' nor 'ramp'; using 'sky'");
        }
    }
    if (const char *seed = Variable("BRANTIS_SIM_SEED")) {
        char *end = nullptr;
        const unsigned long long value = std::strtoull(seed, &end, 0);
        if (*end == '\0' && seed[0] != '-') {
            settings.seed = value;
        } else {
            problems.push_back(std::string("BRANTIS_SIM_SEED='") + seed +
                               "' is not an unsigned number; using 1");
        }
    }
    if (const char *factor = Variable("BRANTIS_SIM_TIME_FACTOR")) {
        char *end = nullptr;
        const double value = std::strtod(factor, &end);
        if (*end == '\0' && std::isfinite(value) && value >= 0) {
            settings.timeFactor = value;
        } else {
            problems.push_back(std::string("BRANTIS_SIM_TIME_FACTOR='") + factor +
                               "' is not a number of 0 or more; using 1");
        }
    }
    const char *state = Variable("BRANTIS_SIM_STATE");
    settings.stateFile = state != nullptr ? std::filesystem::path(state) : DefaultStateFile();
    return settings;
}

} // namespace sim
