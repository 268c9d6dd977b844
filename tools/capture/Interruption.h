// Ctrl-C, SIGTERM and SIGHUP, taken by a thread of their own at any moment: the first stops
// the sequence through the SequenceGuard (aborting a running exposure or readout at once),
// later ones only say that the camera is being brought to rest. The same thread redraws the
// progress line a few times a second.
#pragma once

#include "Console.h"
#include "SequenceGuard.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace capture {

class Interruption {
public:
    // Blocks the signals in the calling thread, so in every thread it starts later, and starts
    // the thread that takes them. `tick` runs on that thread about four times a second.
    Interruption(SequenceGuard &guard, Console &console, std::function<void()> tick);
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

private:
    void Run();

    SequenceGuard &guard_;
    Console &console_;
    std::function<void()> tick_;
    sigset_t signals_{};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// "Ctrl-C", "SIGTERM", "SIGHUP"
const char *SignalName(int signal);

} // namespace capture
