// Starting and aborting frames from two threads.
#include "SequenceGuard.h"

namespace capture {

namespace {
// Reloading the controller ends an exposure or readout at once, and its reset closes the
// shutter. (Mode 2 would first send a close-shutter list, which a controller busy with a
// frame cannot take before the frame ends.)
constexpr int16_t AbortReloadingController = 1;
} // namespace

void SequenceGuard::Attach(const kevra::Library &driver, int16_t handle) {
    const std::lock_guard lock(mutex_);
    driver_ = &driver;
    handle_ = handle;
}

void SequenceGuard::Detach() {
    const std::lock_guard lock(mutex_);
    driver_ = nullptr;
    running_ = false;
}

bool SequenceGuard::Start(const std::function<bool()> &start) {
    const std::lock_guard lock(mutex_);
    if (stopRequested_)
        throw Interrupted();
    const bool started = start();
    running_ = started;
    return started;
}

void SequenceGuard::FrameEnded() {
    const std::lock_guard lock(mutex_);
    running_ = false;
}

void SequenceGuard::AbortLocked() {
    if (!running_ || driver_ == nullptr)
        return;
    running_ = false;
    AbortOutcome outcome;
    outcome.ok = driver_->pl_exp_abort(handle_, AbortReloadingController) != 0;
    if (!outcome.ok)
        outcome.code = driver_->pl_error_code(); // this thread's own last call
    lastAbort_ = outcome;
}

void SequenceGuard::AbortRunningFrame() {
    const std::lock_guard lock(mutex_);
    AbortLocked();
}

void SequenceGuard::RequestStop(int signal) {
    const std::lock_guard lock(mutex_);
    if (stopRequested_)
        return;
    stopRequested_ = true;
    signal_ = signal;
    AbortLocked();
}

bool SequenceGuard::StopRequested() const {
    const std::lock_guard lock(mutex_);
    return stopRequested_;
}

int SequenceGuard::StopSignal() const {
    const std::lock_guard lock(mutex_);
    return signal_;
}

void SequenceGuard::ThrowIfStopped() const {
    if (StopRequested())
        throw Interrupted();
}

std::optional<AbortOutcome> SequenceGuard::LastAbort() const {
    const std::lock_guard lock(mutex_);
    return lastAbort_;
}

} // namespace capture
