// Polling a started exposure in a thread of its own.
#include "ExposureWorker.h"

#include <algorithm>

namespace brantis_indi {

namespace {
// The frame cannot come before the exposure has ended; until shortly before, polls are
// spaced out. From then on the FIFO must be drained at once: on the card half of it fills in
// 4 ms at 500 kHz.
constexpr auto EarlyMargin = std::chrono::milliseconds(50);
constexpr auto LongestNap = std::chrono::milliseconds(100);
constexpr auto ShortNap = std::chrono::milliseconds(1);
} // namespace

ExposureWorker::ExposureWorker(const kevra::Library &driver, int16_t handle,
                               std::chrono::milliseconds exposure)
    : driver_(driver), handle_(handle), exposureEnd_(std::chrono::steady_clock::now() + exposure),
      thread_([this] { Poll(); }) {}

ExposureWorker::~ExposureWorker() {
    Stop();
    thread_.join();
}

void ExposureWorker::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void ExposureWorker::Poll() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        lock.unlock();
        int16_t status = StatusInProgress;
        uint32_t bytes = 0;
        const kv_bool polled = driver_.pl_exp_check_status(handle_, &status, &bytes);
        if (!polled) {
            errorCode_ = driver_.pl_error_code(); // this thread's own code
            outcome_ = Outcome::Failed;
            return;
        }
        if (status == StatusComplete) {
            outcome_ = Outcome::Complete;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto nap = std::clamp<std::chrono::steady_clock::duration>(
            exposureEnd_ - EarlyMargin - now, ShortNap, LongestNap);
        lock.lock();
        wake_.wait_for(lock, nap, [this] { return stop_; });
    }
}

} // namespace brantis_indi
