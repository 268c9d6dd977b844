// Bootstrap and host-port protocol driven from the host side, byte by byte, as the driver does.
#include "A56Object.h"
#include "HostDriver.h"
#include "RamBus.h"

#include <gtest/gtest.h>

namespace dsp56k::test {
namespace {

// Exercises the boot and the host registers through HostDriver, then looks at the DSP side with
// peek() and registers(). The members are declared in the order they depend on each other: the
// core refers to the bus and the driver to the core. The driver runs the core between polls and in
// runFor(), so a test has to wait or run before it checks what the program did. BootedEcho starts
// its tests with the host_echo program already running.
class HostPort : public ::testing::Test {
protected:
    RamBus bus;
    Core core{bus};
    HostDriver host{core};
};

TEST_F(HostPort, HostRegistersComeOutOfResetAsDocumented) {
    core.setResetLine(true);
    core.setResetLine(false);
    EXPECT_EQ(core.hostRead(hostreg::ICR), 0x00);
    EXPECT_EQ(core.hostRead(hostreg::CVR), 0x12);
    EXPECT_EQ(core.hostRead(hostreg::ISR), 0x06); // TXDE, TRDY
    EXPECT_EQ(core.hostRead(hostreg::IVR), 0x0F);
    EXPECT_EQ(core.hostRead(8 + hostreg::ISR), 0x06)
        << "card offsets 8..15 reach the same registers";
}

TEST_F(HostPort, BootLoadsEveryWordWhenHf0FollowsTheLastByteAtOnce) {
    const std::vector<Word> image = programImage(loadObject("host_echo"));
    ASSERT_TRUE(host.boot(image));
    // boot() only says that the words were accepted. HF2 is set by the loaded program, so seeing
    // it shows that the boot ended and the code runs.
    EXPECT_EQ(host.waitFor(hostreg::ISR, 0x08, 0x08), true) << "program never set HF2";
    for (std::size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(core.peek(Space::P, static_cast<std::uint16_t>(i)), image[i]) << "P:" << i;
    EXPECT_EQ(core.registers().omr & 3, 2) << "runs in mode 2 after the boot";
}

TEST_F(HostPort, BootOfAFullImageStartsAfterThe512thWordWithoutHf0) {
    std::vector<Word> image(512);
    // Each filler word carries its own index, so a lost or shifted word would show: P:$123 must
    // hold 0x100123.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<Word>(0x100000 + i); // unused filler, checked below
    // The first word jumps to the last two, so HF2 can rise only if the end of the image has
    // arrived as well.
    image[0] = 0x0C01FE;                            // jmp <$1fe
    image[0x1FE] = 0x0AA823;                        // bset #3,x:<<$ffe8 (HF2)
    image[0x1FF] = 0x0C01FF;                        // jmp <$1ff
    core.setResetLine(true);
    core.setResetLine(false);
    // HF0 is never written here; the 512th word alone has to end the boot.
    for (Word w : image)
        ASSERT_TRUE(host.sendWord(w));
    EXPECT_TRUE(host.waitFor(hostreg::ISR, 0x08, 0x08));
    EXPECT_EQ(core.peek(Space::P, 0x123), 0x100123u);
    EXPECT_EQ(core.registers().pc, 0x1FF);
}

TEST_F(HostPort, ResetHeldKeepsTheDspIdleAndReleaseRestartsTheBoot) {
    core.setResetLine(true);
    EXPECT_EQ(core.run(1000).reason, StopReason::HeldInReset);
    core.setResetLine(false);
    EXPECT_EQ(core.run(core.clock() + 1000).reason, StopReason::Booting);
    core.hostWrite(hostreg::ICR, 0x08); // HF0 with nothing sent: an empty program
    // Two clocks are enough to see that the boot is over; what the empty program does next is left
    // open.
    const RunResult r = core.run(core.clock() + 2);
    EXPECT_NE(r.reason, StopReason::Booting);
}

class BootedEcho : public HostPort {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.boot(programImage(loadObject("host_echo"))));
        // Waiting for HF2 lets the program finish its setup first. A fatal failure in SetUp() also
        // keeps the test body from running.
        ASSERT_TRUE(host.waitFor(hostreg::ISR, 0x08, 0x08));
    }
};

TEST_F(BootedEcho, WordsTravelBothWaysThroughTheThreeByteRegisters) {
    // The echo adds one, so 0x12FFFF must return as 0x130000, a carry from the low two bytes into
    // the high one.
    const Word words[] = {0x000000, 0x000041, 0x12FFFF, 0x7FFFFE};
    for (Word w : words) {
        ASSERT_TRUE(host.sendWord(w));
        Word back = 0;
        ASSERT_TRUE(host.readWord(back));
        EXPECT_EQ(back, w + 1);
    }
}

TEST_F(BootedEcho, HostCommandRunsTheLongHandlerAndClearsHc) {
    ASSERT_TRUE(host.hostCommand(0x13));
    ASSERT_TRUE(host.waitFor(hostreg::CVR, 0x80, 0x00)) << "HC never cleared";
    // HC clears when the command is accepted, not when the handler ends, so the handler gets time
    // to finish before the next command.
    host.runFor(2000);
    ASSERT_TRUE(host.hostCommand(0x13));
    host.runFor(2000);
    EXPECT_EQ(core.peek(Space::X, 0x10), 2u);
    EXPECT_EQ(core.peek(Space::X, 0x11) & 0x0300, 0x0300u) << "IPL 2 handler runs with mask 3";
    EXPECT_EQ(core.registers().sr & 0x0300, 0u) << "RTI restored the mask";
    EXPECT_EQ(core.registers().sp, 0);
    // the echo loop still works after the handler
    ASSERT_TRUE(host.sendWord(5));
    Word back = 0;
    ASSERT_TRUE(host.readWord(back));
    EXPECT_EQ(back, 6u);
}

TEST_F(BootedEcho, FastInterruptRunsTheVectorWordsInline) {
    // HF3 has to start at 0, or the toggle checked below would prove nothing.
    EXPECT_EQ(core.hostRead(hostreg::ISR) & 0x10, 0);
    ASSERT_TRUE(host.hostCommand(0x14));
    host.runFor(2000);
    EXPECT_EQ(core.hostRead(hostreg::ISR) & 0x10, 0x10) << "HF3 toggled by the vector";
    EXPECT_EQ(core.registers().sp, 0) << "a fast interrupt stacks nothing";
    ASSERT_TRUE(host.sendWord(9));
    Word back = 0;
    ASSERT_TRUE(host.readWord(back));
    EXPECT_EQ(back, 10u);
}

TEST_F(BootedEcho, HostFlagsCrossBothWays) {
    core.hostWrite(hostreg::ICR, 0x18); // HF0, HF1
    EXPECT_EQ(core.peek(Space::X, 0xFFE9) & 0x18, 0x18u);
    EXPECT_EQ(core.hostRead(hostreg::ISR) & 0x08, 0x08) << "HF2 from HCR";
}

TEST_F(HostPort, InitEmptiesTheSelectedChannels) {
    core.reset(OperatingMode::SingleChip);
    core.poke(Space::P, 0, 0x000087); // stop
    // Nothing runs or reads HRX here: the first word moves on into it, and the second stays in TX,
    // so TXDE and TRDY both read 0.
    host.writeWord(0x111111);         // into HRX
    host.writeWord(0x222222);         // waits in TX
    EXPECT_EQ(core.hostRead(hostreg::ISR) & 0x06, 0);
    // Both words lie in the host-to-DSP channel, so selecting it with TREQ has to empty TX and HRX
    // together.
    core.hostWrite(hostreg::ICR, 0x80 | 0x02); // INIT with TREQ: host->DSP channel
    EXPECT_EQ(core.hostRead(hostreg::ISR) & 0x06, 0x06);
    EXPECT_EQ(core.peek(Space::X, 0xFFE9) & 0x01, 0u) << "HRDF cleared";
}

} // namespace
} // namespace dsp56k::test
