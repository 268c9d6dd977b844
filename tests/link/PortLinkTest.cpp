// The port link: DSP words, list entries and host commands on the wire, the polled wait with
// its time-out, and the control-register pulses.
#include "LinkFixture.h"

#include <gmock/gmock.h>

#include <string>

namespace brantis::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Drives the link's send, wait and control-register functions against the recording ports and
// compares the accesses they leave with an expected sequence or count, so a missing, extra or
// swapped access fails. A test first decides what a register reads: queued values are served one
// per read, and after them the steady value set by the fixture or by the test. Time comes from the
// fake counter, which moves by a fixed step per read, so the number of polls before a time-out is
// exact and does not depend on the machine. The parameterised suites feed one body with a row per
// word, wait or control value.
struct TransmitCase {
    std::string Name;
    std::function<void()> Send;
    std::array<uint8_t, 3> Bytes; // TXH, TXM, TXL
};

class TransmitTest : public LinkTest, public ::testing::WithParamInterface<TransmitCase> {};

TEST_P(TransmitTest, WaitsForTxdeThenWritesThreeBytesHighFirst) {
    const auto &bytes = GetParam().Bytes;
    GetParam().Send();
    // ElementsAre fixes the count as well as the order: one TXDE read serves the whole word, so a
    // second poll between the bytes would fail here.
    EXPECT_THAT(ports.Accesses(),
                ElementsAre(Read(Port(RegIsr), IsrTxde), Write(Port(RegTxh), bytes[0]),
                            Write(Port(RegTxm), bytes[1]), Write(Port(RegTxl), bytes[2])));
}

// A list entry shares the 24-bit word with its opcode: the parameter fills the upper 16 bits and
// the opcode the low 8. A parameter of 65541 therefore leaves 65541 - 65536 = 5, sent as 0x00,
// 0x05.
INSTANTIATE_TEST_SUITE_P(
    Words, TransmitTest,
    ::testing::Values(
        TransmitCase{"DefaultParallelDelayAsDataWord", [] { SendDSPWord(42); }, {0x00, 0x00, 0x2A}},
        TransmitCase{"BitsAbove23Dropped", [] { SendDSPWord(0xFF123456); }, {0x12, 0x34, 0x56}},
        TransmitCase{"EntryParameterHighLowThenOpcode",
                     [] { SendListCommand(opRepeat, 0x1234); },
                     {0x12, 0x34, opRepeat}},
        TransmitCase{"EntryParameterModulo65536",
                     [] { SendListCommand(opSerialRead, 65536 + 5); },
                     {0x00, 0x05, opSerialRead}}),
    [](const auto &test) { return test.param.Name; });

TEST_F(LinkTest, EveryWaitPollsItsOwnRegisterBeforeWriting) {
    // Transmit register full twice, then empty.
    ports.QueueReads(Port(RegIsr), {0x00, IsrHf2});
    // The third read falls through to the fixture's steady IsrTxde. The second value has HF2 set
    // but not TXDE, so a wait that took a non-zero status for ready would write one poll too
    // early.
    SendDSPWord(0x010203);
    EXPECT_THAT(ports.Accesses(),
                ElementsAre(Read(Port(RegIsr), 0x00), Read(Port(RegIsr), IsrHf2),
                            Read(Port(RegIsr), IsrTxde), Write(Port(RegTxh), 0x01),
                            Write(Port(RegTxm), 0x02), Write(Port(RegTxl), 0x03)));

    // A host command waits for the DSP to take the previous one (HC clear), then sets HC.
    ports.ClearAccesses();
    // Two reads show a pending command, then the steady 0x00 of the fixture ends the wait. The
    // status register does not appear in the expected list, because this wait looks at the command
    // register alone. The final write is 0x80 | 28 = 0x9C.
    ports.QueueReads(Port(RegCvr), {CvrHc | 21, CvrHc | 21});
    SendHostCommand(hcBeginList);
    EXPECT_THAT(ports.Accesses(),
                ElementsAre(Read(Port(RegCvr), CvrHc | 21), Read(Port(RegCvr), CvrHc | 21),
                            Read(Port(RegCvr), 0x00), Write(Port(RegCvr), 0x80 | 28)));
}

TEST_F(LinkTest, ControllerIsIdleOnlyWithHf2AndHf3BothClear) {
    // Each busy value is shown once, then the idle one; only the idle one ends the wait.
    const uint8_t busy[] = {IsrHf2, IsrHf3, IsrHf2 | IsrHf3, 0xFF};
    ports.QueueReads(Port(RegIsr), busy);
    // The idle value has the remaining six bits set, so a wait that compared the whole register
    // with zero would not end on it.
    ports.SetSteadyValue(Port(RegIsr), static_cast<uint8_t>(~(IsrHf2 | IsrHf3)));
    // With the counter standing still the 20 ms time-out cannot run out, so only the register can
    // end the wait: four busy reads and one idle read make five.
    clock.SetStepPerRead(0);
    WaitControllerIdle();
    EXPECT_EQ(ports.CountOf(PortAccessKind::Read, Port(RegIsr)), 5u);
    EXPECT_EQ(ports.Accesses().size(), 5u); // nothing written
}

struct WaitCase {
    std::string Name;
    uint16_t Timeout;     // milliseconds
    uint32_t Start;       // counter at the start of the wait
    uint32_t Step;        // milliseconds the counter moves per read
    uint32_t ReadyAtPoll; // 0: never
    int32_t ExpectedCode;
    size_t ExpectedPolls;
};

class PolledWaitTest : public LinkTest, public ::testing::WithParamInterface<WaitCase> {};

// The limit is passed when the elapsed time is greater than the time-out, not equal to it. With 10
// ms and a step of 1 the tenth poll sees 10 elapsed and goes on, and the eleventh sees 11 and
// gives up.
TEST_P(PolledWaitTest, EndsOnTheAwaitedStateOrAfterTheTimeout) {
    const WaitCase &c = GetParam();
    CameraSetup.Timeout = c.Timeout;
    clock.Set(c.Start);
    clock.SetStepPerRead(c.Step);
    ports.SetSteadyValue(Port(RegIsr), IsrHf2); // busy
    // Zero leaves the register busy for good. The test also keeps the subtraction below from
    // wrapping; for ReadyAtPoll 1 the queue is empty and the first read is already idle.
    if (c.ReadyAtPoll != 0) {
        const std::vector<uint8_t> busy(c.ReadyAtPoll - 1, IsrHf2);
        ports.QueueReads(Port(RegIsr), busy);
        ports.SetSteadyValue(Port(RegIsr), 0x00);
    }

    EXPECT_EQ(ErrorCodeOf(WaitControllerIdle), c.ExpectedCode);
    EXPECT_EQ(ports.CountOf(PortAccessKind::Read, Port(RegIsr)), c.ExpectedPolls);
}

// A poll that finds the state wins even when the time runs out in it, hence code 0 at poll 11. The
// wrap rows need an unsigned difference: from 0xFFFFFFFF the next read is 0, still 1 ms later. In
// the last row 65 steps give 65000, within 65535, and the 66th gives 66000.
INSTANTIATE_TEST_SUITE_P(
    Timing, PolledWaitTest,
    ::testing::Values(WaitCase{"Timeout0CounterStill", 0, 5000, 0, 50, 0, 50},
                      WaitCase{"Timeout0GivesUpWhenCounterMoves", 0, 5000, 1, 0, 125, 1},
                      WaitCase{"Timeout0StateSeenInTheLastPollWins", 0, 5000, 1, 1, 0, 1},
                      WaitCase{"FullTimeout", 10, 5000, 1, 0, 125, 11},
                      WaitCase{"StateSeenInThePollThatRunsOut", 10, 5000, 1, 11, 0, 11},
                      WaitCase{"StartJustBeforeCounterWrap", 10, 0xFFFFFFFB, 1, 0, 125, 11},
                      WaitCase{"StartOnLastMillisecondBeforeWrap", 10, 0xFFFFFFFF, 1, 0, 125, 11},
                      WaitCase{"LongestTimeout", 65535, 0xFFFF0000, 1000, 0, 125, 66}),
    [](const auto &test) { return test.param.Name; });

TEST_F(LinkTest, TimeoutIsRaisedAsCamTimeoutWithItsMessage) {
    ports.SetSteadyValue(Port(RegCvr), CvrHc); // the DSP never takes the command
    try {
        SendHostCommand(hcRunList);
        FAIL() << "no time-out";
    } catch (const EBrantis &error) {
        EXPECT_EQ(error.ErrorCode, 125);
        EXPECT_STREQ(error.what(),
                     "KEVRA(Brantis) Error 125: c0_cam_timeout\n\"No response from the camera.\"");
    }
    // The time-out leaves the function before the write, so a command still pending in the
    // register is not overwritten.
    EXPECT_EQ(ports.CountOf(PortAccessKind::Write, Port(RegCvr)), 0u);
}

class ControlPulseTest : public LinkTest, public ::testing::WithParamInterface<uint8_t> {
protected:
    // Runs after the fixture's constructor, so the parameter replaces the InitialControl latched
    // there.
    void SetUp() override { ports.Latch(Port(RegControl), GetParam()); }
};

TEST_P(ControlPulseTest, ResetFifoPulsesBit0LowThenHighKeepingTheRest) {
    const uint8_t control = GetParam();
    // Both writes derive from the single read: 0x5A gives 0x5A, then 0x5B. Bit 0 ends high even
    // when it was low at the start.
    ResetFifo();
    EXPECT_THAT(ports.Accesses(), ElementsAre(Read(Port(RegControl), control),
                                              Write(Port(RegControl), control & 0xFE),
                                              Write(Port(RegControl), control | 0x01)));
}

TEST_P(ControlPulseTest, CloseGateClearsBit3Only) {
    const uint8_t control = GetParam();
    CloseGate();
    EXPECT_THAT(ports.Accesses(), ElementsAre(Read(Port(RegControl), control),
                                              Write(Port(RegControl), control & 0xF7)));
}

TEST_P(ControlPulseTest, OpenGateWritesGateByteBetweenBit3LowAndHigh) {
    const uint8_t control = GetParam();
    // For 0xA5 the writes are 0xA5, the gate byte, then 0xAD. The gate byte must fall between the
    // low and the high level of bit 3.
    const std::vector<PortAccess> openOnce{
        Read(Port(RegControl), control), Write(Port(RegControl), control & 0xF7),
        Write(Port(RegGate), 0xFF), Write(Port(RegControl), control | 0x08)};
    OpenGate();
    EXPECT_THAT(ports.Accesses(), ElementsAreArray(openOnce));

    // The register now reads with the gate bit set; the gate byte is 0xFF every time.
    ports.Latch(Port(RegControl), control);
    ports.ClearAccesses();
    OpenGate();
    EXPECT_THAT(ports.Accesses(), ElementsAreArray(openOnce));
}

// 0x5A and 0xA5 are complements, so each bit is met both set and clear in a mixed pattern.
INSTANTIATE_TEST_SUITE_P(ControlRegister, ControlPulseTest,
                         ::testing::Values(0x00, 0xFF, 0x5A, 0xA5));

TEST_F(LinkTest, OpenGateSetsBit7OfTheGateByte) {
    GateByte = 0x3F;
    OpenGate();
    // The bit is set in the shared GateByte itself, 0x3F | 0x80 = 0xBF, not just in the value sent
    // to the port.
    EXPECT_EQ(GateByte, 0xBF);
    EXPECT_EQ(ports.AccessesTo(Port(RegGate)), std::vector{Write(Port(RegGate), 0xBF)});
}

// Port sums are taken modulo 65536: 0xFFF8 + 13 = 0x10005 becomes 0x0005 for the high byte.
TEST_F(LinkTest, RegisterPortsWrapAround64K) {
    CameraSetup.Address = 0xFFF8;
    ports.SetSteadyValue(0x0002, IsrTxde); // ISR at 0xFFF8 + 10
    SendDSPWord(0xABCDEF);
    EXPECT_THAT(ports.Accesses(), ElementsAre(Read(0x0002, IsrTxde), Write(0x0005, 0xAB),
                                              Write(0x0006, 0xCD), Write(0x0007, 0xEF)));
}

} // namespace
} // namespace brantis::testing
