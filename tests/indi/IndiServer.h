// A real indiserver for one test: started on a free loopback port with the given drivers,
// its output kept in the test's folder, and killed with its drivers when the test ends,
// whatever way it ends.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace inditest {

class IndiServer {
public:
    // Starts Debian's indiserver with `drivers` (paths of driver programs) and waits until it
    // accepts connections. The drivers inherit this process's environment. Throws
    // std::runtime_error when no server comes up.
    IndiServer(const std::vector<std::string> &drivers, const std::filesystem::path &folder);
    ~IndiServer();
    IndiServer(const IndiServer &) = delete;
    IndiServer &operator=(const IndiServer &) = delete;

    int Port() const { return port_; }
    // What the server and its drivers wrote (their standard error included), for failures.
    std::string Log() const;
    // The server process is still running.
    bool Running();

private:
    bool Start(const std::vector<std::string> &drivers);
    void Stop();

    std::filesystem::path folder_;
    std::filesystem::path log_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace inditest
