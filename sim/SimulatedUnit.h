// The whole simulated camera: the Pellix card in the PC, the DSP and the electronics unit
// behind it, and the camera head, reached through the port layer like the real card.
#pragma once

#include "CameraHead.h"
#include "ElectronicsUnit.h"
#include "PellixCard.h"
#include "UnitObserver.h"

#include <PortIO.h>
#include <dsp56k/Core.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace sim {

struct UnitOptions {
    CcdGeometry geometry;
    std::unique_ptr<Scene> scene; // null: the sky scene with seed 1
    FullWell wells;               // and whether the CCD has anti-blooming
    // Simulated seconds per wall-clock second; 0 runs free of the wall clock.
    double timeFactor = 1.0;
    // True: a PC that drains the FIFO too late loses pixels, as with the card. False: the unit
    // stops one word short of a full FIFO until the PC reads (its time falls behind the PC's
    // meanwhile), so a readout waits for a slow PC instead of overflowing.
    bool fifoOverflows = true;
    CardState card;
    std::function<void(const CardState &)> cardStateChanged; // to store the card's state
    // The DSP reaches the unit through a UnitObserver (tests that watch the firmware).
    bool observeUnit = false;
};

// Simulated time is the DSP's clock (20 MHz). Every port access is one ISA bus cycle of
// 1 microsecond for the PC. With a time factor F > 0 the PC's side also keeps pace with
// the wall clock: before an access the unit runs until F times the wall time the PC has
// spent since the unit was created (time spent emulating, or oversleeping when held back, does not
// count), and a PC that polls faster than the bus allows is held back, so an exposure takes its
// real time divided by F and a PC that does not drain the FIFO loses pixels. With F = 0 the PC's
// time jumps over the unit's waits instead, which makes tests fast and repeatable. Without FIFO
// overflow the unit's catch-up stops one word short of a full FIFO and resumes when the PC
// reads, whatever F. Safe to call from several threads; accesses are serialised.
class SimulatedUnit final : public platform::PortIO {
public:
    explicit SimulatedUnit(UnitOptions options);
    ~SimulatedUnit() override;

    uint8_t ReadByte(uint16_t port) override;
    void WriteByte(uint16_t port, uint8_t value) override;
    void ReadWords(uint16_t port, void *destination, uint32_t count) override;

    // The PC's power is cycled: the card takes a programmed address, the DSP is held in
    // reset. The CCD keeps its charge.
    void PowerCycle();
    // The card's state as another process left it in the state file.
    void AdoptCardState(const CardState &state);
    // Lets the unit run for `microseconds` of simulated time without a port access.
    void Idle(uint64_t microseconds);

    uint64_t Clock() const; // DSP clocks since power-up

    // Parts, for tests and tools; not to be used while another thread accesses ports.
    PellixCard &Card() { return card_; }
    CameraHead &Head() { return head_; }
    ElectronicsUnit &Electronics() { return electronics_; }
    dsp56k::Core &Dsp() { return *dsp_; }
    // What the DSP did to the unit; null unless UnitOptions::observeUnit.
    UnitObserver *Observer() { return observer_.get(); }

private:
    class DspCable;

    void BusCycle(); // one ISA bus cycle of the PC, the unit catching up
    void RunDspUntil(uint64_t clock);
    bool IsFifoPort(uint16_t port, uint16_t offset) const; // the card's FIFO data or status port
    void RunAheadOfPoll();       // running free: until the FIFO status changes, bounded
    bool WaitingForPc() const;   // without overflow: the FIFO has room for one word only
    uint64_t WallClocks() const; // the PC's wall time so far, in DSP clocks, times F
    std::chrono::steady_clock::duration ClocksToWall(uint64_t clocks) const;

    mutable std::mutex mutex_; // one port access (or other call) at a time
    double timeFactor_;
    bool fifoOverflows_;
    std::chrono::steady_clock::time_point wallStart_;
    // Wall time that is not the PC's: emulating, and sleeps that overran.
    std::chrono::steady_clock::duration excludedTime_{};
    uint64_t pcClock_ = 0; // the PC's side of simulated time, DSP clocks
    bool dspIdle_ = true;  // running free: the DSP's last run ended waiting for the PC
    // The FIFO status the PC's last poll saw, NoPoll when none has since it last read words.
    static constexpr uint8_t NoPoll = 0xFF;
    uint8_t lastFifoStatus_ = NoPoll;

    CameraHead head_;
    std::unique_ptr<DspCable> cable_;
    PellixCard card_;
    ElectronicsUnit electronics_;
    std::unique_ptr<UnitObserver> observer_;
    std::unique_ptr<dsp56k::Core> dsp_;
};

} // namespace sim
