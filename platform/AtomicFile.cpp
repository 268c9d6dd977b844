// Whole-file reads and temporary-file-then-rename replacement (POSIX).
#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string Describe(const std::string &what, const std::string &path, int error) {
    return what + " '" + path + "': " + std::strerror(error);
}

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced is no failure of the
// replacement, which has already happened.
void SyncFolder(const std::string &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileContent ReadWholeFile(const std::string &path) {
    FileContent content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        content.error = errno == ENOENT ? 0 : errno;
        return content;
    }
    content.exists = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            content.error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        content.bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

std::string CreateFolders(const std::string &folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::string() : Describe("Not a folder", folder, ENOTDIR);
    }
    if (errno != ENOENT) {
        return Describe("Cannot reach the folder", folder, errno);
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder) {
        if (std::string error = CreateFolders(parent); !error.empty()) {
            return error;
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Describe("Cannot create the folder", folder, errno);
    }
    return {};
}

std::string ReplaceFileAtomically(const std::string &path, const std::string &bytes) {
    if (std::string error = CreateFolders(FolderOf(path)); !error.empty()) {
        return error;
    }
    std::string temporaryName = path + ".XXXXXX";
    std::vector<char> pattern(temporaryName.begin(), temporaryName.end());
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return Describe("Cannot create a temporary file beside", path, errno);
    }
    temporaryName = pattern.data();

    // A replaced file keeps its permissions; a new one stays private to its user (0600).
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    }
    std::string error;
    if (!WriteAll(fd, bytes)) {
        error = Describe("Cannot write", temporaryName, errno);
    } else if (::fsync(fd) != 0) {
        error = Describe("Cannot flush", temporaryName, errno);
    }
    if (::close(fd) != 0 && error.empty()) {
        error = Describe("Cannot close", temporaryName, errno);
    }
    if (error.empty() && ::rename(temporaryName.c_str(), path.c_str()) != 0) {
        error = Describe("Cannot replace", path, errno);
    }
    if (!error.empty()) {
        ::unlink(temporaryName.c_str());
        return error;
    }
    SyncFolder(FolderOf(path));
    return {};
}

} // namespace platform
