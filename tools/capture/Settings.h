// What brantis-capture remembers between runs: the pixel size of each CCD, in
// $XDG_CONFIG_HOME/brantis/capture.conf (else ~/.config/brantis/capture.conf).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace capture {

struct PixelSize {
    double widthUm = 0, heightUm = 0; // one unbinned pixel, micrometres
};

// "6.8" (square) or "9x6.8" (width x height), micrometres. Throws std::invalid_argument.
PixelSize ParsePixelSize(const std::string &text);
std::string PixelSizeText(const PixelSize &size); // "6.8x6.8"

class Settings {
public:
    // The settings file's path; empty when there is no home folder to keep it in.
    static std::string DefaultPath();

    // Reads the file at `path`; a missing file is no settings, a line that cannot be used is
    // kept as it is and named in `problems`.
    explicit Settings(std::string path);

    const std::string &Path() const { return path_; }
    const std::vector<std::string> &Problems() const { return problems_; }

    std::optional<PixelSize> PixelSizeOf(const std::string &ccdName) const;
    // Empty: forgets it. Call Save() to keep the change.
    void SetPixelSize(const std::string &ccdName, const std::optional<PixelSize> &size);

    // Writes the file whole through a temporary file; throws std::runtime_error naming the
    // file and the system's reason.
    void Save() const;

private:
    std::string path_;
    std::vector<std::string> lines_; // as read, changes applied in place
    std::vector<std::string> problems_;
};

} // namespace capture
