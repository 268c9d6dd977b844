// One started exposure, polled in a thread of its own until its frame is in the buffer or the
// sequence fails: the status query reads a whole frame in one call (seconds at a slow
// converter), which must not hold up the INDI event loop, and an abort from that loop ends
// the query between two FIFO blocks.
#pragma once

#include "KevraLibrary.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace brantis_indi {

class ExposureWorker {
public:
    enum class Outcome { Running, Complete, Failed };

    // The sequence must have been started; `exposure` is its exposure time, after which the
    // frame may arrive at any moment (the worker then polls every millisecond, as a card's
    // FIFO holds only a few milliseconds of pixels).
    ExposureWorker(const kevra::Library &driver, int16_t handle,
                   std::chrono::milliseconds exposure);
    // Stops polling and waits for the thread; an abort of the sequence from the caller's
    // thread (before this) ends a readout in progress.
    ~ExposureWorker();
    ExposureWorker(const ExposureWorker &) = delete;
    ExposureWorker &operator=(const ExposureWorker &) = delete;

    // Makes the worker stop polling soon; call it before aborting the sequence.
    void Stop();

    Outcome Result() const { return outcome_.load(); }
    int16_t ErrorCode() const { return errorCode_.load(); } // after Failed

private:
    void Poll();

    const kevra::Library &driver_;
    int16_t handle_;
    std::chrono::steady_clock::time_point exposureEnd_;
    std::atomic<Outcome> outcome_{Outcome::Running};
    std::atomic<int16_t> errorCode_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false; // guarded by mutex_
    std::thread thread_;
};

} // namespace brantis_indi
