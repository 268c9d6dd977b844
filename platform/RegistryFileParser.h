// Reading of registry export files ("REGEDIT4" and "Windows Registry Editor Version 5.00")
// into the tree below HKEY_CURRENT_USER: a pure function over the file's bytes.
#pragma once

#include "RegistryTree.h"

#include <string_view>

namespace platform {

// Never fails: a damaged file gives whatever of it can be read. Sections of other roots
// than HKEY_CURRENT_USER are skipped.
RegistryNode ParseRegistryFile(std::string_view fileBytes);

} // namespace platform
