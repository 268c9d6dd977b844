// The folder the frames go to: made and proven writable before the first exposure, and the
// files written into it whole or not at all.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace capture {

// A file or folder that could not be made or written; the message names it and gives the
// system's reason ("Permission denied", "No space left on device").
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputFolder {
public:
    // Creates the folder when missing and writes and removes a test file in it. Throws
    // FileError naming the folder and the system's reason.
    explicit OutputFolder(const std::string &path);

    const std::string &Path() const { return path_; }
    std::string AbsolutePath() const;

    // Throws FileError ("No space left on device", with both sizes) unless the folder's file
    // system has room for `bytes` more, `what` saying what they are for.
    void CheckRoom(uint64_t bytes, const std::string &what) const;

    // The names in the folder.
    std::vector<std::string> Names() const;

    // Writes `bytes` as base + extension, or base-2 …, never replacing a file; returns the
    // path. The bytes go to a hidden temporary file first, flushed to the disk, and get their
    // name only when complete. Throws FileError naming the file and the system's reason.
    std::string WriteNew(const std::string &base, const std::string &extension,
                         const std::vector<uint8_t> &bytes) const;

    // Writes `bytes` as `name`, replacing the file of that name in one step (the focusing
    // loop's preview). Throws FileError.
    std::string Replace(const std::string &name, const std::vector<uint8_t> &bytes) const;

private:
    // Writes a hidden temporary file holding `bytes` and flushes it to the disk; returns its
    // path, or throws FileError "cannot write `shownAs`: reason" leaving nothing behind.
    std::string WriteTemporary(const std::vector<uint8_t> &bytes, const std::string &shownAs) const;

    std::string path_;
};

// "1.4 MB", "64 kB", "512 bytes"
std::string ByteCountText(uint64_t bytes);

} // namespace capture
