// Speed of moving a frame out of the pixel FIFO: TransferPixels against an in-memory FIFO that
// always shows half full, next to a plain memcpy of the same bytes. Target: at most 1.5 times
// the memcpy time.
#include "BrantisCode.h"
#include "KevraBrantisCode.h"
#include "PortIO.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint16_t Base = 0x220;

// A FIFO whose words come from a pre-filled array; its status always says "not full, not
// empty, at least half full" and the DSP is always busy, so every word moves in blocks.
class InMemoryFifoPorts final : public platform::PortIO {
public:
    explicit InMemoryFifoPorts(size_t words) : words_(words) {
        for (size_t i = 0; i < words; ++i)
            words_[i] = static_cast<uint16_t>(i * 7 + 3);
    }

    void Rewind() { next_ = 0; }
    const uint16_t *Words() const { return words_.data(); }

    uint8_t ReadByte(uint16_t port) override {
        if (port == Base + brantis::RegFifoStatus)
            return brantis::FifoNotFull | brantis::FifoNotEmpty; // half full: bit 5 clear
        return brantis::IsrHf2;
    }
    void WriteByte(uint16_t, uint8_t) override {}
    void ReadWords(uint16_t, void *destination, uint32_t count) override {
        std::memcpy(destination, words_.data() + next_, static_cast<size_t>(count) * 2);
        next_ += count;
    }

private:
    std::vector<uint16_t> words_;
    size_t next_ = 0;
};

void SetThroughput(benchmark::State &state, size_t words) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * words * 2));
}

void BM_TransferPixels(benchmark::State &state) {
    const auto words = static_cast<size_t>(state.range(0));
    InMemoryFifoPorts ports(words);
    std::vector<uint16_t> frame(words);
    platform::SetPorts(&ports);
    brantis::CameraSetup.Timeout = 5000;
    for (auto _ : state) {
        ports.Rewind();
        brantis::TransferPixels(Base, frame.data(), static_cast<uint32_t>(words));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    platform::SetPorts(nullptr);
    if (std::memcmp(frame.data(), ports.Words(), words * 2) != 0)
        state.SkipWithError("frame differs from the FIFO's words");
    SetThroughput(state, words);
}

void BM_Memcpy(benchmark::State &state) {
    const auto words = static_cast<size_t>(state.range(0));
    InMemoryFifoPorts source(words);
    std::vector<uint16_t> frame(words);
    for (auto _ : state) {
        std::memcpy(frame.data(), source.Words(), words * 2);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    SetThroughput(state, words);
}

// Frames of 256 x 256, 512 x 512 and 2048 x 2048 binned pixels.
BENCHMARK(BM_TransferPixels)->Arg(256 * 256)->Arg(512 * 512)->Arg(2048 * 2048);
BENCHMARK(BM_Memcpy)->Arg(256 * 256)->Arg(512 * 512)->Arg(2048 * 2048);

} // namespace

BENCHMARK_MAIN();
