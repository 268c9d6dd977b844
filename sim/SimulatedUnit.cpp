// The simulated camera behind the port layer.
#include "SimulatedUnit.h"

#include <algorithm>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

namespace sim {

namespace {
constexpr uint64_t BusCycleClocks = 1 * DspClocksPerMicrosecond;
// How far the PC may run ahead of the wall clock before it is held back, in DSP clocks
// (2 ms): short enough for real-time behaviour, long enough that sleeps are rare.
constexpr uint64_t AllowedLeadClocks = 2000 * DspClocksPerMicrosecond;
// Longest stretch of emulation per bus cycle: a unit that cannot keep up falls behind the
// wall clock instead of blocking one port access for long.
constexpr auto CatchUpBudget = std::chrono::milliseconds(20);
constexpr uint64_t RunSliceClocks = 1000 * DspClocksPerMicrosecond; // 1 ms
// Running free, a FIFO status poll that would show what the last one showed lets the unit run
// on until the status changes, for at most this long (2 ms): the PC would only have polled.
constexpr uint64_t PollRunAheadClocks = 2000 * DspClocksPerMicrosecond;

// The core waits for an outside event (the PC's): running it on changes nothing.
bool IsIdle(dsp56k::StopReason reason) {
    return reason != dsp56k::StopReason::BudgetReached &&
           reason != dsp56k::StopReason::StopRequested &&
           reason != dsp56k::StopReason::IllegalInstruction;
}

void PauseFor(std::chrono::steady_clock::duration duration) {
#ifdef _WIN32
    ::Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(duration).count()));
#else
    std::this_thread::sleep_for(duration);
#endif
}
} // namespace

class SimulatedUnit::DspCable final : public CardCable {
public:
    void Attach(dsp56k::Core *dsp, ElectronicsUnit *unit, const uint64_t *pcClock) {
        dsp_ = dsp;
        unit_ = unit;
        pcClock_ = pcClock;
        SetDspReset(held_);
    }
    uint8_t HostRead(unsigned hostRegister) override { return dsp_->hostRead(hostRegister); }
    void HostWrite(unsigned hostRegister, uint8_t value) override {
        dsp_->hostWrite(hostRegister, value);
    }
    void FifoStatusChanged() override {
        if (watchFifo_) {
            dsp_->requestStop();
        }
    }
    void FifoAlmostFull() override {
        if (stopAtAlmostFull_) {
            dsp_->requestStop();
        }
    }
    // While set, a change of the FIFO status ends the DSP's run after the pushing instruction.
    void WatchFifo(bool watch) { watchFifo_ = watch; }
    // While set, so does the word that leaves room for one more only.
    void StopAtAlmostFull(bool stop) { stopAtAlmostFull_ = stop; }
    void SetDspReset(bool held) override {
        held_ = held;
        if (dsp_ == nullptr) {
            return; // still being built; Attach() applies it
        }
        if (held) {
            // The PC resets the DSP now, even when the DSP's clock has run ahead through a
            // stalled register access (a long exposure timer, a slow clear): the stall ends.
            dsp_->setResetLine(true, std::min(dsp_->clock(), *pcClock_));
            unit_->Reset(dsp_->clock());
        } else {
            dsp_->setResetLine(false);
        }
    }

private:
    dsp56k::Core *dsp_ = nullptr;
    ElectronicsUnit *unit_ = nullptr;
    const uint64_t *pcClock_ = nullptr; // the PC's side of simulated time
    bool held_ = true;
    bool watchFifo_ = false;
    bool stopAtAlmostFull_ = false;
};

SimulatedUnit::SimulatedUnit(UnitOptions options)
    : timeFactor_(options.timeFactor), fifoOverflows_(options.fifoOverflows),
      wallStart_(std::chrono::steady_clock::now()),
      head_(options.geometry,
            options.scene ? std::move(options.scene) : MakeScene("sky", options.geometry, 1),
            options.wells),
      cable_(std::make_unique<DspCable>()),
      card_(*cable_, options.card, std::move(options.cardStateChanged)), electronics_(head_, card_),
      observer_(options.observeUnit ? std::make_unique<UnitObserver>(electronics_) : nullptr),
      dsp_(std::make_unique<dsp56k::Core>(observer_ ? static_cast<dsp56k::Bus &>(*observer_)
                                                    : electronics_)) {
    cable_->Attach(dsp_.get(), &electronics_, &pcClock_);
    cable_->StopAtAlmostFull(!fifoOverflows_);
}

SimulatedUnit::~SimulatedUnit() = default;

std::chrono::steady_clock::duration SimulatedUnit::ClocksToWall(uint64_t clocks) const {
    const std::chrono::duration<double> seconds(static_cast<double>(clocks) /
                                                (DspClocksPerMicrosecond * 1e6) / timeFactor_);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds);
}

uint64_t SimulatedUnit::WallClocks() const {
    const std::chrono::duration<double> elapsed =
        std::chrono::steady_clock::now() - wallStart_ - excludedTime_;
    return static_cast<uint64_t>(elapsed.count() * timeFactor_ * 1e6 * DspClocksPerMicrosecond);
}

bool SimulatedUnit::WaitingForPc() const {
    return !fifoOverflows_ && card_.Fifo().Count() + 1 >= PixelFifo::Capacity;
}

void SimulatedUnit::RunDspUntil(uint64_t clock) {
    if (timeFactor_ == 0) {
        // Free running: no wall time to keep apart, no budget; the clock is not read.
        while (dsp_->clock() < clock && !WaitingForPc()) {
            const uint64_t before = dsp_->clock();
            dspIdle_ = IsIdle(dsp_->run(clock).reason);
            if (dsp_->clock() == before) {
                break;
            }
        }
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    // The emulator's own cost is no time of the PC's: on a loaded machine a descheduled
    // emulator must not make the PC look as if it had stopped draining the FIFO.
    struct Excluded {
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::duration &total;
        ~Excluded() { total += std::chrono::steady_clock::now() - start; }
    } excluded{start, excludedTime_};
    // Waiting for the PC, the unit's time stays behind: it catches up (within the budget) once
    // the PC has read, or at once when the DSP next waits for the PC.
    while (dsp_->clock() < clock && !WaitingForPc()) {
        const uint64_t before = dsp_->clock();
        dsp_->run(std::min(clock, before + RunSliceClocks));
        if (dsp_->clock() == before) {
            break; // nothing can move the core on; do not spin
        }
        if (timeFactor_ > 0 && std::chrono::steady_clock::now() - start > CatchUpBudget) {
            break;
        }
    }
}

void SimulatedUnit::BusCycle() {
    pcClock_ += BusCycleClocks;
    if (timeFactor_ > 0) {
        if (const uint64_t wall = WallClocks(); pcClock_ > wall + AllowedLeadClocks) {
            PauseFor(ClocksToWall(pcClock_ - wall));
            // A sleep that overran is the simulator's doing, not a PC that stopped
            // draining the FIFO: the overrun does not count.
            if (const uint64_t woken = WallClocks(); woken > pcClock_) {
                excludedTime_ += ClocksToWall(woken - pcClock_);
            }
        }
        pcClock_ = std::max(pcClock_, WallClocks());
    } else {
        // Free running: the PC waits out whatever the unit is busy with in no time.
        pcClock_ = std::max(pcClock_, dsp_->clock());
    }
    RunDspUntil(pcClock_);
}

bool SimulatedUnit::IsFifoPort(uint16_t port, uint16_t offset) const {
    return card_.Decodes(port) && card_.State().mode == AddressMode::Fixed &&
           static_cast<uint16_t>(port - card_.State().address) == offset;
}

void SimulatedUnit::RunAheadOfPoll() {
    if (dspIdle_) {
        return; // only the PC can change anything: polls keep their 1 us each
    }
    const uint8_t seen = card_.FifoStatus();
    const uint64_t limit = pcClock_ + PollRunAheadClocks;
    cable_->WatchFifo(true);
    while (card_.FifoStatus() == seen && dsp_->clock() < limit && !WaitingForPc()) {
        const uint64_t before = dsp_->clock();
        dspIdle_ = IsIdle(dsp_->run(limit).reason);
        if (dsp_->clock() == before) {
            break;
        }
    }
    cable_->WatchFifo(false);
    pcClock_ = std::max(pcClock_, dsp_->clock());
}

uint8_t SimulatedUnit::ReadByte(uint16_t port) {
    const std::lock_guard<std::mutex> lock(mutex_);
    BusCycle();
    if (!card_.Decodes(port)) {
        return 0xFF; // nothing else on the bus
    }
    if (timeFactor_ == 0 && IsFifoPort(port, card::FifoData)) {
        lastFifoStatus_ = NoPoll; // as for ReadWords()
    }
    if (timeFactor_ == 0 && IsFifoPort(port, card::FifoStatus)) {
        // Polling an unchanged FIFO is all the PC would do meanwhile: skip those polls.
        if (card_.FifoStatus() == lastFifoStatus_) {
            RunAheadOfPoll();
        }
        lastFifoStatus_ = card_.FifoStatus();
    }
    return card_.Read(port);
}

void SimulatedUnit::WriteByte(uint16_t port, uint8_t value) {
    const std::lock_guard<std::mutex> lock(mutex_);
    BusCycle();
    if (card_.Decodes(port)) {
        card_.Write(port, value);
    }
}

void SimulatedUnit::ReadWords(uint16_t port, void *destination, uint32_t count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto *bytes = static_cast<uint8_t *>(destination);
    if (timeFactor_ == 0 && IsFifoPort(port, card::FifoData)) {
        // A PC that reads words between its polls does more than poll: the next poll may
        // not let the unit run ahead (it would fill the FIFO while the PC drains it singly).
        lastFifoStatus_ = NoPoll;
        // Running free, the words already waiting at a bus cycle are read in one go: the
        // unit's pixels during those cycles queue behind them, and it catches up at the next
        // access.
        uint32_t word = 0;
        while (word < count) {
            BusCycle();
            const uint32_t waiting =
                static_cast<uint32_t>(std::min<size_t>(card_.Fifo().Count(), count - word));
            const uint32_t chunk = std::max<uint32_t>(waiting, 1);
            card_.ReadFifoWords(bytes + 2 * static_cast<size_t>(word), chunk);
            word += chunk;
            pcClock_ += (chunk - 1) * BusCycleClocks;
        }
        return;
    }
    const bool fifo = card_.Decodes(port) &&
                      static_cast<uint16_t>(port - card_.State().address) == card::FifoData;
    for (uint32_t word = 0; word < count; ++word) {
        BusCycle();
        uint16_t value = 0xFFFF;
        if (fifo) {
            value = card_.ReadFifoWord();
        } else if (card_.Decodes(port)) {
            value = card_.Read(port);
        }
        std::memcpy(bytes + 2 * static_cast<size_t>(word), &value, sizeof value);
    }
}

void SimulatedUnit::PowerCycle() {
    const std::lock_guard<std::mutex> lock(mutex_);
    card_.PowerCycle();
}

void SimulatedUnit::AdoptCardState(const CardState &state) {
    const std::lock_guard<std::mutex> lock(mutex_);
    card_.AdoptState(state);
}

void SimulatedUnit::Idle(uint64_t microseconds) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pcClock_ = std::max(pcClock_, dsp_->clock()) + microseconds * DspClocksPerMicrosecond;
    RunDspUntil(pcClock_);
}

uint64_t SimulatedUnit::Clock() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return dsp_->clock();
}

} // namespace sim
