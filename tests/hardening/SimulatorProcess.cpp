// Child processes that load the simulator variant of the driver under a given environment.
#include "SimulatorProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hardening {

namespace {

template <typename Function> void Resolve(void *library, const char *name, Function &target) {
    target = reinterpret_cast<Function>(dlsym(library, name));
    if (target == nullptr) {
        std::fprintf(stderr, "missing export %s\n", name);
        _exit(3);
    }
}

KevraExports LoadExports() {
    void *library = dlopen(KEVRA_BRANTIS_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        _exit(3);
    }
    KevraExports e{};
    Resolve(library, "pl_kevra_init", e.Init);
    Resolve(library, "pl_kevra_uninit", e.Uninit);
    Resolve(library, "pl_cam_open", e.Open);
    Resolve(library, "pl_cam_close", e.Close);
    Resolve(library, "pl_error_code", e.ErrorCode);
    Resolve(library, "pl_set_param", e.SetParam);
    Resolve(library, "pl_exp_setup_seq", e.SetupSeq);
    Resolve(library, "pl_exp_start_seq", e.StartSeq);
    Resolve(library, "pl_exp_check_status", e.CheckStatus);
    Resolve(library, "pl_exp_abort", e.Abort);
    Resolve(library, "pl_exp_finish_seq", e.FinishSeq);
    return e;
}

} // namespace

TinyCameraHome::TinyCameraHome(uint16_t serialSize, uint16_t parallelSize) {
    char pattern[] = "/tmp/brantis-hardening-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    Folder = pattern;
    std::filesystem::create_directories(Folder + "/corvane");
    std::ofstream registry(Folder + "/corvane/registry.reg");
    char sizes[160];
    std::snprintf(sizes, sizeof sizes, "\"SerialSize\"=dword:%08x\n\"ParallelSize\"=dword:%08x\n",
                  serialSize, parallelSize);
    registry << "REGEDIT4\n\n"
                "[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]\n"
                "\"Address\"=dword:00000220\n"
                "\"ADCOption\"=dword:00000003\n"
                "\"ShutterOpenDelay\"=dword:00000002\n"
                "\"ShutterCloseDelay\"=dword:00000002\n"
                "\"PreampOnDelay\"=dword:00000000\n"
                "\"PreampOffDelay\"=dword:00001388\n"
                "\"ActiveCCD\"=\"Tiny CCD\"\n\n"
                "[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration\\Tiny CCD]\n"
             << sizes
             << "\"PreScan\"=dword:00000004\n"
                "\"PostScan\"=dword:00000003\n"
                "\"ParallelDelay\"=dword:00000002\n"
                "\"ParallelStates\"=dword:00000002\n"
                "\"PreflashDelay\"=dword:00000000\n"
                "\"ClearCount\"=dword:00000001\n"
                "\"MPPClocking\"=dword:00000000\n"
                "\"MPPExposure\"=dword:00000000\n"
                "\"FrameTransfer\"=dword:00000000\n";
}

TinyCameraHome::~TinyCameraHome() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

ChildOutcome RunInChild(const std::map<std::string, std::string> &environment,
                        const std::function<ChildReport(const KevraExports &)> &body,
                        std::chrono::milliseconds deadline) {
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(channel[0]);
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        ChildReport report = body(LoadExports());
        report.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool sent = write(channel[1], &report, sizeof report) == sizeof report;
        close(channel[1]);
        // exit(), not _exit(): the leak checker runs at exit.
        std::exit(sent ? 0 : 4);
    }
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
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = read(channel[0], bytes + received, sizeof outcome.Report - received);
        if (n <= 0)
            break; // the child closed its end
        received += static_cast<std::size_t>(n);
    }
    close(channel[0]);

    int status = 0;
    pid_t waited = 0;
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
    outcome.Finished = received == sizeof outcome.Report && WIFEXITED(status);
    outcome.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

LingeringChild::LingeringChild(const std::map<std::string, std::string> &environment,
                               const std::function<ChildReport(const KevraExports &)> &body) {
    int report[2];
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
        const ChildReport sent = body(LoadExports());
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
    while (received < sizeof outcome_.Report && poll(&entry, 1, 60000) > 0) {
        const ssize_t n = read(report[0], bytes + received, sizeof outcome_.Report - received);
        if (n <= 0)
            break;
        received += static_cast<std::size_t>(n);
    }
    close(report[0]);
    outcome_.Finished = received == sizeof outcome_.Report;
}

void LingeringChild::LetGo() {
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
