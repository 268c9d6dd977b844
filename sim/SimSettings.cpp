// The simulator's settings from the environment.
#include "SimSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace sim {

// Turns environment variables into a SimSettings that starts from its defaults; a value replaces a
// default only after its text passes a check, and a rejected one adds a message to the caller's
// list while reading goes on. The sky and telescope numbers share one loop driven by this table,
// which ties a variable to a SceneParameters member and its inclusive limits. The card's state
// file is the path given, or one built from the user's configuration folder.
const SceneSetting SceneSettings[7] = {
    {"BRANTIS_SIM_LIMITING_MAGNITUDE", &SceneParameters::limitingMagnitude, 0, 25},
    {"BRANTIS_SIM_SEEING", &SceneParameters::seeingArcsec, 0.2, 30},
    {"BRANTIS_SIM_SKY_BRIGHTNESS", &SceneParameters::skyBrightness, 10, 25},
    {"BRANTIS_SIM_STAR_DENSITY", &SceneParameters::starDensity, 0, 10000},
    {"BRANTIS_SIM_FOCAL_LENGTH", &SceneParameters::focalLengthMm, 10, 100000},
    {"BRANTIS_SIM_PIXEL_SIZE", &SceneParameters::pixelSizeMicrons, 1, 100},
    {"BRANTIS_SIM_ZERO_POINT", &SceneParameters::zeroPoint, 10, 30},
};

namespace {
// Null for an empty variable as well as an unset one: strtod and strtoull would otherwise end at
// once on the terminator and pass the callers' checks as 0.
const char *Variable(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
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
    // A relative value is passed over, since the state file would then move with the working
    // folder.
    if (const char *config = Variable("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / Name;
    }
    const char *home = Variable("HOME");
    if (home == nullptr || home[0] != '/') {
        // Without a usable HOME the user database names the folder; it may have no entry for the
        // user, hence the null check.
        const passwd *user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home != nullptr) {
        return std::filesystem::path(home) / ".config" / Name;
    }
#endif
    // Drops the "corvane" folder, leaving just brantis-sim-card.state.
    return std::filesystem::path(Name).filename(); // the working folder, as a last resort
}

SimSettings ReadSimSettings(std::vector<std::string> &problems) {
    SimSettings settings;
    if (const char *scene = Variable("BRANTIS_SIM_SCENE")) {
        const std::string name = scene;
        if (name == "sky" || name == "flat" || name == "ramp") {
            settings.scene = name;
        } else {
            problems.push_back("BRANTIS_SIM_SCENE='" + name +
                               "' is not 'sky', 'flat' or 'ramp'; using 'sky'");
        }
    }
    if (const char *seed = Variable("BRANTIS_SIM_SEED")) {
        char *end = nullptr;
        // Base 0 lets the prefix choose: 16, 0x10 and 020 all give the same seed.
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
        // strtod also accepts "inf" and "nan" as complete numbers, so isfinite has to turn them
        // away.
        if (*end == '\0' && std::isfinite(value) && value >= 0) {
            settings.timeFactor = value;
        } else {
            problems.push_back(std::string("BRANTIS_SIM_TIME_FACTOR='") + factor +
                               "' is not a number of 0 or more; using 1");
        }
    }
    for (const SceneSetting &setting : SceneSettings) {
        const char *text = Variable(setting.variable);
        if (text == nullptr) {
            continue;
        }
        char *end = nullptr;
        const double value = std::strtod(text, &end);
        // NaN fails both comparisons and infinity exceeds the upper limit, so no separate finite
        // check is needed.
        if (*end == '\0' && value >= setting.least && value <= setting.most) {
            settings.sky.*setting.field = value;
        } else {
            // The member still holds its default here, so BRANTIS_SIM_SEEING=50 reports a range
            // from 0.2 to 30 and "using 3".
            problems.push_back(std::string(setting.variable) + "='" + text +
                               "' is not a number from " + Number(setting.least) + " to " +
                               Number(setting.most) + "; using " +
                               Number(settings.sky.*setting.field));
        }
    }
    if (const char *antiBlooming = Variable("BRANTIS_SIM_ANTIBLOOMING")) {
        const std::string value = antiBlooming;
        if (value == "0" || value == "1") {
            settings.antiBlooming = value == "1";
        } else {
            problems.push_back("BRANTIS_SIM_ANTIBLOOMING='" + value +
                               "' is neither 0 nor 1; using 0");
        }
    }
    if (const char *overflow = Variable("BRANTIS_SIM_FIFO_OVERFLOW")) {
        const std::string value = overflow;
        if (value == "0" || value == "1") {
            settings.fifoOverflows = value == "1";
        } else {
            problems.push_back("BRANTIS_SIM_FIFO_OVERFLOW='" + value +
                               "' is neither 0 nor 1; using 1");
        }
    }
    const char *state = Variable("BRANTIS_SIM_STATE");
    settings.stateFile = state != nullptr ? std::filesystem::path(state) : DefaultStateFile();
    // The geometry still has its default; CreateSimulatedPorts replaces it with the registry's
    // when that can be read.
    return settings;
}

} // namespace sim
