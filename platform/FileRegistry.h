// The registry file store: a session over one regedit-format file standing for
// HKEY_CURRENT_USER, on systems without the Windows registry.
#pragma once

#include "Registry.h"

#include <string>

namespace platform {

// Loads the file now (a missing or unreadable file reads as an empty registry) and writes it
// back at Commit(). An empty `filePath` gives an empty registry whose Commit() fails.
std::unique_ptr<Registry> OpenFileRegistry(const std::string &filePath);

// Where the current user's file lives: $XDG_CONFIG_HOME/corvane/registry.reg, or
// $HOME/.config/corvane/registry.reg when XDG_CONFIG_HOME is unset or not absolute. Null
// arguments stand for unset variables; empty when no home folder is known.
std::string CurrentUserRegistryPath(const char *xdgConfigHome, const char *home);

} // namespace platform
