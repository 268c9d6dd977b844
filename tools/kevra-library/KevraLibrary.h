// The driver library as an application sees it: loaded at run time by path and reached only
// through the exports of the Kevra camera-access interface. The capture tool, the INDI driver
// and the tests that drive a built variant all load it through this one class.
#pragma once

#include "KevraExports.h"

#include <kevra/kevra.h>

#include <string>

namespace kevra {

// The two builds of the driver: the hardware variant drives a real Pellix card, the simulator
// variant the simulated electronics unit. Their exports are identical.
enum class Variant { Hardware, Simulator };

// The file name of a variant ("libKevraBrantis.so", "libKevraBrantisSim.so").
const char *LibraryFileName(Variant variant);

// Where a variant lies for the running program: beside it in the build tree or in the
// installation's lib folder; else the bare file name, left to the system's library search.
std::string DefaultLibraryPath(Variant variant);

// A failed export as programs report it: "pl_kevra_init failed: error 125 (c0_cam_timeout):
// No response from the camera." (the code's name and text from the driver's error table).
std::string FailureText(const char *call, int16_t code);

class Library {
public:
    // Loads the library at `path` and resolves every export; throws std::runtime_error that
    // names the path and the loader's reason.
    explicit Library(const std::string &path);
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    const std::string &Path() const { return path_; }

    // One member per export, named as the export: library.pl_exp_start_seq(handle, buffer).
#define KEVRA_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
    KEVRA_FOR_EACH_EXPORT(KEVRA_LIBRARY_MEMBER)
#undef KEVRA_LIBRARY_MEMBER

private:
    std::string path_;
    void *handle_ = nullptr;
};

} // namespace kevra
