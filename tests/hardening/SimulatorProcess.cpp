// Child processes that load the simulator variant of the driver under a given environment.
#include "SimulatorProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hardening {

namespace {

// The simulator variant, loaded in the child; a child that cannot load it ends with 3.
const kevra::Library &LoadedLibrary() {
    try {
        // Built on the first call, and both callers get here after fork and setenv, so the library
        // loads inside the child and sees that child's environment. The parent never holds a copy.
        static const kevra::Library library(KEVRA_BRANTIS_SIM_LIBRARY);
        return library;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        _exit(3);
    }
}

brantis::testing::TestConfig TinyCamera(uint16_t serialSize, uint16_t parallelSize) {
    brantis::testing::TestConfig config;
    config.ccd.name = "Tiny CCD";
    config.ccd.serialSize = serialSize;
    config.ccd.parallelSize = parallelSize;
    return config;
}

} // namespace

TinyCameraHome::TinyCameraHome(uint16_t serialSize, uint16_t parallelSize)
    : CameraHome(TinyCamera(serialSize, parallelSize)) {}

ChildOutcome RunInChild(const std::map<std::string, std::string> &environment,
                        const std::function<ChildReport(const kevra::Library &)> &body,
                        std::chrono::milliseconds deadline) {
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending text
    // and print it a second time when it exits.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(channel[0]);
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        // The clock started before this line, so Seconds covers loading the library as well as the
        // body, and it replaces whatever the body put in that field.
        ChildReport report = body(LoadedLibrary());
        report.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool sent = write(channel[1], &report, sizeof report) == sizeof report;
        close(channel[1]);
        // exit(), not _exit(): the leak checker runs at exit.
        std::exit(sent ? 0 : 4);
    }
    // The parent must drop its copy of the write end, or read() would never report end of file
    // when the child dies without a report.
    close(channel[1]);

    ChildOutcome outcome;
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::size_t received = 0;
    auto *bytes = reinterpret_cast<char *>(&outcome.Report);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry{channel[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left is worked out
        // anew and ends the loop once it reaches zero.
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        // Asks for just the bytes still due. After a whole report that is zero bytes, so read()
        // returns 0 and the loop ends there too.
        const ssize_t n = read(channel[0], bytes + received, sizeof outcome.Report - received);
        if (n <= 0)
            break; // the child closed its end
        received += static_cast<std::size_t>(n);
    }
    close(channel[0]);

    int status = 0;
    pid_t waited = 0;
    // A child that has reported may still be busy in its exit handlers, so it is polled until the
    // deadline, then killed and polled for up to ten seconds more. With a deadline of 20 s the
    // kills start at 20 s and the loop gives up at 30 s.
    while (std::chrono::steady_clock::now() < end + std::chrono::seconds(10)) {
        waited = waitpid(child, &status, WNOHANG);
        if (waited != 0)
            break;
        if (std::chrono::steady_clock::now() >= end)
            kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    // Needs both a whole report and a normal exit, whatever the exit code; a child killed by
    // SIGKILL gives false and an ExitStatus of -9.
    outcome.Finished = received == sizeof outcome.Report && WIFEXITED(status);
    outcome.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

LingeringChild::LingeringChild(const std::map<std::string, std::string> &environment,
                               const std::function<ChildReport(const kevra::Library &)> &body) {
    int report[2];
    // No byte is ever written to this pipe: closing its write end is the signal. The child's read
    // returns 0 once every copy of that end is closed, which is why the child closes its own copy
    // first.
    int release[2];
    if (pipe(report) != 0 || pipe(release) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(report[0]);
        close(release[1]);
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        const ChildReport sent = body(LoadedLibrary());
        const bool written = write(report[1], &sent, sizeof sent) == sizeof sent;
        close(report[1]);
        char byte = 0;
        while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(written ? 0 : 4);
    }
    close(report[1]);
    close(release[0]);
    release_ = release[1];
    pollfd entry{report[0], POLLIN, 0};
    std::size_t received = 0;
    auto *bytes = reinterpret_cast<char *>(&outcome_.Report);
    // Stops as soon as the report is whole, because the child lives on and there is no exit to
    // wait for here.
    while (received < sizeof outcome_.Report && poll(&entry, 1, 60000) > 0) {
        const ssize_t n = read(report[0], bytes + received, sizeof outcome_.Report - received);
        if (n <= 0)
            break;
        received += static_cast<std::size_t>(n);
    }
    close(report[0]);
    // ExitStatus keeps its -1 until LetGo has reaped the child.
    outcome_.Finished = received == sizeof outcome_.Report;
}

void LingeringChild::LetGo() {
    // Makes a second call do nothing, so the destructor can follow an explicit LetGo without
    // closing the descriptor twice.
    if (pid_ <= 0)
        return;
    close(release_); // the child's read ends
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome_.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    pid_ = -1;
}

LingeringChild::~LingeringChild() {
    LetGo();
}

} // namespace hardening
