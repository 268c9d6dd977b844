// The test doubles themselves: how RecordingPorts answers and records, the fake millisecond
// counter, and how recorded traffic decodes (including the faults the decoder must flag).
#include "ControllerTraffic.h"
#include "FakeMilliseconds.h"
#include "MillisecondCounter.h"
#include "RecordingPorts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace brantis::testing {
namespace {

using ::testing::ElementsAre;

// The tests first drive the fakes directly: answers and records of the ports, the word FIFO, the
// access limit, and the millisecond counter read through the platform's own function. The decoder
// is then checked with a table of cases, each pairing a hand-written access list with the complete
// list of events expected from it. W and R build those accesses relative to base port 0x300, the
// same base that the parameterized test passes to the decoder.
TEST(RecordingPortsTest, ReadsAnswerInOrderOfPrecedence) {
    RecordingPorts ports;
    EXPECT_EQ(ports.ReadByte(1), 0xFF); // nothing scripted: an empty bus
    ports.SetDefaultReadValue(0x00);
    EXPECT_EQ(ports.ReadByte(1), 0x00);

    // From here each source is added on top of the weaker ones, without removing them, so that
    // every new answer proves precedence and not mere presence.
    ports.SetSteadyValue(1, 0x11);
    EXPECT_EQ(ports.ReadByte(1), 0x11);
    ports.Latch(1, 0x22);
    EXPECT_EQ(ports.ReadByte(1), 0x22);
    ports.WriteByte(1, 0x23);
    EXPECT_EQ(ports.ReadByte(1), 0x23);
    int calls = 0;
    ports.SetReadHandler(1, [&] { return static_cast<uint8_t>(0x30 + ++calls); });
    EXPECT_EQ(ports.ReadByte(1), 0x31);
    ports.QueueReads(1, {0x41, 0x42});
    EXPECT_EQ(ports.ReadByte(1), 0x41);
    EXPECT_EQ(ports.ReadByte(1), 0x42);
    EXPECT_EQ(ports.ReadByte(1), 0x32); // queue used up: the handler again
    ports.SetReadHandler(1, {});
    EXPECT_EQ(ports.ReadByte(1), 0x23); // the latch again
    EXPECT_EQ(ports.ReadByte(2), 0x00); // other ports are not affected

    // Ten reads of port 1; the write and the read of port 2 are not counted. Index 4 is the write
    // because four reads of port 1 came before it.
    EXPECT_EQ(ports.CountOf(PortAccessKind::Read, 1), 10u);
    EXPECT_EQ(ports.AccessesTo(1)[4], (PortAccess{PortAccessKind::Write, 1, 0x23}));
}

TEST(RecordingPortsTest, WriteHandlerSeesEveryByte) {
    RecordingPorts ports;
    std::vector<uint8_t> seen;
    ports.SetWriteHandler(9, [&](uint8_t value) {
        seen.push_back(value);
        // Queued from inside the handler, so the read below gives 0x00 instead of the default 0xFF
        // only if the handler ran.
        ports.QueueReads(9, {0x00}); // e.g. a command register that clears at once
    });
    ports.WriteByte(9, 0x9C);
    ports.WriteByte(8, 0x01);
    EXPECT_THAT(seen, ElementsAre(0x9C));
    EXPECT_EQ(ports.ReadByte(9), 0x00);
}

TEST(RecordingPortsTest, WordFifoServesBlockReadsInOrderAndCountsUnderruns) {
    RecordingPorts ports;
    const uint16_t words[] = {1, 2, 3};
    ports.PushWords(0x220, words);
    EXPECT_EQ(ports.WordsWaiting(0x220), 3u);
    uint16_t out[4] = {};
    ports.SetUnderrunWord(0xDEAD);
    ports.ReadWords(0x220, out, 4);
    EXPECT_THAT(out, ElementsAre(1, 2, 3, 0xDEAD));
    EXPECT_EQ(ports.Underruns(), 1u);
    // The record holds the 4 words asked for, not the 3 that the FIFO could supply.
    EXPECT_THAT(ports.Accesses(), ElementsAre(PortAccess{PortAccessKind::ReadWords, 0x220, 4}));
}

TEST(RecordingPortsTest, AccessLimitEndsARunawayPoll) {
    RecordingPorts ports;
    ports.SetAccessLimit(100);
    EXPECT_THROW(for (;;) ports.ReadByte(0x22A), std::runtime_error);
    // The read that threw, the 101st, is not in the record.
    EXPECT_EQ(ports.Accesses().size(), 100u);
}

TEST(FakeMillisecondsTest, StandsInForTheCounterAndWraps) {
    {
        // The inner block ends the fake's life before the last check, which needs the system's
        // counter.
        FakeMilliseconds clock(0xFFFFFFFE, 1);
        EXPECT_EQ(platform::MillisecondCounter(), 0xFFFFFFFEu);
        EXPECT_EQ(platform::MillisecondCounter(), 0xFFFFFFFFu);
        EXPECT_EQ(platform::MillisecondCounter(), 0u);
        clock.SetStepPerRead(0);
        clock.Advance(5);
        // The third read returned 0 and moved the time on to 1; advancing by 5 gives 6.
        EXPECT_EQ(platform::MillisecondCounter(), 6u);
        EXPECT_EQ(clock.Reads(), 4u);
    }
    // The system's counter is back: it no longer answers from the fake.
    const uint32_t first = platform::MillisecondCounter();
    EXPECT_NE(first, 6u);
}

PortAccess W(uint16_t offset, uint8_t value) {
    return {PortAccessKind::Write, static_cast<uint16_t>(0x300 + offset), value};
}
// The value is 0 because a malformed read is expected to carry no byte, so its Parameter is 0.
PortAccess R(uint16_t offset) {
    return {PortAccessKind::Read, static_cast<uint16_t>(0x300 + offset), 0};
}

// Name also becomes the suffix of the generated test's name, so it must be unique and made of
// letters, digits or underscores.
struct DecodeCase {
    const char *Name;
    std::vector<PortAccess> Accesses;
    std::vector<TrafficEvent> Expected;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesByPosition) {
    EXPECT_THAT(DecodeControllerTraffic(GetParam().Accesses, 0x300),
                ::testing::ElementsAreArray(GetParam().Expected));
}

// Offsets 13, 14 and 15 carry a word's high, middle and low byte; offset 9 takes a vector with bit
// 7 set, so 0x80 | 26 decodes as Hc(26). The same kind of word is data after 26 but program after
// 21, which takes none. In the list, bytes 01 02 04 give opcode 4 with parameter 0x0102. A read
// between whole words yields no event, but inside a word it is flagged and the word dropped, so
// the late low byte is flagged too. In the out-of-order case 13 starts a new word, hence only 14,
// 15 and 14 are reported.
INSTANTIATE_TEST_SUITE_P(
    Traffic, DecodeTest,
    ::testing::Values(
        DecodeCase{"ProgramWordsThenDataWordAfterCommand",
                   {W(13, 0x12), W(14, 0x34), W(15, 0x56), R(10), W(9, 0x80 | 26), W(13, 0),
                    W(14, 0), W(15, 42), W(9, 0x80 | 21), W(13, 0), W(14, 0), W(15, 1)},
                   {ProgramWord(0x123456), Hc(26), Data(42), Hc(21), ProgramWord(1)}},
        DecodeCase{"ListEntriesUpToOpEnd",
                   {W(9, 0x80 | 28), W(13, 0x01), W(14, 0x02), W(15, 4), W(13, 0), W(14, 0),
                    W(15, 0), W(3, 0xF6), W(9, 0x80 | 30)},
                   {Hc(28), Entry(4, 0x0102), Entry(0), ControlWrite(0xF6), Hc(30)}},
        DecodeCase{
            "RegisterWrites",
            {W(5, 0xFF), W(6, 0x20), W(8, 0x08), W(2, 0x77)},
            {GateWrite(0xFF), AdcWrite(0x20), IcrWrite(0x08), {TrafficKind::OtherWrite, 2, 0x77}}},
        DecodeCase{"AccessInsideAWordIsMalformed",
                   {W(13, 1), W(14, 2), R(10), W(15, 3)},
                   {{TrafficKind::Malformed, 10, 0}, {TrafficKind::Malformed, 15, 3}}},
        DecodeCase{"BytesOutOfOrderAreMalformed",
                   {W(14, 2), W(13, 1), W(15, 3), W(14, 2)},
                   {{TrafficKind::Malformed, 14, 2},
                    {TrafficKind::Malformed, 15, 3},
                    {TrafficKind::Malformed, 14, 2}}},
        DecodeCase{
            "HostCommandWithoutHcIsMalformed", {W(9, 28)}, {{TrafficKind::Malformed, 9, 28}}}),
    [](const auto &test) { return std::string(test.param.Name); });

} // namespace
} // namespace brantis::testing
