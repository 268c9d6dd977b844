// Loading the driver library by path and resolving its exports.
#include "DriverLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace capture {

namespace {
// Looks up one export and casts it to the type of the member that receives it. The compiler can't
// tell whether `name` and `function` belong together, so each pair in the constructor has to match
// by hand.
template <typename F> void Resolve(void *handle, const char *name, F &function) {
    void *symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("the driver library has no export ") + name);
    }
    function = reinterpret_cast<F>(symbol);
}
} // namespace

DriverLibrary::DriverLibrary(const std::string &path) {
    // RTLD_NOW binds the library's own undefined functions at once, so a missing dependency fails
    // here and not in the middle of an exposure. RTLD_LOCAL keeps its symbols from resolving those
    // of libraries loaded later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Read once and kept, because dlerror clears the message it returns.
        const char *reason = dlerror();
        throw std::runtime_error("cannot load the driver library " + path + ": " +
                                 (reason ? reason : "unknown reason"));
    }
    try {
        Resolve(handle_, "pl_kevra_init", kevra_init);
        Resolve(handle_, "pl_kevra_uninit", kevra_uninit);
        Resolve(handle_, "pl_cam_get_name", cam_get_name);
        Resolve(handle_, "pl_cam_open", cam_open);
        Resolve(handle_, "pl_cam_close", cam_close);
        Resolve(handle_, "pl_error_code", error_code);
        Resolve(handle_, "pl_get_param", get_param);
        Resolve(handle_, "pl_set_param", set_param);
        Resolve(handle_, "pl_get_enum_param", get_enum_param);
        Resolve(handle_, "pl_exp_setup_seq", exp_setup_seq);
        Resolve(handle_, "pl_exp_start_seq", exp_start_seq);
        Resolve(handle_, "pl_exp_check_status", exp_check_status);
        Resolve(handle_, "pl_exp_abort", exp_abort);
    } catch (...) {
        // The destructor doesn't run when a constructor throws, so the handle has to be closed
        // here.
        dlclose(handle_);
        throw;
    }
}

// The function pointers are invalid after this, so the object must outlive each call made through
// them.
DriverLibrary::~DriverLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

std::string DefaultDriverPath() {
    namespace fs = std::filesystem;
    std::error_code error;
    // The link names the running program, whatever the working directory is.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Installed: bin/brantis-capture next to lib/; built: build/tools/capture next to
        // build/driver.
        for (const char *relative :
             {"../lib/libKevraBrantisSim.so", "../../driver/libKevraBrantisSim.so",
              "libKevraBrantisSim.so"}) {
            const fs::path candidate = self.parent_path() / relative;
            if (fs::exists(candidate, error)) {
                return fs::weakly_canonical(candidate, error).string();
            }
        }
    }
    return "libKevraBrantisSim.so"; // left to the system's library search
}

} // namespace capture
