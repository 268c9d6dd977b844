// Loading the driver library by path and resolving its exports.
#include "KevraLibrary.h"

#include "BrantisExceptions.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace kevra {

namespace {

// Finds the driver's shared library, loads it and fills one typed function pointer per export.
// DefaultLibraryPath offers a path, the Library constructor opens it and runs Resolve over the
// export list, and the destructor closes it. Construction is all or nothing: a missing export
// throws, so a Library that exists has its pointers set. Those pointers lead into the loaded
// library and must not be called once the Library object is gone.
template <typename Function> void Resolve(void *handle, const char *name, Function &function) {
    void *symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("the driver library has no export ") + name);
    }
    function = reinterpret_cast<Function>(symbol);
}

} // namespace

std::string FailureText(const char *call, int16_t code) {
    return std::string(call) + " failed: error " + std::to_string(code) + " (" +
           brantis::ErrorCodeName(code) + "): " + brantis::ErrorCodeText(code);
}

const char *LibraryFileName(Variant variant) {
    return variant == Variant::Simulator ? "libKevraBrantisSim.so" : "libKevraBrantis.so";
}

std::string DefaultLibraryPath(Variant variant) {
    namespace fs = std::filesystem;
    const std::string file = LibraryFileName(variant);
    std::error_code error;
    // The link names the running program itself, so the search does not depend on the working
    // directory. If it cannot be read, the bare file name is returned.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Installed: bin/<program> beside lib/; built: build/<area>/[<part>/]<program>, two or
        // three folders below build/driver.
        for (const char *relative : {"../lib", "../../driver", "../../../driver", "."}) {
            const fs::path candidate = self.parent_path() / relative / file;
            if (fs::exists(candidate, error)) {
                return fs::weakly_canonical(candidate, error).string();
            }
        }
    }
    return file;
}

Library::Library(const std::string &path) : path_(path) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps the exports out of the global scope, which matters because both variants export the
    // same names.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *reason = dlerror();
        throw std::runtime_error("cannot load the driver library " + path + ": " +
                                 (reason ? reason : "unknown reason"));
    }
    try {
#define KEVRA_LIBRARY_RESOLVE(name) Resolve(handle_, #name, name);
        KEVRA_FOR_EACH_EXPORT(KEVRA_LIBRARY_RESOLVE)
#undef KEVRA_LIBRARY_RESOLVE
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle has to
        // be closed here.
        dlclose(handle_);
        throw;
    }
}

Library::~Library() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

} // namespace kevra
