// The registry file store: reads see the file as loaded plus the session's changes; Commit
// reads the file afresh, replays the session's changes on it and replaces it atomically, so
// that keys the session did not touch keep what other programs wrote meanwhile, and what
// the reader could not take is written back or kept in a copy of the file.
#include "FileRegistry.h"

#include "AtomicFile.h"
#include "RegistryFileParser.h"
#include "RegistryFileWriter.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using KeyPath = std::vector<std::string>;

// One change of a session, kept to be replayed on the file as it is at Commit().
struct RegistryChange {
    enum class Kind { CreateKey, DeleteKey, SetValue } kind;
    KeyPath key;
    std::string valueName;
    RegistryData data;

    // True when lines the file kept in a deleted key were lost with it.
    bool ApplyTo(RegistryNode &root) const {
        switch (kind) {
        case Kind::CreateKey:
            root.CreatePath(key);
            break;
        case Kind::DeleteKey:
            return root.DeletePath(key);
        case Kind::SetValue:
            root.CreatePath(key).SetValue(valueName, data);
            break;
        }
        return false;
    }
};

bool HasControlCharacter(std::string_view name) {
    for (const char c : name) {
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// Serialises the read-replay-replace of concurrent commits by different processes through
// an advisory lock on the store's folder. Waits a bounded time; an unreachable lock does
// not stop the commit, the atomic rename alone then keeps the file whole.
class FolderLock {
public:
    explicit FolderLock(const std::string &folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        constexpr auto kPatience = std::chrono::seconds(5);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (fd_ >= 0 && !held_) {
            held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
            if (held_ || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool Held() const { return held_; }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_); // releases the lock
        }
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_;
    bool held_ = false;
};

std::string CannotRead(const std::string &filePath, const std::string &reason) {
    return "The registry file '" + filePath + "' could not be read: " + reason + ".";
}

// The file at `filePath` as the store reads it; `problem` names the file and the reason
// when it is there but cannot be taken.
RegistryFile ReadStoreFile(const std::string &filePath, const FileContent &content,
                           std::string &problem) {
    RegistryFile file;
    if (!content.exists) {
        return file;
    }
    if (content.error != 0) {
        problem = CannotRead(filePath, std::strerror(content.error));
    } else if (!content.regular) {
        problem = CannotRead(filePath, "it is not a regular file");
    } else if (content.tooLarge) {
        problem = CannotRead(filePath, TooLargeRegistryFileProblem());
    } else {
        file = ParseRegistryFile(content.bytes);
        if (!file.problem.empty()) {
            problem = CannotRead(filePath, file.problem);
        }
    }
    return file;
}

std::string CannotSave(const std::string &reason) {
    return "Cannot save the registry: " + reason;
}

struct FileRegistrySession {
    std::string filePath;
    RegistryNode tree; // the file as loaded, with the changes below applied
    std::vector<RegistryChange> changes;
    std::string loadProblem;
    std::string commitNotice;

    void Change(RegistryChange change) {
        change.ApplyTo(tree);
        changes.push_back(std::move(change));
    }
};

class FileRegistryKey final : public RegistryKey {
public:
    FileRegistryKey(std::shared_ptr<FileRegistrySession> session, KeyPath path)
        : session_(std::move(session)), path_(std::move(path)) {}

    std::vector<std::string> SubkeyNames() override {
        std::vector<std::string> names;
        if (const RegistryNode *key = session_->tree.FindPath(path_)) {
            for (const RegistryNode &subkey : key->Subkeys()) {
                names.push_back(subkey.Name());
            }
        }
        return names;
    }

    RegistryValueType TypeOf(const std::string &name) override {
        const RegistryData *data = Find(name);
        return data ? ValueTypeOf(*data) : RegistryValueType::Missing;
    }

    std::optional<uint32_t> ReadDword(const std::string &name) override {
        const RegistryData *data = Find(name);
        return data ? DwordOf(*data) : std::nullopt;
    }

    std::optional<std::string> ReadString(const std::string &name) override {
        const RegistryData *data = Find(name);
        return data ? StringOf(*data) : std::nullopt;
    }

    void WriteDword(const std::string &name, uint32_t value) override {
        Write(name, DwordData(value));
    }

    void WriteString(const std::string &name, const std::string &value) override {
        Write(name, StringData(kRegSz, value));
    }

private:
    const RegistryData *Find(const std::string &name) {
        const RegistryNode *key = session_->tree.FindPath(path_);
        return key ? key->FindValue(name) : nullptr;
    }

    // Like Windows, a key deleted since it was opened takes no values. A name with a line
    // break could not be stored in the file.
    void Write(const std::string &name, RegistryData data) {
        if (session_->tree.FindPath(path_) == nullptr ||
            name.find_first_of("\r\n") != std::string::npos) {
            throw RegistryError("Failed to set data for '" + name + "'");
        }
        session_->Change({RegistryChange::Kind::SetValue, path_, name, std::move(data)});
    }

    std::shared_ptr<FileRegistrySession> session_;
    KeyPath path_;
};

class FileRegistry final : public Registry {
public:
    explicit FileRegistry(const std::string &filePath)
        : session_(std::make_shared<FileRegistrySession>()) {
        session_->filePath = filePath;
        if (!filePath.empty()) {
            const FileContent content = ReadRegularFile(filePath, kMaxRegistryFileBytes);
            session_->tree = ReadStoreFile(filePath, content, session_->loadProblem).root;
        }
    }

    std::string LoadProblem() const override { return session_->loadProblem; }
    std::string CommitNotice() const override { return session_->commitNotice; }

    std::unique_ptr<RegistryKey> OpenKey(const std::string &path, bool create) override {
        KeyPath key = SplitKeyPath(path);
        if (session_->tree.FindPath(key) == nullptr) {
            if (!create) {
                return nullptr;
            }
            if (key.size() > kMaxRegistryKeyDepth) {
                throw RegistryError("Cannot create the registry key '" + path +
                                    "': keys nest at most " + std::to_string(kMaxRegistryKeyDepth) +
                                    " levels deep");
            }
            // Key names hold printable characters only, as in Windows.
            for (const std::string &element : key) {
                if (HasControlCharacter(element)) {
                    throw RegistryError("Cannot create the registry key '" + path + "'");
                }
            }
            session_->Change({RegistryChange::Kind::CreateKey, key, {}, {}});
        }
        return std::make_unique<FileRegistryKey>(session_, std::move(key));
    }

    void DeleteKey(const std::string &path) override {
        KeyPath key = SplitKeyPath(path);
        if (key.empty()) {
            throw RegistryError("The root of the registry cannot be deleted");
        }
        // Kept even when this session does not see the key: another program may have
        // created it since, and a deletion must take that with it at Commit() as well.
        session_->Change({RegistryChange::Kind::DeleteKey, std::move(key), {}, {}});
    }

    void Commit() override {
        const std::string &filePath = session_->filePath;
        session_->commitNotice.clear();
        if (filePath.empty()) {
            throw RegistryError("No home folder is known for the registry file");
        }
        if (session_->changes.empty()) {
            return;
        }
        const std::string folder = FolderOf(filePath);
        if (std::string error = CreateFolders(folder); !error.empty()) {
            throw RegistryError(CannotSave(error));
        }
        FolderLock lock(folder);
        // A link is written through: its target is replaced, the link stays.
        std::string error;
        const std::string target = FollowLinks(filePath, error);
        if (target.empty()) {
            throw RegistryError(CannotSave(error));
        }
        const FileContent current = ReadRegularFile(target, kMaxRegistryFileBytes);
        if (current.error != 0) {
            // Replacing a file that cannot be read would lose the other programs' keys.
            throw RegistryError(
                CannotSave("cannot read '" + target + "': " + std::strerror(current.error)));
        }
        if (current.exists && !current.regular) {
            throw RegistryError(CannotSave("'" + target + "' is not a regular file"));
        }
        if (current.exists && !IsWritableFile(target)) {
            throw RegistryError(CannotSave("'" + target + "' is read-only"));
        }
        std::string problem;
        RegistryFile file = ReadStoreFile(target, current, problem);
        bool linesLost = file.dropsLines;
        for (const RegistryChange &change : session_->changes) {
            linesLost |= change.ApplyTo(file.root);
        }
        const std::string bytes = FormatRegistryFile(file);
        if (bytes.size() > kMaxRegistryFileBytes) {
            // Every later load would refuse it.
            throw RegistryError(CannotSave("'" + target + "' would grow larger than " +
                                           std::to_string(kMaxRegistryFileBytes >> 20) +
                                           " MiB, the most this program reads"));
        }
        if (!problem.empty() || linesLost) {
            // What this save cannot carry over stays in a copy of the file as it was.
            const std::string backup = KeepBackupCopy(target, error);
            if (backup.empty()) {
                throw RegistryError(CannotSave(error));
            }
            session_->commitNotice =
                (problem.empty() ? "The registry file '" + target +
                                       "' held lines that a save cannot carry over."
                                 : problem) +
                " The file as it was is kept as '" + backup + "'.";
        }
        if (lock.Held()) {
            RemoveStaleTemporaryFiles(target); // no other save is under way
        }
        if (std::string failure = ReplaceFileAtomically(target, bytes); !failure.empty()) {
            throw RegistryError(CannotSave(failure));
        }
        session_->tree = std::move(file.root);
        session_->changes.clear();
    }

private:
    std::shared_ptr<FileRegistrySession> session_;
};

} // namespace

std::unique_ptr<Registry> OpenFileRegistry(const std::string &filePath) {
    return std::make_unique<FileRegistry>(filePath);
}

std::string CurrentUserRegistryPath(const char *xdgConfigHome, const char *home) {
    constexpr std::string_view kStoreFile = "/corvane/registry.reg";
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        return std::string(xdgConfigHome) + std::string(kStoreFile);
    }
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config" + std::string(kStoreFile);
    }
    return {};
}

} // namespace platform
