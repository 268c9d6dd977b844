// Everything the tool tells the observer, in the order it happened: the files written on
// standard output, messages and the progress line on standard error.
#pragma once

#include <mutex>
#include <string>

namespace capture {

class Console {
public:
    // `quiet`: no progress and no notes, only errors and the files written.
    explicit Console(bool quiet);

    // Standard error is a terminal that shows the progress line.
    bool ShowsProgressLine() const { return progressLine_; }
    bool Quiet() const { return quiet_; }

    void File(const std::string &path);     // standard output
    void Error(const std::string &text);    // "brantis-capture: text", always
    void Note(const std::string &text);     // a line of its own, unless quiet
    void Progress(const std::string &line); // redrawn in place, on a terminal only
    void ClearProgress();

private:
    void Erase();
    void Draw();

    std::mutex mutex_;
    bool quiet_;
    bool progressLine_;
    std::string line_; // the progress line drawn, empty when none
};

} // namespace capture
