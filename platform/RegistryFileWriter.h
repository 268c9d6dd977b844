// Writing of the tree below HKEY_CURRENT_USER as a file that regedit imports.
#pragma once

#include "RegistryTree.h"

#include <string>

namespace platform {

// "Windows Registry Editor Version 5.00", UTF-16LE with its byte order mark, CR LF line
// ends; every key has its section, parents before children.
std::string FormatRegistryFile(const RegistryNode &root);

} // namespace platform
