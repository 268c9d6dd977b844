// Whole-file reading and atomic replacement of a file, for the registry file store (POSIX).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct FileContent {
    bool exists = false;   // something stands at the path: a file, a folder, a FIFO ...
    bool regular = false;  // ... and it is a regular file
    bool tooLarge = false; // a regular file larger than asked for; `bytes` stays empty
    int error = 0;         // errno of a failed look or read; 0 otherwise
    std::string bytes;
};

// Reads a regular file of at most `maxBytes`. Anything else at the path is refused at once,
// without reading it, so that a FIFO cannot block the reader and a device cannot feed it
// bytes for ever.
FileContent ReadRegularFile(const std::string &path, size_t maxBytes);

// The path that `path` names once symbolic links are followed (at most 40, as the kernel
// allows); `path` itself when it is no link. A link to nothing gives the path it points to.
// Empty, with `error` set, when the links cannot be read or go round in a loop.
std::string FollowLinks(const std::string &path, std::string &error);

// Whether this process may write the existing file itself. A file without any write
// permission is read-only for root too. True when there is no file.
bool IsWritableFile(const std::string &path);

// Writes `bytes` to a temporary file in the file's folder (created with its parents when
// missing), flushes it to the disk and renames it over `path`, so that a reader sees the
// old file or the new one whole. A replaced file keeps its mode, owner and group (when the
// owner cannot be kept, nothing is replaced); a new one is private to its user (0600) and,
// written by root, belongs to the owner of its folder. On failure the old file stays as it
// was, no temporary file is left, and the result is the failure's description; empty on
// success.
std::string ReplaceFileAtomically(const std::string &path, const std::string &bytes);

// Keeps the file as it is under a new name beside it, "<path>.backup-YYYYMMDD-HHMMSS" (with
// "-2", "-3" ... when taken): a second name for the same file where the file system allows,
// else a copy with the same mode and owner. The name kept, or empty with `error` set.
std::string KeepBackupCopy(const std::string &path, std::string &error);

// Removes the temporary files that ReplaceFileAtomically leaves beside `path` when its
// process is killed ("<path>.XXXXXX": regular files of this user). Only for a caller that
// knows no other replacement of `path` is under way.
void RemoveStaleTemporaryFiles(const std::string &path);

// Creates `folder` and its missing parents (mode 0700); created by root, each belongs to the
// owner of the folder it is in. The failure's description, or empty.
std::string CreateFolders(const std::string &folder);

std::string FolderOf(const std::string &path);

} // namespace platform
