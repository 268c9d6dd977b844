// The driver library as an application sees it: loaded at run time, reached only through
// the exports of the Kevra camera-access interface.
#pragma once

#include <kevra/kevra.h>

#include <string>

namespace capture {

struct DriverLibrary {
    decltype(&pl_kevra_init) kevra_init = nullptr;
    decltype(&pl_kevra_uninit) kevra_uninit = nullptr;
    decltype(&pl_cam_get_name) cam_get_name = nullptr;
    decltype(&pl_cam_open) cam_open = nullptr;
    decltype(&pl_cam_close) cam_close = nullptr;
    decltype(&pl_error_code) error_code = nullptr;
    decltype(&pl_get_param) get_param = nullptr;
    decltype(&pl_set_param) set_param = nullptr;
    decltype(&pl_get_enum_param) get_enum_param = nullptr;
    decltype(&pl_exp_setup_seq) exp_setup_seq = nullptr;
    decltype(&pl_exp_start_seq) exp_start_seq = nullptr;
    decltype(&pl_exp_check_status) exp_check_status = nullptr;
    decltype(&pl_exp_abort) exp_abort = nullptr;

    // Loads the library at `path`; throws std::runtime_error with the loader's reason.
    explicit DriverLibrary(const std::string &path);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary &) = delete;
    DriverLibrary &operator=(const DriverLibrary &) = delete;

private:
    void *handle_ = nullptr;
};

// The simulator variant next to this program in the build tree or the installation.
std::string DefaultDriverPath();

} // namespace capture
