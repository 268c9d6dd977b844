// Run control: clock counting, stalls, idle-spin and WAIT detection, interrupts and faults.
#include "RamBus.h"
#include "dsp56k/Core.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace dsp56k::test {
namespace {

// Small programs given as machine words show how run() counts clocks and why it returns. load()
// resets the core and writes the program; a test then adds interrupt vectors, runs, and checks the
// stop reason, registers and memory. The argument of run() is a clock value to reach, not a
// duration, so later calls need larger numbers or add to clock(). An instruction that has begun is
// finished, so the clock may end past that value. Host and IRQ inputs change between runs.
class RunControl : public ::testing::Test {
protected:
    RamBus bus;
    Core core{bus};

    void load(std::initializer_list<Word> words, std::uint16_t at = 0) {
        core.reset(OperatingMode::SingleChip);
        for (Word w : words)
            core.poke(Space::P, at++, w);
    }
    // Executes one instruction (run with a budget of one clock) and returns its clocks.
    std::uint64_t step() {
        const std::uint64_t before = core.clock();
        core.run(before + 1);
        return core.clock() - before;
    }
};

struct TimedInstruction {
    const char *text;
    std::vector<Word> words;
    std::uint64_t clocks;
};

// The fixture base already brings ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class InstructionTiming : public RunControl,
                          public ::testing::WithParamInterface<TimedInstruction> {};

TEST_P(InstructionTiming, CountsTwoClocksPerCyclePlusDocumentedExtras) {
    const auto &t = GetParam();
    core.reset(OperatingMode::SingleChip);
    std::uint16_t at = 0;
    for (Word w : t.words)
        core.poke(Space::P, at++, w);
    // r0 points into low X memory, where the reads add no wait states to the expected clocks.
    core.registers().r[0] = 0x10;
    EXPECT_EQ(step(), t.clocks) << t.text;
}

// REP and the instruction it repeats count as one step, so that row expects 4 + 10 * 2 = 24
// clocks. The cases are named by index because the instruction texts hold characters that test
// names may not.
INSTANTIATE_TEST_SUITE_P(
    Table, InstructionTiming,
    ::testing::Values(TimedInstruction{"nop", {0x000000}, 2},
                      TimedInstruction{"move x:(r0)+,x0", {0x44D800}, 2},
                      TimedInstruction{"move #$123456,x0", {0x44F400, 0x123456}, 4},
                      TimedInstruction{"mac y0,x0,a x:(r0)+,x0 y:(r4)+,y0", {0xF098D2}, 2},
                      TimedInstruction{"jmp <$40", {0x0C0040}, 4},
                      TimedInstruction{"jmp $1234", {0x0AF080, 0x001234}, 6},
                      TimedInstruction{"jclr #0,x:$ffe9,$0", {0x0AA980, 0x000000}, 6},
                      TimedInstruction{"bset #0,x:<<$ffe8", {0x0AA820}, 4},
                      TimedInstruction{"do #10,$2", {0x060A80, 0x000001}, 6},
                      TimedInstruction{"rep #10 / nop", {0x060AA0, 0x000000}, 4 + 10 * 2},
                      TimedInstruction{"movep #$12,x:$ffe8", {0x08F4A8, 0x000012}, 6},
                      TimedInstruction{"swi", {0x000006}, 8}),
    [](const auto &test) { return "row" + std::to_string(test.index); });

TEST_F(RunControl, StalledDeviceAccessStretchesTheInstruction) {
    load({0x09F480, 0x000005, 0x000087}); // movep #5,y:<<$ffc0 ; stop
    const std::uint64_t start = core.clock();
    bus.ioStallClocks = 5000;
    // The total is 5021 clocks. The device is told the clock at the start of the instruction,
    // before wait states and stall are added.
    EXPECT_EQ(step(), 6u + 15u + 5000u) << "instruction, BCR I/O wait states, device stall";
    EXPECT_EQ(bus.y[0xFFC0], 5u);
    EXPECT_EQ(bus.lastIoWriteClock, start) << "the device sees the clock of the access";
}

// A device that tells the core to stop when the program writes its register.
class StoppingBus : public RamBus {
public:
    // Set after construction, because the core needs the bus to exist first.
    Core *core = nullptr;
    void write(Space s, std::uint16_t a, Word v, BusCycle &cycle) override {
        RamBus::write(s, a, v, cycle);
        if (a == 0xFFC0)
            core->requestStop();
    }
};

TEST(RunControlStop, ARequestFromTheBusEndsTheRunAfterThatInstruction) {
    StoppingBus bus;
    Core core{bus};
    bus.core = &core;
    core.reset(OperatingMode::SingleChip);
    const Word program[] = {0x000000, 0x09F480, 0x000005, 0x000000, 0x0C0003}; // nop; movep
    std::uint16_t at = 0; // #5,y:<<$ffc0; nop; jmp <$3
    for (Word w : program)
        core.poke(Space::P, at++, w);
    const std::uint64_t start = core.clock();
    core.requestStop(); // outside run(): no effect
    // One clock of budget is enough for the two-clock nop, and the earlier request must not end
    // this run.
    RunResult r = core.run(start + 1);
    EXPECT_EQ(r.reason, StopReason::BudgetReached);
    EXPECT_EQ(r.clock, start + 2u) << "the nop ran";
    r = core.run(start + 100'000);
    EXPECT_EQ(r.reason, StopReason::StopRequested);
    // That is 23 clocks after the start. The movep fills P:1 and P:2, so pc is left at 3.
    EXPECT_EQ(r.clock, start + 2u + 6u + 15u) << "ends with the movep and its I/O wait states";
    EXPECT_EQ(core.registers().pc, 3u);
    EXPECT_EQ(bus.y[0xFFC0], 5u);
    r = core.run(start + 100'000);
    // The program now reaches its jump to itself, so the exact reason is left open; only a
    // leftover request would be wrong.
    EXPECT_NE(r.reason, StopReason::StopRequested) << "the request is not kept";
    EXPECT_GE(r.clock, start + 100'000u);
}

TEST_F(RunControl, ExternalWaitStatesComeFromBcr) {
    load({0x44F000, 0x001000,   // move x:$1000,x0 (external)
          0x08F4BE, 0x000000,   // movep #0,x:$fffe (BCR = 0)
          0x44F000, 0x001000}); // move x:$1000,x0
    EXPECT_EQ(step(), 4u + 15u) << "after reset BCR = $FFFF: 15 wait states on external X";
    // This step runs the movep that clears BCR. The same move then costs 4 clocks instead of 19.
    step();
    EXPECT_EQ(step(), 4u);
}

TEST_F(RunControl, PollingLoopIsReportedAsIdleSpinAndSkipsTime) {
    load({0x0AA980, 0x000000, 0x000087}); // jclr #0,x:$ffe9,* ; stop
    const RunResult r = core.run(1'000'000);
    EXPECT_EQ(r.reason, StopReason::IdleSpin);
    EXPECT_GE(r.clock, 1'000'000u);
    // The clock moves by whole passes of the loop: counted from 0, 166,667 passes of 6 clocks end
    // at 1,000,002.
    EXPECT_LT(r.clock, 1'000'000u + 6u) << "skips whole 6-clock iterations only";
    EXPECT_EQ(core.registers().pc, 0);
    // Writing the low byte sends the word. HRDF then keeps the jclr from jumping, and the program
    // falls through to its stop.
    core.hostWrite(hostreg::TXL, 0x42); // a word arrives: HRDF
    EXPECT_EQ(core.run(2'000'000).reason, StopReason::Stopped);
}

TEST_F(RunControl, WithoutSpinDetectionThePollIsEmulated) {
    load({0x0C0000}); // jmp <0
    // With detection off the jump is run pass after pass, so the same loop ends with BudgetReached
    // instead of IdleSpin.
    core.setIdleSpinDetection(false);
    const RunResult r = core.run(10'000);
    EXPECT_EQ(r.reason, StopReason::BudgetReached);
    EXPECT_GE(r.clock, 10'000u);
    core.setIdleSpinDetection(true);
    EXPECT_EQ(core.run(20'000).reason, StopReason::IdleSpin);
}

TEST_F(RunControl, WaitIdlesUntilAHostCommandWakesIt) {
    load({
        0x08F4BF, 0x000C00, // movep #$0c00,x:$ffff (host IPL 2)
        0x0AA822,           // bset #2,x:<<$ffe8 (HCIE)
        0x00FCB8,           // andi #$fc,mr
        0x000086,           // wait
        0x000087,           // stop
    });
    core.poke(Space::P, 0x24, 0x0AA823); // vector $24: bset #3,x:<<$ffe8 (HF2)
    core.poke(Space::P, 0x25, 0x000000);
    EXPECT_EQ(core.run(100'000).reason, StopReason::Waiting);
    // WAIT has no loop pass to complete, so the clock lands exactly on the budget.
    EXPECT_EQ(core.clock(), 100'000u);
    // 0x92 is HC (0x80) with vector number 0x12; each vector takes two words, so it starts at
    // P:$24.
    core.hostWrite(hostreg::CVR, 0x92);
    EXPECT_EQ(core.run(200'000).reason, StopReason::Stopped);
    EXPECT_EQ(core.hostRead(hostreg::ISR) & 0x08, 0x08);
    EXPECT_EQ(core.hostRead(hostreg::CVR), 0x12) << "HC cleared on acceptance";
}

TEST_F(RunControl, MaskedHostCommandStaysPending) {
    load({0x08F4BF, 0x000C00, 0x0AA822, 0x0C0003}); // IPL 2 enabled but SR mask still 3; jmp <3
    // The vector holds a stop, so ending in IdleSpin proves that the command was not taken.
    core.poke(Space::P, 0x24, 0x000087);
    core.hostWrite(hostreg::CVR, 0x92);
    EXPECT_EQ(core.run(10'000).reason, StopReason::IdleSpin);
    // HC is still set: a masked request is neither served nor dropped.
    EXPECT_EQ(core.hostRead(hostreg::CVR), 0x92);
}

TEST_F(RunControl, IllegalOpcodesRaiseTheIllegalInstructionInterrupt) {
    for (Word bad : {Word{0x000005}, Word{0x200004}, Word{0x0C1000}, Word{0x0000B8 | 0x3}}) {
        // Loading again resets the core, so each bad word starts from the same state.
        load({bad});
        core.poke(Space::P, 0x3E, 0x000087);
        const RunResult r = core.run(core.clock() + 1000);
        EXPECT_EQ(r.reason, StopReason::IllegalInstruction) << std::hex << bad;
        // The run ends before the vector's first word is executed; the next run meets the stop
        // there.
        EXPECT_EQ(core.registers().pc, 0x3E) << std::hex << bad;
        EXPECT_EQ(core.run(core.clock() + 1000).reason, StopReason::Stopped);
    }
}

TEST_F(RunControl, StackOverflowRaisesTheStackErrorInterrupt) {
    // Each jump pushes another return address and nothing pops it, so the stack must run over.
    load({0x0D0000}); // jsr <0: recurses until the stack overflows
    core.poke(Space::P, 0x02, 0x000087);
    EXPECT_EQ(core.run(10'000).reason, StopReason::Stopped);
    EXPECT_EQ(core.registers().sp & 0x10, 0x10) << "SE set";
    EXPECT_EQ(core.registers().pc, 0x03) << "stopped in the stack-error vector";
}

TEST_F(RunControl, InterruptInsideADoLoopReturnsToTheLoop) {
    // do #3,$4 / swi / move (r0)+ / stop: the SWI handler counts in r1
    load({0x060380, 0x000003, 0x000006, 0x205800, 0x000087});
    // A JSR in the vector makes this a long interrupt, which stacks PC and SR above the loop's own
    // entries. RTI has to bring LF back, or the loop would not repeat.
    core.poke(Space::P, 0x06, 0x0D0010); // SWI vector: jsr <$10
    core.poke(Space::P, 0x10, 0x205900); // move (r1)+
    core.poke(Space::P, 0x11, 0x000004); // rti
    EXPECT_EQ(core.run(10'000).reason, StopReason::Stopped);
    EXPECT_EQ(core.registers().r[0], 3) << "three passes of the loop body";
    EXPECT_EQ(core.registers().r[1], 3) << "one interrupt per pass";
    EXPECT_EQ(core.registers().sp, 0);
    EXPECT_EQ(core.registers().sr & sr::LF, 0);
}

TEST_F(RunControl, TraceOptionDisassemblesEachInstruction) {
    load({0x000000, 0x44F400, 0x123456, 0x000087});
    std::vector<std::string> lines;
    core.setTrace([&](const TraceRecord &t) { lines.push_back(t.text); });
    core.run(100);
    // Four words hold three instructions, since the move takes two; the stop is traced as well.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "move #>$123456,x0");
}

TEST_F(RunControl, SelfModifyingCodeSeesTheNewWord) {
    load({0x44F400, 0x000000, // move #$0,x0
          0x070304,           // movem x0,p:<$3 : a NOP over the STOP below
          0x000087,           // stop (overwritten before it runs)
          0x000087});
    core.run(1000);
    // Had the old stop at P:3 still run, pc would be 4. The stop at P:4 leaves 5.
    EXPECT_EQ(core.registers().pc, 0x5) << "the overwritten STOP at P:3 ran as a NOP";
}

TEST_F(RunControl, HostReceiveFastInterruptBuffersWordsWhileTheProgramSpins) {
    load({
        0x08F4BF, 0x000C00, // movep #$0c00,x:$ffff (host IPL 2)
        0x0AA820,           // bset #0,x:<<$ffe8 (HRIE)
        0x60F400, 0x000080, // move #$80,r0
        0x00FCB8,           // andi #$fc,mr
        0x0C0006,           // jmp <6 (idle)
    });
    // Reading HRX clears HRDF, so one word causes one interrupt, and (r0)+ moves on to the next
    // buffer place.
    core.poke(Space::P, 0x20, 0x0858AB); // movep x:<<$ffeb,x:(r0)+
    core.poke(Space::P, 0x21, 0x000000); // nop
    // This first run completes the setup, so interrupts are enabled before a word arrives.
    EXPECT_EQ(core.run(10'000).reason, StopReason::IdleSpin);
    for (Word w : {Word{0x010203}, Word{0x040506}, Word{0x070809}}) {
        core.hostWrite(hostreg::TXH, static_cast<std::uint8_t>(w >> 16));
        core.hostWrite(hostreg::TXM, static_cast<std::uint8_t>(w >> 8));
        core.hostWrite(hostreg::TXL, static_cast<std::uint8_t>(w));
        // Each word is handled before the next is written, and the loop must again be seen as idle
        // after the interrupt. Three words move r0 from $80 to $83.
        EXPECT_EQ(core.run(core.clock() + 1000).reason, StopReason::IdleSpin);
    }
    EXPECT_EQ(core.peek(Space::X, 0x80), 0x010203u);
    EXPECT_EQ(core.peek(Space::X, 0x81), 0x040506u);
    EXPECT_EQ(core.peek(Space::X, 0x82), 0x070809u);
    EXPECT_EQ(core.registers().r[0], 0x83);
    EXPECT_EQ(core.registers().sp, 0);
}

TEST_F(RunControl, HostCommandGoesBeforeHostReceiveAtTheSameLevel) {
    load({0x08F4BF, 0x000C00,            // movep #$0c00,x:$ffff
          0x08F4A8, 0x000005,            // movep #$05,x:$ffe8 (HRIE, HCIE)
          0x00FCB8,                      // andi #$fc,mr
          0x0C0005});                    // jmp <5
    core.poke(Space::P, 0x20, 0x205800); // receive: move (r0)+ ...
    core.poke(Space::P, 0x21, 0x08442B); // movep x:<<$ffeb,x0 (empties HRX)
    core.poke(Space::P, 0x24, 0x000087); // command: stop
    // Both requests are raised before the program runs, so they are already pending together when
    // the andi lowers the mask.
    core.hostWrite(hostreg::TXL, 1);
    core.hostWrite(hostreg::CVR, 0x92);
    EXPECT_EQ(core.run(10'000).reason, StopReason::Stopped);
    // The receive vector would have added one to r0 before the command's stop ended the run.
    EXPECT_EQ(core.registers().r[0], 0) << "the command was served first";
}

TEST_F(RunControl, IrqAEdgeInterruptAndStopWakeUp) {
    load({0x08F4BF, 0x000006,            // movep #$06,x:$ffff (IRQA IPL 1, edge)
          0x00FCB8,                      // andi #$fc,mr
          0x000087,                      // stop
          0x0C0004});                    // jmp <4
    core.poke(Space::P, 0x08, 0x205800); // IRQA vector: move (r0)+
    core.poke(Space::P, 0x09, 0x000000);
    EXPECT_EQ(core.run(10'000).reason, StopReason::Stopped);
    // The edge wakes the core from STOP; after the interrupt it goes on to the jump at P:4.
    core.setIrqA(true);
    EXPECT_EQ(core.run(20'000).reason, StopReason::IdleSpin);
    EXPECT_EQ(core.registers().r[0], 1) << "one edge, one interrupt";
    // The line was still active from the first edge, so it has to be released before it can make a
    // second one.
    core.setIrqA(false);
    core.setIrqA(true);
    core.run(30'000);
    EXPECT_EQ(core.registers().r[0], 2);
}

TEST_F(RunControl, TraceModeInterruptsAfterEachInstruction) {
    load({0x0020F8,                     // ori #$20,mr (T)
          0x000000, 0x000000, 0x000000, // three traced NOPs
          0x00DFB8,                     // andi #$df,mr (traced too, then T is off)
          0x000000, 0x000087},
         0x40);
    // Reset starts at P:0 while the program lies at P:$40, clear of the vectors, so a jump leads
    // to it.
    core.poke(Space::P, 0x00, 0x0C0040); // jmp <$40
    core.poke(Space::P, 0x04, 0x0D0010); // trace vector: jsr <$10
    core.poke(Space::P, 0x10, 0x205800); // move (r0)+
    core.poke(Space::P, 0x11, 0x000004); // rti
    EXPECT_EQ(core.run(10'000).reason, StopReason::Stopped);
    // The three NOPs and the andi make four. The ori is not counted because T was still off when
    // it began, and the handler's own instructions are not traced.
    EXPECT_EQ(core.registers().r[0], 4);
    EXPECT_EQ(core.registers().sp, 0);
}

} // namespace
} // namespace dsp56k::test
