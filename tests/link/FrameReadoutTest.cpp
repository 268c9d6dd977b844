// Frame readout from the pixel FIFO: blocks of 2048 words, the drain of a frame's tail, the
// overflow, the placement of a frame in the caller's buffer, and the bounded waits.
#include "LinkFixture.h"

#include <gmock/gmock.h>

#include <string>

namespace brantis::testing {
namespace {

enum class DataEnd {
    Hf2Clears, // the DSP finishes the list
    Hf3Sets,   // the DSP reports the end of the readout and stays busy
    Never,     // the DSP stays busy and says nothing: a stalled controller
};

struct FifoScript {
    uint32_t Deliverable;   // words the DSP pushes in all
    uint32_t Chunk;         // words pushed at a delivering status read
    uint32_t PollsPerChunk; // delivers at FIFO status reads 1, 1 + n, 1 + 2n, ...
    DataEnd End;
    uint32_t
        OverflowFromRead; // 1-based FIFO status read from which the FIFO has overflowed; 0: never
};

// The card's FIFO fed by a scripted DSP. Each FIFO status read is one millisecond of card time;
// the status and ISR flags follow from what the FIFO holds and what the DSP has delivered.
class FifoCard {
public:
    static uint16_t Pixel(uint32_t index) { return static_cast<uint16_t>(index * 7 + 3); }

    FifoCard(RecordingPorts &ports, FakeMilliseconds &clock, uint16_t base, FifoScript script)
        : ports_(ports), clock_(clock), base_(base), script_(script) {
        clock_.SetStepPerRead(0);
        ports_.SetReadHandler(base + RegFifoStatus, [this] { return Status(); });
        ports_.SetReadHandler(base + RegIsr, [this] { return Isr(); });
    }

    uint32_t Delivered() const { return delivered_; }

private:
    uint8_t Status() {
        clock_.Advance(1);
        ++statusReads_;
        if ((statusReads_ - 1) % script_.PollsPerChunk == 0) {
            std::vector<uint16_t> words;
            for (uint32_t i = 0; i < script_.Chunk && delivered_ < script_.Deliverable; ++i)
                words.push_back(Pixel(delivered_++));
            ports_.PushWords(base_ + RegFifoData, words);
        }
        const size_t waiting = ports_.WordsWaiting(base_ + RegFifoData);
        const bool overflowed =
            script_.OverflowFromRead != 0 && statusReads_ >= script_.OverflowFromRead;
        return static_cast<uint8_t>((overflowed ? 0 : FifoNotFull) |
                                    (waiting > 0 ? FifoNotEmpty : 0) |
                                    (waiting >= FifoBlockWords ? 0 : FifoBelowHalf));
    }

    uint8_t Isr() const {
        if (delivered_ < script_.Deliverable)
            return IsrHf2;
        switch (script_.End) {
        case DataEnd::Hf2Clears:
            return 0;
        case DataEnd::Hf3Sets:
            return IsrHf2 | IsrHf3;
        case DataEnd::Never:
            return IsrHf2;
        }
        return 0;
    }

    RecordingPorts &ports_;
    FakeMilliseconds &clock_;
    uint16_t base_;
    FifoScript script_;
    uint32_t statusReads_ = 0;
    uint32_t delivered_ = 0;
};

constexpr uint16_t Untouched = 0xBEEF;

class ReadoutTest : public LinkTest {
protected:
    ReadoutTest() {
        frame.assign(12000, Untouched);
        SequenceState.FrameBuffer = frame.data();
        CameraSetup.Timeout = 10;
    }

    void SetFrameWords(uint32_t words) {
        SequenceState.ParallelCount = 1;
        SequenceState.SerialCount = static_cast<uint16_t>(words);
    }

    size_t ReadsOf(uint32_t words) const {
        size_t count = 0;
        for (const PortAccess &a : ports.Accesses())
            count += a.Kind == PortAccessKind::ReadWords && a.Value == words;
        return count;
    }

    // Frame words [0, stored) hold the pixels in arrival order, the rest is untouched.
    void ExpectStored(size_t offsetWords, size_t stored) const {
        for (size_t i = 0; i < frame.size(); ++i) {
            const bool inFrame = i >= offsetWords && i < offsetWords + stored;
            const uint16_t expected =
                inFrame ? FifoCard::Pixel(static_cast<uint32_t>(i - offsetWords)) : Untouched;
            ASSERT_EQ(frame[i], expected) << "word " << i;
        }
    }
};

struct ReadoutCase {
    std::string Name;
    uint32_t FrameWords;
    FifoScript Script;
    int32_t ExpectedCode;
    size_t Blocks;  // runs of 2048 word reads
    size_t Singles; // single word reads
};

class ReadoutPathTest : public ReadoutTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ReadoutPathTest, MovesBlocksThenTheTailIntoTheFrame) {
    const ReadoutCase &c = GetParam();
    SetFrameWords(c.FrameWords);
    FifoCard card(ports, clock, Base, c.Script);

    EXPECT_EQ(ErrorCodeOf(ReadFrame), c.ExpectedCode);
    EXPECT_EQ(ReadsOf(FifoBlockWords), c.Blocks);
    EXPECT_EQ(ReadsOf(1), c.Singles);
    EXPECT_EQ(ports.Underruns(), 0u) << "read from an empty FIFO";
    ExpectStored(0, c.Blocks * FifoBlockWords + c.Singles);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReadoutPathTest,
    ::testing::Values(
        ReadoutCase{"SteadyFrameOfTwoBlocks", 4096, {4096, 512, 1, DataEnd::Hf2Clears, 0}, 0, 2, 0},
        ReadoutCase{"TwoBlocksThenTailOnceDspFinishes",
                    5000,
                    {5000, 512, 1, DataEnd::Hf2Clears, 0},
                    0,
                    2,
                    904},
        ReadoutCase{"TailEndedByHf3", 5000, {5000, 512, 1, DataEnd::Hf3Sets, 0}, 0, 2, 904},
        ReadoutCase{
            "SmallFrameDrainedAfterHf2Clears", 100, {100, 10, 1, DataEnd::Hf2Clears, 0}, 0, 0, 100},
        ReadoutCase{
            "DataStopsShortWithoutError", 5000, {3000, 512, 1, DataEnd::Hf2Clears, 0}, 0, 1, 952},
        ReadoutCase{"ExtraWordsNeverStoredPastTheFrame",
                    3000,
                    {6000, 1000, 1, DataEnd::Hf2Clears, 0},
                    0,
                    1,
                    952},
        ReadoutCase{"OverflowAtFirstStatusReadStoresNothing",
                    4096,
                    {8192, 4096, 1, DataEnd::Hf2Clears, 1},
                    165,
                    0,
                    0},
        ReadoutCase{"OverflowAfterFirstBlockKeepsIt",
                    8192,
                    {8192, 2048, 1, DataEnd::Hf2Clears, 3},
                    165,
                    1,
                    0},
        // Reads 1..10 bring the words, 11..110 drain them; only the last check sees it.
        ReadoutCase{"OverflowSeenAfterTheTransfer",
                    100,
                    {100, 10, 1, DataEnd::Hf2Clears, 111},
                    165,
                    0,
                    100}),
    [](const auto &info) { return info.param.Name; });

TEST_F(ReadoutTest, NoFrameBufferRaises15WithoutReading) {
    SequenceState.FrameBuffer = nullptr;
    EXPECT_EQ(ErrorCodeOf(ReadFrame), 15);
    EXPECT_TRUE(ports.Accesses().empty());
}

TEST_F(ReadoutTest, SecondFrameStartsWhereTheFirstEnds) {
    SetFrameWords(100);
    SequenceState.FrameBytes = 200;
    SequenceState.FrameOffset = 200;
    FifoCard card(ports, clock, Base, {100, 10, 1, DataEnd::Hf2Clears, 0});
    ReadFrame();
    ExpectStored(100, 100);
}

TEST_F(ReadoutTest, TransferStartsOnlyOnceDataFlowsAndTheDspIsBusy) {
    SetFrameWords(10);
    // The FIFO shows data while the DSP is not yet busy, then both.
    ports.QueueReads(Port(RegFifoStatus),
                     {FifoNotFull | FifoNotEmpty | FifoBelowHalf, FifoNotFull | FifoBelowHalf});
    ports.QueueReads(Port(RegIsr), {0x00, IsrHf2});
    FifoCard card(ports, clock, Base, {20, 10, 1, DataEnd::Hf2Clears, 0});
    ReadFrame();
    const auto &a = ports.Accesses();
    const auto firstWord = std::find_if(a.begin(), a.end(), [](const PortAccess &access) {
        return access.Kind == PortAccessKind::ReadWords;
    });
    // Two refused polls, then one where FIFO and ISR agree; each poll reads both.
    ASSERT_GE(firstWord - a.begin(), 6);
    EXPECT_EQ(a[4].Port, Port(RegFifoStatus));
    EXPECT_EQ(a[5], (PortAccess{PortAccessKind::Read, Port(RegIsr), IsrHf2}));
    ExpectStored(0, 10);
}

TEST_F(ReadoutTest, WaitForFrameDataIsBoundedByTimeout) {
    SetFrameWords(100);
    FifoCard card(ports, clock, Base, {0, 0, 1, DataEnd::Never, 0});
    EXPECT_EQ(ErrorCodeOf(ReadFrame), 125);
    EXPECT_EQ(ports.CountOf(PortAccessKind::Read, Port(RegFifoStatus)), 11u);
    EXPECT_EQ(ReadsOf(1) + ReadsOf(FifoBlockWords), 0u);
}

TEST_F(ReadoutTest, StalledTransferTimesOutCountedFromTheLastBlock) {
    // A block every n-th millisecond: the time between blocks decides, not the frame's total
    // of some 30 ms. The wait runs from the first poll without a block, so 12 ms a block is
    // 10 ms of waiting (allowed with Timeout 10) and 13 ms a block is 11 ms (too long).
    const struct {
        uint32_t PollsPerBlock;
        int32_t ExpectedCode;
        uint32_t Delivered;
    } cases[] = {{12, 0, 3 * FifoBlockWords}, {13, 125, 2 * FifoBlockWords}};
    for (const auto &c : cases) {
        RecordingPorts localPorts;
        ScopedPortLayer use(localPorts);
        frame.assign(frame.size(), Untouched);
        SetFrameWords(3 * FifoBlockWords);
        FifoCard card(localPorts, clock, Base,
                      {3 * FifoBlockWords, FifoBlockWords, c.PollsPerBlock, DataEnd::Never, 0});
        EXPECT_EQ(ErrorCodeOf(ReadFrame), c.ExpectedCode) << c.PollsPerBlock << " ms a block";
        EXPECT_EQ(card.Delivered(), c.Delivered);
    }
}

TEST_F(ReadoutTest, StalledTailTimesOut) {
    // 3000 of 5000 words arrive, then the DSP stays busy without a word or an end signal.
    SetFrameWords(5000);
    FifoCard card(ports, clock, Base, {3000, 3000, 1, DataEnd::Never, 0});
    EXPECT_EQ(ErrorCodeOf(ReadFrame), 125);
    EXPECT_EQ(ReadsOf(FifoBlockWords), 1u);
    ExpectStored(0, FifoBlockWords);
}

TEST_F(LinkTest, FifoHasDataIsStatusBit6Alone) {
    const std::pair<uint8_t, bool> cases[] = {
        {0x40, true}, {0xFF, true}, {0x00, false}, {0xBF, false}, {0xC0, true}};
    for (const auto &[status, hasData] : cases) {
        ports.ClearAccesses();
        ports.QueueReads(Port(RegFifoStatus), {status});
        EXPECT_EQ(FifoHasData(), hasData) << "status " << int{status};
        EXPECT_EQ(ports.Accesses().size(), 1u);
    }
}

} // namespace
} // namespace brantis::testing
