// The simulator variant's port layer: the simulated camera, set up from the environment,
// the registry's active CCD and the card's state file.
#include "SimulatedPorts.h"
#include "CardState.h"
#include "FaultInjection.h"
#include "RegistryGeometry.h"
#include "SimSettings.h"
#include "SimulatedUnit.h"

#include <EmptyBusPorts.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace {

void Warn(const std::string &message) {
    std::fprintf(stderr, "Brantis simulator: %s\n", message.c_str());
}

// The unit, watching the card's state file for changes made by other processes (the card
// tool, the configuration program) a few times a second.
class SimulatedPorts final : public platform::PortIO {
public:
    explicit SimulatedPorts(const sim::SimSettings &settings, sim::CardState card)
        : stateFile_(settings.stateFile), stamp_(Stamp()), unit_(Options(settings, card)) {}

    // Each access is whole before the next begins, whichever thread makes it: the watch's
    // bookkeeping and the unit's state are never seen half changed.
    uint8_t ReadByte(uint16_t port) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        Watch();
        return unit_.ReadByte(port);
    }
    void WriteByte(uint16_t port, uint8_t value) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        Watch();
        unit_.WriteByte(port, value);
    }
    void ReadWords(uint16_t port, void *destination, uint32_t count) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        unit_.ReadWords(port, destination, count);
    }
    // One simulated card is one state file, whatever its address: processes that share the
    // file share the card, and tests with files of their own never meet.
    std::string CardLockName(uint16_t) const override { return stateFile_.string() + ".lock"; }
    sim::SimulatedUnit &Unit() { return unit_; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto WatchInterval = std::chrono::milliseconds(250);

    sim::UnitOptions Options(const sim::SimSettings &settings, sim::CardState card) {
        sim::UnitOptions options;
        options.geometry = settings.geometry;
        options.scene =
            sim::MakeScene(settings.scene, settings.geometry, settings.seed, settings.sky);
        options.wells.antiBlooming = settings.antiBlooming;
        options.timeFactor = settings.timeFactor;
        options.fifoOverflows = settings.fifoOverflows;
        options.card = card;
        options.cardStateChanged = [this](const sim::CardState &state) { Store(state); };
        return options;
    }

    std::filesystem::file_time_type Stamp() const {
        std::error_code error;
        return std::filesystem::last_write_time(stateFile_, error);
    }

    void Store(const sim::CardState &state) {
        try {
            sim::SaveCardState(stateFile_, state);
            stamp_ = Stamp();
        } catch (const sim::CardStateError &error) {
            Warn(error.what());
        }
    }

    void Watch() {
        const auto now = Clock::now();
        if (now - lastWatch_ < WatchInterval) {
            return;
        }
        lastWatch_ = now;
        const auto stamp = Stamp();
        if (stamp == stamp_) {
            return;
        }
        stamp_ = stamp;
        try {
            unit_.AdoptCardState(sim::LoadCardState(stateFile_));
        } catch (const sim::CardStateError &error) {
            Warn(error.what());
        }
    }

    std::mutex mutex_;
    std::filesystem::path stateFile_;
    std::filesystem::file_time_type stamp_;
    Clock::time_point lastWatch_ = Clock::now();
    sim::SimulatedUnit unit_;
};

} // namespace

std::unique_ptr<platform::PortIO> sim::CreateSimulatedPorts() {
    std::vector<std::string> problems;
    sim::SimSettings settings = sim::ReadSimSettings(problems);
    std::string problem;
    if (auto geometry = sim::ReadActiveCcdGeometry(problem)) {
        settings.geometry = *geometry;
    } else if (!problem.empty()) {
        problems.push_back(problem + "; simulating a KAF 1400");
    }
    sim::CardState card;
    try {
        card = sim::LoadCardState(settings.stateFile);
    } catch (const sim::CardStateError &error) {
        problems.push_back(std::string(error.what()) + "; the card starts at 0x220");
    }
    const sim::FaultSettings faults = sim::ReadFaultSettings(problems);
    for (const std::string &message : problems) {
        Warn(message);
    }
    if (faults.noCard) {
        return std::make_unique<platform::EmptyBusPorts>();
    }
    auto ports = std::make_unique<SimulatedPorts>(settings, card);
    sim::SimulatedUnit &unit = ports->Unit();
    if (faults.shortFrameWords) {
        unit.Card().LimitPixelsPerFill(*faults.shortFrameWords);
    }
    return sim::WithHostPortFaults(std::move(ports), faults,
                                   [unitPtr = &unit] { return unitPtr->Card().State().address; });
}
