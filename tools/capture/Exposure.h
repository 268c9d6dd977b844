// Exposure times as an observer types them and as the camera times them.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// The camera times an exposure as a 16-bit count of a power-of-two step: every millisecond up
// to 65.535 s, every 2 ms up to 131.070 s, every 4 ms beyond, and so on up to this length.
inline constexpr uint32_t LongestExposureMs = 65535u * 32768u; // 24.8 days

// The step, in milliseconds, at which the camera times an exposure of `ms` milliseconds.
uint32_t ExposureStepMs(uint32_t ms);

// Reads an exposure time: a bare number is seconds ("30", "0.5"); a duration with units
// ("1.5 s", "200 ms", "2 min", "1 h 30 min") keeps its units. Returns milliseconds. Throws
// std::invalid_argument with the reason in the observer's terms when the text is no duration
// or names a time the camera cannot time.
uint32_t ParseExposure(const std::string &text);

// A duration for people: "30 s", "0.5 s", "1.536 s", "2 min 5 s", "1 h 30 min".
std::string DurationText(double seconds);

} // namespace capture
