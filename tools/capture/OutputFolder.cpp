// The output folder: made, tested with a real write, checked for room; files written through
// a temporary name so that the folder never holds half a frame.
#include "OutputFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace capture {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

} // namespace

std::string ByteCountText(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000 * 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else if (bytes >= 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

OutputFolder::OutputFolder(const std::string &path) : path_(path) {
    std::error_code error;
    fs::create_directories(path_, error);
    if (error)
        throw FileError("cannot create the output folder " + path_ + ": " + error.message());
    if (!fs::is_directory(path_, error))
        throw FileError("the output folder " + path_ + " is a file, not a folder");
    // Only a real write shows that the folder takes files: permissions, a read-only or full
    // file system, quotas.
    const std::vector<uint8_t> block(2880, ' ');
    ::unlink(WriteTemporary(block, "into the output folder " + path_).c_str());
}

std::string OutputFolder::AbsolutePath() const {
    std::error_code error;
    const fs::path absolute = fs::absolute(path_, error);
    return error ? path_ : absolute.lexically_normal().string();
}

void OutputFolder::CheckRoom(uint64_t bytes, const std::string &what) const {
    struct statvfs info {};
    if (::statvfs(path_.c_str(), &info) != 0)
        return; // no figure to go by; the writes will tell
    const uint64_t free = uint64_t{info.f_bavail} * info.f_frsize;
    if (bytes > free) {
        throw FileError("not enough room in the output folder " + path_ + ": " + Reason(ENOSPC) +
                        " (" + what + " need " + ByteCountText(bytes) + ", " + ByteCountText(free) +
                        " are free)");
    }
}

std::vector<std::string> OutputFolder::Names() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(path_, error))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string OutputFolder::WriteTemporary(const std::vector<uint8_t> &bytes,
                                         const std::string &shownAs) const {
    static std::atomic<unsigned> counter{0};
    const std::string temporary = path_ + "/.brantis-capture-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(++counter) + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FileError("cannot write " + shownAs + ": " + Reason(errno));
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw FileError("cannot write " + shownAs + ": " + Reason(error));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    // A frame is kept only once it is on the disk: some file systems report a full disk only
    // here.
    if (::fsync(fd) != 0 && errno != EINVAL)
        fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw FileError("cannot write " + shownAs + ": " + Reason(error));
    }
    return temporary;
}

std::string OutputFolder::WriteNew(const std::string &base, const std::string &extension,
                                   const std::vector<uint8_t> &bytes) const {
    const std::string wanted = path_ + "/" + base + extension;
    const std::string temporary = WriteTemporary(bytes, wanted);
    for (unsigned attempt = 1; attempt < 100000; ++attempt) {
        std::string name = path_ + "/" + base;
        if (attempt > 1)
            name.append("-").append(std::to_string(attempt));
        name += extension;
        // A hard link fails when the name exists, so two captures can never replace each
        // other's files, even at the same moment.
        if (::link(temporary.c_str(), name.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return name;
        }
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
            // No hard links here (FAT and exFAT memory cards and USB disks): the name is
            // taken with an empty file created only when it is free, then the complete file
            // is renamed over it.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::close(fd);
                if (::rename(temporary.c_str(), name.c_str()) == 0)
                    return name;
                const int error = errno;
                ::unlink(name.c_str());
                ::unlink(temporary.c_str());
                throw FileError("cannot write " + name + ": " + Reason(error));
            }
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.c_str());
            throw FileError("cannot write " + name + ": " + Reason(error));
        }
    }
    ::unlink(temporary.c_str());
    throw FileError("cannot write " + wanted + ": no free name for it in " + path_);
}

std::string OutputFolder::Replace(const std::string &name,
                                  const std::vector<uint8_t> &bytes) const {
    const std::string target = path_ + "/" + name;
    const std::string temporary = WriteTemporary(bytes, target);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw FileError("cannot write " + target + ": " + Reason(error));
    }
    return target;
}

} // namespace capture
