// Starting and stopping indiserver for a test.
#include "IndiServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace inditest {

namespace {
using Clock = std::chrono::steady_clock;

// A port that nothing listens on now: the system picks one for a socket bound to port 0.
int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (s >= 0) {
        ::close(s);
    }
    return port;
}

bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected =
        s >= 0 && ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (s >= 0) {
        ::close(s);
    }
    return connected;
}
} // namespace

IndiServer::IndiServer(const std::vector<std::string> &drivers, const std::filesystem::path &folder)
    : folder_(folder), log_(folder / "indiserver.log") {
    // The port can be taken between choosing and binding it: then try another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Start(drivers)) {
            return;
        }
    }
    throw std::runtime_error("indiserver did not start:\n" + Log());
}

IndiServer::~IndiServer() {
    Stop();
}

bool IndiServer::Start(const std::vector<std::string> &drivers) {
    port_ = FreeLoopbackPort();
    const std::string port = std::to_string(port_);
    // The server's local socket is an abstract name: one of its own, or parallel servers meet.
    const std::string socket = (folder_ / "indiserver.sock").string();
    std::vector<std::string> arguments = {
        INDISERVER_PROGRAM, "-p", port, "-u", socket, "-r", "0", "-v"};
    arguments.insert(arguments.end(), drivers.begin(), drivers.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot fork for indiserver");
    }
    if (pid_ == 0) {
        // Its own process group, so that the drivers go with it; and gone with this test.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execv(INDISERVER_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (!Running()) {
            return false; // the port was taken, or the server failed: see the log
        }
        if (Accepts(port_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
}

bool IndiServer::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        return true;
    }
    ::kill(-pid_, SIGKILL); // drivers it left behind
    pid_ = -1;
    return false;
}

void IndiServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(-pid_, SIGTERM); // the server and the drivers it started
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid_, SIGKILL); // a driver that outlived the server
    pid_ = -1;
}

std::string IndiServer::Log() const {
    std::ifstream in(log_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace inditest
