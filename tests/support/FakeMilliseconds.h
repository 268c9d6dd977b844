// A fake of the system's 32-bit millisecond counter for tests: installed for the life of the
// object, it gives a value that the test sets and that can move on by itself at every read.
//
//     brantis::testing::FakeMilliseconds clock(0xFFFFFFF0); // just before the counter wraps
//     clock.SetStepPerRead(1); // each read returns the time, then moves it on by 1 ms
//
// With a step of 0 time stands still unless the test moves it (Set, Advance).
#pragma once

#include <cstddef>
#include <cstdint>

namespace brantis::testing {

class FakeMilliseconds {
public:
    explicit FakeMilliseconds(uint32_t start = 0, uint32_t stepPerRead = 0);
    ~FakeMilliseconds();
    FakeMilliseconds(const FakeMilliseconds &) = delete;
    FakeMilliseconds &operator=(const FakeMilliseconds &) = delete;

    uint32_t Now() const { return now_; }
    void Set(uint32_t now) { now_ = now; }
    void Advance(uint32_t milliseconds) { now_ += milliseconds; } // wraps like the counter
    void SetStepPerRead(uint32_t milliseconds) { step_ = milliseconds; }
    size_t Reads() const { return reads_; }

private:
    static uint32_t Read(void *context);

    uint32_t now_;
    uint32_t step_;
    size_t reads_ = 0;
};

} // namespace brantis::testing
