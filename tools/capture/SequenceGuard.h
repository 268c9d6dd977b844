// Who may abort a frame, and when: the main thread starts frames and waits in the status
// query; the signal thread aborts through the library while it waits. One lock orders the
// two, so that no frame starts after a stop was asked for and every started frame that has
// not ended is aborted before the camera is let go.
#pragma once

#include "KevraLibrary.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace capture {

// The sequence was stopped by a signal; the frame in progress is not kept.
class Interrupted : public std::exception {
public:
    const char *what() const noexcept override { return "interrupted"; }
};

// How the last abort went.
struct AbortOutcome {
    bool ok = false;
    int16_t code = 0; // the library's error code when not ok
};

class SequenceGuard {
public:
    // The open camera that aborts go to; Detach() lets it go, waiting for an abort under way.
    void Attach(const kevra::Library &driver, int16_t handle);
    void Detach();

    // Main thread: runs `start` (which starts a frame and says whether it did) unless a stop
    // was asked for; throws Interrupted then. A frame started counts as running until
    // FrameEnded() or an abort.
    bool Start(const std::function<bool()> &start);
    void FrameEnded();

    // Aborts a running frame (pl_exp_abort, reloading the controller, which closes the
    // shutter); nothing when none runs.
    void AbortRunningFrame();

    // Signal thread: asks for the stop and aborts a running frame at once.
    void RequestStop(int signal);

    bool StopRequested() const;
    int StopSignal() const;
    void ThrowIfStopped() const;
    std::optional<AbortOutcome> LastAbort() const; // empty: no frame needed aborting

private:
    void AbortLocked();

    mutable std::mutex mutex_;
    const kevra::Library *driver_ = nullptr;
    int16_t handle_ = -1;
    bool running_ = false;
    bool stopRequested_ = false;
    int signal_ = 0;
    std::optional<AbortOutcome> lastAbort_;
};

} // namespace capture
