// The console: one lock for both streams, each line flushed at once, so that messages, file
// names and the progress line appear in the order they happened.
#include "Console.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace capture {

Console::Console(bool quiet) : quiet_(quiet), progressLine_(!quiet && isatty(STDERR_FILENO)) {}

void Console::Erase() {
    if (!line_.empty()) {
        std::fputs("\r\033[K", stderr); // back to the start of the line, cleared to its end
        std::fflush(stderr);
    }
}

void Console::Draw() {
    if (line_.empty())
        return;
    // A line wider than the terminal would wrap, and "\r" would redraw only its last part.
    std::string shown = line_;
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
        shown.size() >= size.ws_col)
        shown.resize(size.ws_col - 1);
    std::fprintf(stderr, "\r%s\033[K", shown.c_str());
    std::fflush(stderr);
}

void Console::File(const std::string &path) {
    const std::lock_guard lock(mutex_);
    Erase();
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    Draw();
}

void Console::Error(const std::string &text) {
    const std::lock_guard lock(mutex_);
    Erase();
    std::fflush(stdout);
    std::fprintf(stderr, "brantis-capture: %s\n", text.c_str());
    std::fflush(stderr);
    Draw();
}

void Console::Note(const std::string &text) {
    if (quiet_)
        return;
    const std::lock_guard lock(mutex_);
    Erase();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    Draw();
}

void Console::Progress(const std::string &line) {
    if (!progressLine_)
        return;
    const std::lock_guard lock(mutex_);
    line_ = line;
    Draw();
}

void Console::ClearProgress() {
    const std::lock_guard lock(mutex_);
    Erase();
    line_.clear();
}

} // namespace capture
