// The card lock: flock() on a lock file on POSIX, a named mutex on Windows.
#include "CardLock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {
// A kernel object name may not hold a backslash, nor be longer than MAX_PATH.
std::string MutexName(const std::string &name) {
    std::string text = "Brantis card " + name;
    for (char &c : text)
        if (c == '\\')
            c = '/';
    if (text.size() > 200)
        text = text.substr(text.size() - 200);
    return text;
}
} // namespace

std::unique_ptr<CardLock> CardLock::TryTake(const std::string &name, std::string &holder) {
    holder.clear();
    // The mutex is never waited on: that it exists at all says that a process holds the card,
    // and the system removes it with the last handle, however that process ends. Unlike
    // mutex ownership, this does not tie the lock to the thread that took it.
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, MutexName(name).c_str());
    if (mutex == nullptr)
        throw CardLockError("cannot create the mutex '" + MutexName(name) + "' (error " +
                            std::to_string(::GetLastError()) + ")");
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return nullptr;
    }
    return std::unique_ptr<CardLock>(new CardLock(mutex));
}

CardLock::~CardLock() {
    ::CloseHandle(static_cast<HANDLE>(mutex_));
}

#else

namespace {

std::string ProgramName() {
#ifdef __GLIBC__
    return program_invocation_short_name;
#else
    return "unknown program";
#endif
}

// What the holder wrote into the lock file: one line at most.
std::string ReadHolder(int descriptor) {
    char text[160] = {};
    const ssize_t length = ::pread(descriptor, text, sizeof text - 1, 0);
    if (length <= 0)
        return {};
    std::string line(text, static_cast<size_t>(length));
    line = line.substr(0, line.find('\n'));
    return line;
}

} // namespace

std::unique_ptr<CardLock> CardLock::TryTake(const std::string &name, std::string &holder) {
    holder.clear();
    const std::filesystem::path path(name);
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    // The lock folder may be shared by every user (/run/lock): a link planted there must not
    // make the driver write through it, and a file another user made may be read-only to us,
    // which is enough for flock().
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | flags, 0644);
    const bool writable = descriptor >= 0;
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::open(name.c_str(), O_RDONLY | flags);
    if (descriptor < 0)
        throw CardLockError("cannot open the lock file " + name + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        throw CardLockError("the lock file " + name + " is not a regular file");
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            holder = ReadHolder(descriptor);
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            return nullptr;
        throw CardLockError("cannot lock " + name + ": " + std::strerror(error));
    }
    if (writable) {
        const std::string text =
            "process " + std::to_string(::getpid()) + " (" + ProgramName() + ")\n";
        if (::ftruncate(descriptor, 0) == 0) {
            [[maybe_unused]] const ssize_t written =
                ::pwrite(descriptor, text.data(), text.size(), 0);
        }
    }
    return std::unique_ptr<CardLock>(new CardLock(descriptor));
}

CardLock::~CardLock() {
    // Closing lets go of the lock. No LOCK_UN and no truncation: a child forked while the
    // lock was held shares this open file, and letting go in the child must not free the
    // parent's lock nor erase its name.
    ::close(descriptor_);
}

#endif

} // namespace platform
