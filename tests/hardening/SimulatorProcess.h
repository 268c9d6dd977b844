// Runs a piece of code against the simulator variant of the driver in a child process of its
// own, with its own environment (faults, scene, registry), and bounds it in time.
#pragma once

#include "CameraHome.h"
#include "KevraLibrary.h"

#include <kevra/kevra.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace hardening {

// What a child reports back; plain data so that it crosses a pipe as bytes.
struct ChildReport {
    int32_t FailedStep = -1; // index of the first call that failed, -1: none
    int16_t ErrorCode = 0;   // pl_error_code after that call
    int16_t Status = 0;      // last status of pl_exp_check_status
    bool CanariesIntact = true;
    uint32_t FrameWords = 0;     // words the sequence should deliver
    uint32_t UntouchedWords = 0; // of those, words still holding the fill pattern
    uint32_t FirstUntouched = UINT32_MAX;
    double Seconds = 0;
};

struct ChildOutcome {
    bool Finished = false; // false: killed at the deadline, or crashed
    int ExitStatus = -1;
    ChildReport Report;
};

// A configuration folder (XDG_CONFIG_HOME) with one small CCD as the active one; removed
// with the object.
class TinyCameraHome : public brantis::testing::CameraHome {
public:
    TinyCameraHome(uint16_t serialSize, uint16_t parallelSize);
    std::string Path() const { return Folder().string(); }
};

// Forks; the child sets `environment`, loads the simulator variant, runs `body` and sends its
// report. The child is killed once `deadline` has passed.
ChildOutcome RunInChild(const std::map<std::string, std::string> &environment,
                        const std::function<ChildReport(const kevra::Library &)> &body,
                        std::chrono::milliseconds deadline);

// A child that runs `body` like RunInChild and then stays alive, holding whatever the body
// left it holding, until it is let go: then it ends at once (_exit), calling nothing more, as
// a process that dies would.
class LingeringChild {
public:
    LingeringChild(const std::map<std::string, std::string> &environment,
                   const std::function<ChildReport(const kevra::Library &)> &body);
    ~LingeringChild(); // lets go of the child and waits for it
    LingeringChild(const LingeringChild &) = delete;
    LingeringChild &operator=(const LingeringChild &) = delete;

    // The body's report; Finished is false when it never came (within 60 s).
    const ChildOutcome &Outcome() const { return outcome_; }
    int Pid() const { return pid_; }
    // Lets the child end and waits until it has.
    void LetGo();

private:
    int pid_ = -1;
    int release_ = -1; // the write end of the pipe the child waits on
    ChildOutcome outcome_;
};

} // namespace hardening
