// Whole-file reads and temporary-file-then-rename replacement (POSIX).
#include "AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Counts links actually followed: FollowLinks looks at up to 41 paths, and fails only if the one
// reached after 40 hops is itself a link.
constexpr int kMaxLinkHops = 40;                        // as the kernel follows
// mkostemp overwrites these six characters in place. IsTemporaryName takes its length from the
// same constant, so creation and cleanup stay in step.
constexpr std::string_view kTemporarySuffix = "XXXXXX"; // mkostemp's pattern

// The error number comes in as an argument because calls made on the way, such as close, may
// overwrite errno.
std::string Describe(const std::string &what, const std::string &path, int error) {
    return what + " '" + path + "': " + std::strerror(error);
}

// write may accept fewer bytes than asked, so the loop goes on from `done` until all are taken. On
// false, errno holds the reason; a size of 0 succeeds without a write.
bool WriteAll(int fd, const char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that returns 0 sets no errno, so one is supplied; otherwise the caller would
            // describe a stale error.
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

// Gives the open file `fd` the owner, group and mode of `model`; false, with errno, when
// the owner or group cannot be given. The mode comes last: a change of owner clears the
// set-user-ID bits.
bool TakeOwnerAndMode(int fd, const struct stat &model) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) {
        return false;
    }
    // fchown is called only for a real difference, so an ordinary user whose file already matches
    // needs no right to change owners.
    if ((mine.st_uid != model.st_uid || mine.st_gid != model.st_gid) &&
        ::fchown(fd, model.st_uid, model.st_gid) != 0) {
        return false;
    }
    // The mask drops the file type bits of st_mode and keeps the permission, set-ID and sticky
    // bits.
    return ::fchmod(fd, model.st_mode & 07777) == 0;
}

// With base "a.reg" (5 characters), "a.reg.Ab12Cd" matches: 5 + 1 + 6 = 12. The length is compared
// first, which keeps the index of the dot in range. Names from BackupName never match, because
// ".backup-" alone is already longer than the dot and six characters.
bool IsTemporaryName(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + 1 + kTemporarySuffix.size() || !name.starts_with(base) ||
        name[base.size()] != '.') {
        return false;
    }
    for (const char c : name.substr(base.size() + 1)) {
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric) {
            return false;
        }
    }
    return true;
}

// A copy of the regular file `from` at the new name `to`, flushed, with the same mode and
// owner; the failure's description, or empty.
std::string CopyFile(const std::string &from, const std::string &to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) {
        return Describe("Cannot read", from, errno);
    }
    // O_EXCL makes the open fail if the name is taken, so an existing backup is never overwritten.
    // The copy stays private (0600) until TakeOwnerAndMode gives it its final mode.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return Describe("Cannot create", to, error);
    }
    std::string error;
    struct stat model {};
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = Describe("Cannot read", from, errno);
            break;
        }
        if (got == 0) {
            break;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
            error = Describe("Cannot write", to, errno);
            break;
        }
    }
    if (error.empty() && (::fstat(in, &model) != 0 || !TakeOwnerAndMode(out, model))) {
        error = Describe("Cannot give the owner and mode of the original to", to, errno);
    }
    if (error.empty() && ::fsync(out) != 0) {
        error = Describe("Cannot flush", to, errno);
    }
    ::close(in);
    // close can report a write error that was delayed until now. An earlier error is kept, since
    // it is nearer the cause.
    if (::close(out) != 0 && error.empty()) {
        error = Describe("Cannot close", to, errno);
    }
    // A partial copy must not stay behind looking like a good backup.
    if (!error.empty()) {
        ::unlink(to.c_str());
    }
    return error;
}

// Attempt 1 gives the plain stamped name, attempt 2 adds "-2", and so on. The clock is read again
// at each call, so the stamp may move on between attempts.
std::string BackupName(const std::string &path, int attempt) {
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    }
    std::string name = path + ".backup-" + stamp;
    return attempt == 1 ? name : name + "-" + std::to_string(attempt);
}

} // namespace

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". The results "/" and "." map to
// themselves, which is what ends the recursion in CreateFolders.
std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileContent ReadRegularFile(const std::string &path, size_t maxBytes) {
    FileContent content;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A missing file is an ordinary outcome: `exists` false and `error` 0. Any other failure,
        // such as a folder that may not be searched, reports the path as existing, so that it is
        // not mistaken for absent.
        content.error = errno == ENOENT ? 0 : errno;
        content.exists = content.error != 0;
        return content;
    }
    content.exists = true;
    if (!S_ISREG(info.st_mode)) {
        return content;
    }
    content.regular = true;
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        content.tooLarge = true;
        return content;
    }
    // Not blocking: should a FIFO have taken the file's place since the look above, the open
    // returns at once and the check below refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        content.error = errno;
        return content;
    }
    // Checks the file that was really opened, since the path may have come to name something else
    // after the stat above.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        content.regular = false;
        ::close(fd);
        return content;
    }
    content.bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    // Reading goes on at exactly `maxBytes`, because only one more read tells the end of the file
    // from growth. The excess held is at most one buffer.
    while (content.bytes.size() <= maxBytes) {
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
    if (content.bytes.size() > maxBytes) { // it grew since the look
        content.tooLarge = true;
        content.bytes.clear();
    }
    return content;
}

std::string FollowLinks(const std::string &path, std::string &error) {
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat info {};
        // A path that cannot be looked at ends the walk just as a non-link does; this is how a
        // link to nothing yields the path it points to.
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        // readlink cuts a long target short without an error, so a completely filled buffer counts
        // as too long.
        if (length < 0 || static_cast<size_t>(length) >= sizeof target) {
            error = Describe("Cannot follow the link", current, length < 0 ? errno : ENAMETOOLONG);
            return {};
        }
        const std::string next(target, static_cast<size_t>(length));
        // A relative target starts from the link's own folder: "/home/u/a" pointing to "../b"
        // becomes "/home/u/../b".
        current = next.starts_with('/') ? next : FolderOf(current) + "/" + next;
    }
    error = Describe("Cannot follow the links at", path, ELOOP);
    return {};
}

bool IsWritableFile(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return true;
    }
    // Root passes the access check below whatever the mode says, so a file with no write bit at
    // all is caught here.
    if ((info.st_mode & 0222) == 0) {
        return false;
    }
    // AT_EACCESS tests the effective user, the one that real opens use. Only errors that mean a
    // refusal give false; others are left for the actual write to report.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ||
           (errno != EACCES && errno != EPERM && errno != EROFS);
}

// Works from the top down by recursion: for "/a/b/c" with only "/a" present, the call for "/a/b"
// creates that folder before "c" is made in it.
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
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // EEXIST means that someone else created the folder since the stat, which serves just as
        // well.
        return errno == EEXIST ? std::string()
                               : Describe("Cannot create the folder", folder, errno);
    }
    // Root saving for a user (a HOME of theirs) must not leave folders the user cannot enter.
    struct stat parentInfo {};
    // The parent already has its final owner here, so ownership passes down through each newly
    // made level.
    if (::geteuid() == 0 && ::stat(parent.c_str(), &parentInfo) == 0) {
        (void)!::chown(folder.c_str(), parentInfo.st_uid, parentInfo.st_gid);
    }
    return {};
}

// Each step runs only while `error` is empty, but the descriptor is closed in every case. The
// rename replaces a symbolic link itself, not its target, so a path that may be a link needs
// FollowLinks first.
std::string ReplaceFileAtomically(const std::string &path, const std::string &bytes) {
    const std::string folder = FolderOf(path);
    if (std::string error = CreateFolders(folder); !error.empty()) {
        return error;
    }
    // The temporary file sits in the same folder because rename cannot cross file systems.
    std::string temporaryName = path + "." + std::string(kTemporarySuffix);
    std::vector<char> pattern(temporaryName.begin(), temporaryName.end());
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return Describe("Cannot create a temporary file beside", path, errno);
    }
    temporaryName = pattern.data();

    std::string error;
    struct stat model {};
    if (::stat(path.c_str(), &model) == 0) {
        if (!TakeOwnerAndMode(fd, model)) {
            error = Describe("Cannot keep the owner and mode of", path, errno);
        }
    } else if (::geteuid() == 0 && ::stat(folder.c_str(), &model) == 0) {
        // A new file written by root for a user belongs to the user whose folder holds it.
        model.st_mode = 0600;
        (void)!TakeOwnerAndMode(fd, model);
    }
    if (error.empty() && !WriteAll(fd, bytes.data(), bytes.size())) {
        error = Describe("Cannot write", temporaryName, errno);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an empty or partial file.
    if (error.empty() && ::fsync(fd) != 0) {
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
    SyncFolder(folder);
    return {};
}

// A hard link shares its content with `path`. It becomes a separate backup once
// ReplaceFileAtomically renames a new file over `path`, which leaves the old content to this name;
// writing into `path` in place would change the backup too.
std::string KeepBackupCopy(const std::string &path, std::string &error) {
    constexpr int kAttempts = 100;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const std::string backup = BackupName(path, attempt);
        if (::link(path.c_str(), backup.c_str()) == 0) {
            SyncFolder(FolderOf(path));
            return backup;
        }
        if (errno == EEXIST) {
            continue;
        }
        // A file system without hard links: a copy.
        struct stat taken {};
        // link may have failed for a reason other than the name, so the name is checked
        // separately. lstat also sees a dangling link there.
        if (::lstat(backup.c_str(), &taken) == 0) {
            continue;
        }
        error = CopyFile(path, backup);
        if (error.empty()) {
            SyncFolder(FolderOf(path));
            return backup;
        }
        return {};
    }
    error = Describe("No free name for a copy of", path, EEXIST);
    return {};
}

void RemoveStaleTemporaryFiles(const std::string &path) {
    const std::string folder = FolderOf(path);
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR *listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    // This descriptor belongs to `listing` and is closed by closedir, so it needs no close of its
    // own.
    const int folderFd = ::dirfd(listing);
    while (const dirent *entry = ::readdir(listing)) {
        // Looking up and removing relative to the open folder keeps both on the folder being
        // listed, even if its path is renamed meanwhile. Links are not followed, so one with a
        // matching name fails the regular-file test and stays.
        struct stat info {};
        if (IsTemporaryName(entry->d_name, base) &&
            ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

} // namespace platform
