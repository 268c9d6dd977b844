// A recording stand-in for the controller link, so that the sequence exports' own logic
// (status, counters, offsets, abort actions, stored errors) can be tested without a controller.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fakelink {

struct State {
    std::vector<std::string> Calls; // "InitController", "StartExposure(closed)", ...
    bool FifoHasData = false;
    std::map<std::string, std::function<void()>> Failures; // by function name: raise here
    std::vector<uint32_t> FrameOffsetsRead;                // SequenceState.FrameOffset at ReadFrame
    uint32_t FrameTimeAllowed = 0xFFFFFFFF;                // milliseconds; the most: never overdue
    std::function<void()> DuringReadFrame;                 // runs inside ReadFrame when set
};

State &Link();
void Reset();

} // namespace fakelink
