// An exclusive lock that one process at a time holds on the Pellix card it drives: an advisory
// file lock on POSIX, a named mutex on Windows. The system lets go of it when the process dies.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

class CardLockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CardLock {
public:
    // Takes the lock called `name` (a lock file's path on POSIX, a mutex name on Windows).
    // Returns null when another process holds it, with `holder` set to how that process
    // described itself ("process 4242 (brantis-capture)"; empty when it left no word).
    // Raises CardLockError when the lock cannot be made at all (no such folder, no right).
    static std::unique_ptr<CardLock> TryTake(const std::string &name, std::string &holder);

    ~CardLock(); // lets go of the lock
    CardLock(const CardLock &) = delete;
    CardLock &operator=(const CardLock &) = delete;

private:
#ifdef _WIN32
    explicit CardLock(void *mutex) : mutex_(mutex) {}
    void *mutex_; // the named mutex; its existence is the lock
#else
    explicit CardLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_; // the lock file, flock()ed
#endif
};

} // namespace platform
