// The simulator's settings, from the environment: the scene, its seed and its sky and
// telescope, the CCD's anti-blooming, the time factor, FIFO overflow and the card's state
// file. The driver proper never reads them.
#pragma once

#include "CcdGeometry.h"
#include "SceneParameters.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

struct SimSettings {
    std::string scene = "sky"; // BRANTIS_SIM_SCENE: "sky", "flat" or "ramp"
    uint64_t seed = 1;         // BRANTIS_SIM_SEED
    SceneParameters sky;       // the variables of SceneSettings below
    bool antiBlooming = false; // BRANTIS_SIM_ANTIBLOOMING: 1 or 0
    // BRANTIS_SIM_TIME_FACTOR: simulated seconds per wall-clock second; 0 runs the unit
    // free, without the wall clock (time moves with port accesses and the unit's waits).
    double timeFactor = 1.0;
    // BRANTIS_SIM_FIFO_OVERFLOW: 1, a PC that drains the FIFO too late loses pixels; 0, the
    // readout waits for the PC instead.
    bool fifoOverflows = true;
    std::filesystem::path stateFile; // BRANTIS_SIM_STATE, else DefaultStateFile()
    CcdGeometry geometry;            // from the registry's active CCD (not the environment)
};

// A setting of the sky and the telescope: its variable, its field, and the values it takes.
struct SceneSetting {
    const char *variable;
    double SceneParameters::*field;
    double least;
    double most;
};
extern const SceneSetting SceneSettings[7];

// Reads the environment; a variable that cannot be used is named in `problems` and its
// default kept.
SimSettings ReadSimSettings(std::vector<std::string> &problems);

// Beside the registry file store: $XDG_CONFIG_HOME/corvane/, else ~/.config/corvane/.
std::filesystem::path DefaultStateFile();

} // namespace sim
