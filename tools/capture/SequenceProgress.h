// How far the sequence is: the phase of the frame being taken with its percentage and the
// time left, from the frame's expected timing.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace capture {

// What a frame's duration depends on.
struct FrameTimingInputs {
    uint32_t ccdRows = 0;       // rows of the image area
    uint32_t serialPixels = 0;  // pre-scan, image and post-scan pixels of a row
    uint32_t binnedColumns = 0; // of the region
    uint32_t binnedRows = 0;
    uint16_t serialBin = 1;
    uint32_t pixelTimeNs = 0; // the converter's
    uint32_t rowShiftUs = 0;  // one row toward the serial register
    uint32_t clearCount = 0;  // clearings before the frame besides the list's own
    uint32_t exposureMs = 0;
    uint32_t beforeExposureMs = 0; // preflash and shutter opening
    uint32_t afterExposureMs = 0;  // shutter closing and the preamplifier's start
};

// Seconds of each part of a frame, from the start of its command list.
struct FrameTiming {
    double preparing = 0; // clearing the CCD, preflash, opening the shutter
    double exposing = 0;
    double readingOut = 0; // closing the shutter, then every row shifted, the region's
                           // pixels converted at the pixel time, the others discarded at 1 us
};

FrameTiming ExpectedFrameTiming(const FrameTimingInputs &in);

class SequenceProgress {
public:
    using Clock = std::chrono::steady_clock;

    // `frames` 0: the focusing loop, without end.
    void Configure(uint32_t frames, const FrameTiming &timing);

    void FrameStarted(uint32_t frame, Clock::time_point now = Clock::now());
    void FrameEnded();

    // "frame 2 of 5: exposing 43%, 17 s left; sequence 2 min 10 s left"; empty between
    // frames.
    std::optional<std::string> Line(Clock::time_point now = Clock::now()) const;

    // The one line a frame gets when standard error is no terminal.
    std::string StartLine(uint32_t frame) const;

private:
    std::string FrameName(uint32_t frame) const;

    mutable std::mutex mutex_;
    uint32_t frames_ = 1;
    FrameTiming timing_;
    uint32_t frame_ = 0; // 0: none running
    Clock::time_point started_;
};

} // namespace capture
