// The progress of a sequence as one line of text.
#include "SequenceProgress.h"

#include "Exposure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace capture {

namespace {
// Estimates how long the parts of a frame take and turns the time since its start into a line of
// text. Configure sets the timing and frame count, FrameStarted and FrameEnded bracket each frame,
// and Line compares the clock with the estimate, not with the camera. One mutex guards this state,
// so the line can be asked for from another thread than the one that takes the frames.
std::string Left(double seconds) {
    return DurationText(std::ceil(std::max(0.0, seconds))) + " left";
}

// Held at 99% so that a phase still running never reads as complete. Line calls this only inside a
// phase of positive length, so `whole` is not zero.
std::string Percent(double part, double whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", std::clamp(100.0 * part / whole, 0.0, 99.0));
    return text;
}
} // namespace

FrameTiming ExpectedFrameTiming(const FrameTimingInputs &in) {
    constexpr double Us = 1e-6, Ms = 1e-3;
    const double rowShift = std::max<uint32_t>(1, in.rowShiftUs) * Us;
    const double read = double(in.binnedColumns) * in.serialBin;
    const double discarded = std::max(0.0, double(in.serialPixels) - read);
    // A binned pixel takes the converter's time or 1 us per serial pixel summed into it, whichever
    // is longer: 500 ns at bin 2 gives 2 us.
    const double convert = std::max(in.pixelTimeNs / 1000.0, double(in.serialBin)); // us
    FrameTiming t;
    // The added 1 is the list's own clearing: 1000 rows at 30 us with clearCount 2 take 3 x 0.03 =
    // 0.09 s.
    t.preparing = (in.clearCount + 1.0) * in.ccdRows * rowShift + in.beforeExposureMs * Ms;
    t.exposing = in.exposureMs * Ms;
    t.readingOut = in.afterExposureMs * Ms + in.ccdRows * rowShift + in.serialPixels * Us +
                   in.binnedRows * (discarded + in.binnedColumns * convert) * Us;
    return t;
}

void SequenceProgress::Configure(uint32_t frames, const FrameTiming &timing) {
    const std::lock_guard lock(mutex_);
    frames_ = frames;
    timing_ = timing;
}

void SequenceProgress::FrameStarted(uint32_t frame, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    frame_ = frame;
    started_ = now;
}

void SequenceProgress::FrameEnded() {
    const std::lock_guard lock(mutex_);
    frame_ = 0;
}

// Takes no lock: its callers hold mutex_, which is not recursive.
std::string SequenceProgress::FrameName(uint32_t frame) const {
    if (frames_ == 0)
        return "focus frame " + std::to_string(frame);
    return "frame " + std::to_string(frame) + " of " + std::to_string(frames_);
}

std::optional<std::string> SequenceProgress::Line(Clock::time_point now) const {
    const std::lock_guard lock(mutex_);
    if (frame_ == 0)
        return std::nullopt;
    const FrameTiming &t = timing_;
    const double whole = t.preparing + t.exposing + t.readingOut;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    std::string line = FrameName(frame_) + ": ";
    if (elapsed < t.preparing) {
        line += "clearing the CCD";
    } else if (elapsed < t.preparing + t.exposing) {
        const double exposed = elapsed - t.preparing;
        line += "exposing " + Percent(exposed, t.exposing) + ", " + Left(t.exposing - exposed);
    } else if (elapsed < whole) {
        const double read = elapsed - t.preparing - t.exposing;
        line += "reading out " + Percent(read, t.readingOut) + ", " + Left(t.readingOut - read);
    } else {
        line += "reading out, finishing";
    }
    // Skipped for the last frame and in the focusing loop, where frames_ is 0. At 4 s into frame 2
    // of 5, with 10 s a frame, 6 + 30 = 36 s are left.
    if (frames_ > frame_) {
        line += "; sequence " + Left(whole - elapsed + (frames_ - frame_) * whole);
    }
    return line;
}

// Needs only Configure, not a started frame; a frame with no exposure time gets the readout part
// alone.
std::string SequenceProgress::StartLine(uint32_t frame) const {
    const std::lock_guard lock(mutex_);
    std::string line = FrameName(frame) + ": ";
    if (timing_.exposing > 0)
        line += "exposing " + DurationText(timing_.exposing) + ", ";
    return line + "reading out about " + DurationText(std::ceil(timing_.readingOut));
}

} // namespace capture
