// Catching standard error in a temporary file for the length of a call.
#include "StandardErrorCapture.h"

#include <cstdio>
#include <unistd.h>

namespace brantis_indi {

StandardErrorCapture::StandardErrorCapture() {
    // Text still buffered goes out to the original standard error first, so it does not end up in
    // the capture.
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) {
        return; // nothing is captured; the text still reaches the server's output
    }
    // The duplicate keeps the original open, since dup2 closes descriptor 2 before reusing it.
    // Working on the descriptor also catches output that bypasses this stdio stream.
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
        if (saved_ >= 0) {
            ::close(saved_);
        }
        saved_ = -1;
        std::fclose(file_);
        file_ = nullptr;
    }
}

StandardErrorCapture::~StandardErrorCapture() {
    Finish();
}

std::vector<std::string> StandardErrorCapture::Finish() {
    std::vector<std::string> lines;
    // A null file_ means nothing was captured or Finish has already run, so the destructor may
    // follow an explicit Finish.
    if (file_ == nullptr) {
        return lines;
    }
    // Flushed while descriptor 2 still leads to the file, or buffered text would miss the capture.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;

    std::rewind(file_);
    std::string text;
    char chunk[512];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) {
        text.append(chunk, n);
    }
    std::fclose(file_);
    file_ = nullptr;
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Empty lines are dropped and an unterminated last line is kept: "a\n\nb" gives "a" and
        // "b".
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

} // namespace brantis_indi
