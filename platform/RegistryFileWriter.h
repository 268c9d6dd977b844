// Writing of the tree below HKEY_CURRENT_USER, with what else the file held, as a file that
// regedit imports.
#pragma once

#include "RegistryFileParser.h"

#include <string>

namespace platform {

// "Windows Registry Editor Version 5.00", UTF-16LE with its byte order mark, CR LF line
// ends. The preamble follows the format line; then each key that holds values or kept
// lines, or has no subkeys, has its section, parents before children (a key with subkeys
// only is created by its subkeys' sections, so a deep path is written once, not once per
// level); the foreign sections come last. Reading the result gives the same content.
std::string FormatRegistryFile(const RegistryFile &file);
std::string FormatRegistryFile(const RegistryNode &root); // a file of the tree alone

} // namespace platform
