// The current user's registry on systems without the Windows registry: the file store in
// the user's configuration folder.
#include "FileRegistry.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<Registry> OpenCurrentUserRegistry() {
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd *user = ::getpwuid(::getuid()); // HOME unset, as under some services
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return OpenFileRegistry(CurrentUserRegistryPath(std::getenv("XDG_CONFIG_HOME"), home));
}

} // namespace platform
