// Speed of moving a frame out of the pixel FIFO: the driver's TransferPixels from the simulated
// Pellix card, next to a plain memcpy of the same bytes. The card and its FIFO are the
// simulator's own; the unit behind them keeps ahead of the PC as the simulator running free
// does, so the driver goes its usual way: blocks of half the FIFO while the FIFO shows half
// full, then the frame's tail word by word once HF3 says the readout has ended.
#include "BenchStatistics.h"
#include "BrantisCode.h"
#include "KevraBrantisCode.h"
#include "PellixCard.h"
#include "PortIO.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t Base = sim::CardState::FactoryAddress;

// The PC's side of the card, with a unit that pushes the frame's words into the FIFO: before
// each look at the FIFO status, until the FIFO is half full or the frame is all pushed. The
// DSP is busy (HF2) throughout, and shows HF3 once the last word is pushed. The unit's pushes
// are part of the cost measured, as they are in every simulated readout.
class CardWithFrame final : public platform::PortIO, private sim::CardCable {
public:
    explicit CardWithFrame(size_t words) : card_(*this, sim::CardState{}), words_(words) {
        for (size_t i = 0; i < words; ++i)
            words_[i] = static_cast<uint16_t>(i * 7 + 3);
    }

    // A new frame: the FIFO reset (as the driver's list start does), the unit at its first word.
    void StartFrame() {
        card_.Write(Base + sim::card::Control, 0);
        card_.Write(Base + sim::card::Control, sim::card::ControlFifoRun);
        pushed_ = 0;
    }
    const std::vector<uint16_t> &Words() const { return words_; }

    uint8_t ReadByte(uint16_t port) override {
        if (port == Base + sim::card::FifoStatus)
            PushAhead();
        return card_.Read(port);
    }
    void WriteByte(uint16_t port, uint8_t value) override { card_.Write(port, value); }
    // As the simulated unit serves a 16-bit read run of the FIFO data port.
    void ReadWords(uint16_t, void *destination, uint32_t count) override {
        auto *bytes = static_cast<uint8_t *>(destination);
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t value = card_.ReadFifoWord();
            std::memcpy(bytes + 2 * size_t{i}, &value, sizeof value);
        }
    }

private:
    void PushAhead() {
        while (pushed_ < words_.size() && !card_.Fifo().AtLeastHalfFull())
            card_.PushPixel(words_[pushed_++]);
    }
    // The DSP's host port: ISR with HF2 (busy) and, once the frame is pushed, HF3.
    uint8_t HostRead(unsigned hostRegister) override {
        if (hostRegister != brantis::RegIsr - brantis::RegIcr)
            return 0;
        return brantis::IsrHf2 | (pushed_ == words_.size() ? brantis::IsrHf3 : 0);
    }
    void HostWrite(unsigned, uint8_t) override {}
    void SetDspReset(bool) override {}

    sim::PellixCard card_;
    std::vector<uint16_t> words_;
    size_t pushed_ = 0;
};

void SetThroughput(benchmark::State &state, size_t words) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * words * 2));
}

void BM_TransferPixels(benchmark::State &state) {
    const auto words = static_cast<size_t>(state.range(0));
    CardWithFrame card(words);
    std::vector<uint16_t> frame(words);
    platform::SetPorts(&card);
    brantis::CameraSetup.Timeout = 5000;
    for (auto _ : state) {
        card.StartFrame();
        brantis::TransferPixels(Base, frame.data(), static_cast<uint32_t>(words));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    platform::SetPorts(nullptr);
    if (frame != card.Words())
        state.SkipWithError("the frame differs from the words the unit pushed");
    SetThroughput(state, words);
}

void BM_Memcpy(benchmark::State &state) {
    const auto words = static_cast<size_t>(state.range(0));
    const std::vector<uint16_t> source(words, 0x1234);
    std::vector<uint16_t> frame(words);
    for (auto _ : state) {
        std::memcpy(frame.data(), source.data(), words * 2);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    SetThroughput(state, words);
}

// Frames of 256 x 256 and 512 x 512 binned pixels, a full KAF 1400 (1317 x 1035, whose tail is
// no whole block) and 2048 x 2048.
void Frames(benchmark::internal::Benchmark *benchmark) {
    for (const int words : {256 * 256, 512 * 512, 1317 * 1035, 2048 * 2048})
        benchmark->Arg(words);
    benchmark->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_TransferPixels)->Apply(Frames)->Apply(bench::Measured);
BENCHMARK(BM_Memcpy)->Apply(Frames)->Apply(bench::Measured);

} // namespace

BENCHMARK_MAIN();
