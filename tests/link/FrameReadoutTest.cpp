// Frame readout from the pixel FIFO: blocks of 2048 words, the drain of a frame's tail, the
// overflow, the placement of a frame in the caller's buffer, the bounded waits, a frame that
// comes short, an empty bus, and a call that ends the sequence during the readout.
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
    uint32_t StatusReads() const { return statusReads_; }
    // Runs at every FIFO status read, before the card answers it.
    std::function<void()> OnStatusRead;

private:
    uint8_t Status() {
        clock_.Advance(1);
        ++statusReads_;
        if (OnStatusRead)
            OnStatusRead();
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
        // The frame started now and is due at once: only the slack decides how long a wait
        // for its data may last.
        SequenceState.FrameStartedAt = clock.Now();
        SequenceState.FrameTimeLimit = 0;
    }
    ~ReadoutTest() override { PendingSequenceEnds = 0; }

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
        // The words that came are kept, and the frame is reported as one with words missing.
        ReadoutCase{"DataStopsShortIsMissingData",
                    5000,
                    {3000, 512, 1, DataEnd::Hf2Clears, 0},
                    c0_exp_missing_data,
                    1,
                    952},
        ReadoutCase{"TailEndedByHf3ShortIsMissingData",
                    5000,
                    {4999, 512, 1, DataEnd::Hf3Sets, 0},
                    c0_exp_missing_data,
                    2,
                    903},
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
    [](const auto &test) { return test.param.Name; });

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

// How long the readout waits for data that does not come: the frame's time limit from its
// start and then the slack (Timeout, at least MinimumReadoutSlack) from the last word moved.
TEST_F(ReadoutTest, WaitForFrameDataIsBoundedByTheFrameTimeAndTheSlack) {
    const struct {
        uint32_t FrameTimeLimit; // ms
        uint16_t Timeout;        // ms
        uint32_t Polls;          // FIFO status reads, 1 ms each, until it gives up
    } rows[] = {
        {0, 0, MinimumReadoutSlack + 1},
        {0, 10, MinimumReadoutSlack + 1},
        {0, 3000, 3001},
        {5000, 0, 5001},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Timeout);
        RecordingPorts localPorts;
        ScopedPortLayer use(localPorts);
        CameraSetup.Timeout = row.Timeout;
        SequenceState.FrameStartedAt = clock.Now();
        SequenceState.FrameTimeLimit = row.FrameTimeLimit;
        SetFrameWords(100);
        FifoCard card(localPorts, clock, Base, {0, 0, 1, DataEnd::Never, 0});
        EXPECT_EQ(ErrorCodeOf(ReadFrame), c0_no_img_data);
        EXPECT_EQ(card.StatusReads(), row.Polls);
    }
}

TEST_F(ReadoutTest, PausesShorterThanTheSlackAreWaitedOutWhateverTimeout) {
    // A block every n-th millisecond with the frame long overdue: a pause up to the slack is
    // a slow frame, a longer one a stalled controller (Timeout 0 included, which the link's
    // own waits take as "at once").
    const struct {
        uint32_t PollsPerBlock;
        int32_t ExpectedCode;
        uint32_t Delivered;
    } cases[] = {{MinimumReadoutSlack, 0, 3 * FifoBlockWords},
                 {MinimumReadoutSlack + 10, c0_exp_missing_data, FifoBlockWords}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.PollsPerBlock);
        RecordingPorts localPorts;
        ScopedPortLayer use(localPorts);
        CameraSetup.Timeout = 0;
        frame.assign(frame.size(), Untouched);
        SetFrameWords(3 * FifoBlockWords);
        FifoCard card(localPorts, clock, Base,
                      {3 * FifoBlockWords, FifoBlockWords, c.PollsPerBlock, DataEnd::Never, 0});
        EXPECT_EQ(ErrorCodeOf(ReadFrame), c.ExpectedCode);
        EXPECT_EQ(card.Delivered(), c.Delivered);
        ExpectStored(0, c.Delivered);
    }
}

TEST_F(ReadoutTest, StalledTailIsMissingData) {
    // 3000 of 5000 words arrive, then the DSP stays busy without a word or an end signal: the
    // words that came are kept, and the frame is reported as one with words missing.
    SetFrameWords(5000);
    FifoCard card(ports, clock, Base, {3000, 3000, 1, DataEnd::Never, 0});
    EXPECT_EQ(ErrorCodeOf(ReadFrame), c0_exp_missing_data);
    EXPECT_EQ(ReadsOf(FifoBlockWords), 1u);
    EXPECT_EQ(ReadsOf(1), 3000u - FifoBlockWords);
    ExpectStored(0, 3000);
}

TEST_F(ReadoutTest, SlowDataIsTakenSinglyInsteadOfGivingUp) {
    // A narrow region with long discards between its rows: 10 words every 5 ms never fill a
    // block, but the FIFO never stays empty for long. Timeout 0 changes nothing.
    for (const uint16_t timeout : {0, 10}) {
        SCOPED_TRACE(timeout);
        RecordingPorts localPorts;
        ScopedPortLayer use(localPorts);
        CameraSetup.Timeout = timeout;
        frame.assign(frame.size(), Untouched);
        SetFrameWords(5000);
        FifoCard card(localPorts, clock, Base, {5000, 10, 5, DataEnd::Hf2Clears, 0});
        EXPECT_EQ(ErrorCodeOf(ReadFrame), 0);
        EXPECT_EQ(card.Delivered(), 5000u);
        ExpectStored(0, 5000);
    }
}

TEST_F(ReadoutTest, ACallEndingTheSequenceStopsTheReadoutBetweenBlocks) {
    SetFrameWords(4 * FifoBlockWords);
    FifoCard card(ports, clock, Base, {4 * FifoBlockWords, FifoBlockWords, 1, DataEnd::Never, 0});
    // The call announces itself once the first block has been moved.
    card.OnStatusRead = [&] {
        if (ReadsOf(FifoBlockWords) == 1)
            PendingSequenceEnds = 1;
    };
    EXPECT_EQ(ErrorCodeOf(ReadFrame), SequenceAbortedCode);
    EXPECT_EQ(ReadsOf(FifoBlockWords), 1u);
    EXPECT_EQ(ReadsOf(1), 0u);
    ExpectStored(0, FifoBlockWords);

    // Announced before the data came, it stops the wait for it; announced while the tail is
    // drained singly, it stops the drain at the next word.
    for (const uint32_t announcedAt : {1u, 3u}) {
        SCOPED_TRACE(announcedAt);
        RecordingPorts localPorts;
        ScopedPortLayer use(localPorts);
        PendingSequenceEnds = 0;
        frame.assign(frame.size(), Untouched);
        SetFrameWords(100);
        FifoCard small(localPorts, clock, Base, {100, 100, 1, DataEnd::Hf2Clears, 0});
        small.OnStatusRead = [&] {
            if (small.StatusReads() == announcedAt)
                PendingSequenceEnds = 1;
        };
        EXPECT_EQ(ErrorCodeOf(ReadFrame), SequenceAbortedCode);
        EXPECT_LE(localPorts.CountOf(PortAccessKind::ReadWords, Port(RegFifoData)), 1u);
    }
}

TEST_F(ReadoutTest, AnEmptyBusIsNoCardAndNothingIsStored) {
    SetFrameWords(100);
    ports.SetSteadyValue(Port(RegFifoStatus), FloatingBusByte);
    ports.SetSteadyValue(Port(RegIsr), FloatingBusByte);
    EXPECT_EQ(ErrorCodeOf(ReadFrame), ddi_board_not_found);
    EXPECT_EQ(ErrorCodeOf([] { FifoHasData(); }), ddi_board_not_found);
    EXPECT_EQ(ports.CountOf(PortAccessKind::ReadWords, Port(RegFifoData)), 0u);
    ExpectStored(0, 0);
}

TEST_F(LinkTest, FifoHasDataIsStatusBit6Alone) {
    const std::pair<uint8_t, bool> cases[] = {
        {0x40, true}, {0xE0, true}, {0x00, false}, {0xBF, false}, {0xC0, true}};
    for (const auto &[status, hasData] : cases) {
        ports.ClearAccesses();
        ports.QueueReads(Port(RegFifoStatus), {status});
        EXPECT_EQ(FifoHasData(), hasData) << "status " << int{status};
        EXPECT_EQ(ports.Accesses().size(), 1u);
    }
}

} // namespace
} // namespace brantis::testing
