// Whole-file reading and atomic replacement of a file, for the registry file store (POSIX).
#pragma once

#include <string>

namespace platform {

struct FileContent {
    bool exists = false;
    int error = 0; // errno of a failed read; 0 when the file was read or is missing
    std::string bytes;
};

FileContent ReadWholeFile(const std::string &path);

// Writes `bytes` to a temporary file in the file's folder (created with its parents when
// missing), flushes it to the disk and renames it over `path`, so that a reader sees the
// old file or the new one whole. On failure the old file stays as it was, no temporary file
// is left, and the result is the failure's description; empty on success.
std::string ReplaceFileAtomically(const std::string &path, const std::string &bytes);

// Creates `folder` and its missing parents (mode 0700); the failure's description, or
// empty.
std::string CreateFolders(const std::string &folder);

std::string FolderOf(const std::string &path);

} // namespace platform
