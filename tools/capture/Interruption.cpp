// The signal thread: sigtimedwait on the blocked signals, so nothing runs in a signal handler.
#include "Interruption.h"

#include <pthread.h>

namespace capture {

namespace {
constexpr int WakeSignal = SIGUSR1; // sent by the destructor to end the wait at once
constexpr long TickNanoseconds = 250'000'000;
} // namespace

const char *SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "Ctrl-C";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

Interruption::Interruption(SequenceGuard &guard, Console &console, std::function<void()> tick)
    : guard_(guard), console_(console), tick_(std::move(tick)) {
    sigemptyset(&signals_);
    for (int s : {SIGINT, SIGTERM, SIGHUP, WakeSignal})
        sigaddset(&signals_, s);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    // A closed terminal or pipe must not end the program before the camera is at rest.
    std::signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this] { Run(); });
}

Interruption::~Interruption() {
    done_ = true;
    pthread_kill(thread_.native_handle(), WakeSignal);
    thread_.join();
}

void Interruption::Run() {
    unsigned received = 0;
    while (!done_) {
        const timespec timeout{0, TickNanoseconds};
        const int signal = sigtimedwait(&signals_, nullptr, &timeout);
        if (signal > 0 && signal != WakeSignal) {
            if (++received == 1) {
                guard_.RequestStop(signal);
            } else if (received == 2) {
                console_.Error(std::string(SignalName(signal)) +
                               " again: still stopping; the camera is being brought to rest, "
                               "which takes a moment");
            }
        }
        if (!done_ && tick_)
            tick_();
    }
}

} // namespace capture
