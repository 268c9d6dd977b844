// Tests of the hardware port backend through fake port instructions: no test here may reach
// a real port (the tests may well run as root, where ioperm would succeed).
#include "HardwarePorts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace platform {
namespace {

// What the fake instructions saw, and which windows they grant.
struct FakeMachine {
    // Holds the first port of each granted window. The grant fake looks up exactly the port it is
    // asked for, so a request that is not rounded down to a window start finds nothing here.
    std::set<unsigned long> grantedWindows;
    std::vector<std::tuple<unsigned long, unsigned long, int>> grantRequests;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::vector<uint16_t> reads;
    uint8_t byteValue = 0x5A;
    uint16_t wordValue = 0x1234;
};
// The fake instructions capture nothing, so they reach the running test's machine through this
// pointer. It is null outside SetUp and TearDown.
FakeMachine *g_machine = nullptr;

const PortInstructions kFakeInstructions = {
    [](unsigned long first, unsigned long count, int turnOn) {
        g_machine->grantRequests.emplace_back(first, count, turnOn);
        // Follows ioperm's convention, 0 for granted and -1 for refused. The request is recorded
        // first, so refused ones show up in grantRequests too.
        return g_machine->grantedWindows.contains(first) ? 0 : -1;
    },
    [](uint16_t port) {
        g_machine->reads.push_back(port);
        return g_machine->byteValue;
    },
    [](uint16_t port, uint8_t value) { g_machine->writes.emplace_back(port, value); },
    [](uint16_t port, void *destination, uint32_t count) {
        // A block read is recorded once, whatever its word count.
        g_machine->reads.push_back(port);
        auto *bytes = static_cast<uint8_t *>(destination);
        for (uint32_t i = 0; i < count; ++i) {
            // Copied bytewise because the destination may be an odd address, where storing through
            // a uint16_t pointer would be undefined.
            std::memcpy(bytes + 2 * i, &g_machine->wordValue, 2);
        }
    },
};

class HardwarePortsTest : public ::testing::Test {
protected:
    // ports_ is built before SetUp and destroyed after TearDown, while g_machine is null, so its
    // constructor and destructor must not call an instruction here.
    void SetUp() override { g_machine = &machine_; }
    void TearDown() override { g_machine = nullptr; }

    FakeMachine machine_;
    HardwarePorts ports_{kFakeInstructions};
};

TEST_F(HardwarePortsTest, RefusedAccessLooksLikeAnEmptyBus) {
    // Port 0x228 lies inside its window, so the one request checked below also shows the rounding:
    // 0x228 without its low four bits is 0x220.
    ports_.WriteByte(0x228, 0x01);
    EXPECT_EQ(ports_.ReadByte(0x220), 0xFF);
    EXPECT_EQ(ports_.ReadByte(0x22F), 0xFF);

    // An odd start address shows that an unaligned destination is filled exactly.
    uint8_t buffer[12];
    std::memset(buffer, 0x00, sizeof buffer);
    // Five words fill buffer[1] to buffer[10]; the zero bytes on both sides reveal a write outside
    // that range.
    ports_.ReadWords(0x22A, buffer + 1, 5);
    EXPECT_EQ(buffer[0], 0x00);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(buffer[i], 0xFF) << i;
    }
    EXPECT_EQ(buffer[11], 0x00);

    EXPECT_TRUE(machine_.writes.empty());
    EXPECT_TRUE(machine_.reads.empty());
    // Asked once, for the whole 16-port window, and the refusal remembered.
    EXPECT_EQ(machine_.grantRequests,
              (std::vector<std::tuple<unsigned long, unsigned long, int>>{{0x220, 16, 1}}));
}

TEST_F(HardwarePortsTest, EachWindowIsGrantedOnItsFirstUse) {
    machine_.grantedWindows = {0x220, 0x350};
    EXPECT_TRUE(machine_.grantRequests.empty()); // nothing asked before the first access

    struct Access {
        uint16_t port;
        bool granted;
    };
    // The order returns to a window after another was used. A backend remembering just the last
    // window would ask again for 0x230 at port 0x23F and for 0x350 at port 0x35F.
    const Access accesses[] = {{0x220, true}, {0x22F, true},  {0x230, false},
                               {0x350, true}, {0x23F, false}, {0x35F, true}};
    for (const Access &access : accesses) {
        SCOPED_TRACE(access.port);
        EXPECT_EQ(ports_.ReadByte(access.port), access.granted ? 0x5A : 0xFF);
        uint16_t word = 0;
        ports_.ReadWords(access.port, &word, 1);
        EXPECT_EQ(word, access.granted ? 0x1234 : 0xFFFF);
        ports_.WriteByte(access.port, 0x77);
    }
    EXPECT_EQ(machine_.grantRequests, (std::vector<std::tuple<unsigned long, unsigned long, int>>{
                                          {0x220, 16, 1}, {0x230, 16, 1}, {0x350, 16, 1}}));
    EXPECT_EQ(machine_.writes, (std::vector<std::pair<uint16_t, uint8_t>>{
                                   {0x220, 0x77}, {0x22F, 0x77}, {0x350, 0x77}, {0x35F, 0x77}}));
    // Each granted port appears twice, once for the byte read and once for the block read; the
    // ports of window 0x230 never reach an instruction.
    EXPECT_EQ(machine_.reads,
              (std::vector<uint16_t>{0x220, 0x220, 0x22F, 0x22F, 0x350, 0x350, 0x35F, 0x35F}));
}

TEST_F(HardwarePortsTest, TheDriversCardWindowIsAskedForAtOnceAndGivenBack) {
    machine_.grantedWindows = {0x2A0};
    EXPECT_TRUE(ports_.OpenCardWindow(0x2A0));
    EXPECT_EQ(ports_.ReadByte(0x2AF), 0x5A); // no second request
    // Giving the window back goes through the same grant instruction with turnOn 0, the second
    // request expected below.
    ports_.CloseCardWindow(0x2A0);
    EXPECT_FALSE(ports_.OpenCardWindow(0x340)); // refused, and asked again the next time
    EXPECT_FALSE(ports_.OpenCardWindow(0x340));
    EXPECT_EQ(machine_.grantRequests,
              (std::vector<std::tuple<unsigned long, unsigned long, int>>{
                  {0x2A0, 16, 1}, {0x2A0, 16, 0}, {0x340, 16, 1}, {0x340, 16, 1}}));
    // The braces make a vector with the single element 0x2AF, not one of 687 zeros.
    EXPECT_EQ(machine_.reads, std::vector<uint16_t>{0x2AF});
    EXPECT_TRUE(machine_.writes.empty());
}

TEST_F(HardwarePortsTest, EveryProgramMeetsTheSameLockForACard) {
    const std::string name = ports_.CardLockName(0x2A0);
    EXPECT_NE(name.find("pellix-0x2a0"), std::string::npos) << name;
    // A separately built object must give the same name, so the name may depend on the card's port
    // but not on the instance.
    EXPECT_EQ(name, HardwarePorts(kFakeInstructions).CardLockName(0x2A0));
    EXPECT_NE(name, ports_.CardLockName(0x220));
}

TEST_F(HardwarePortsTest, TopWindowOfThePortSpaceIsReachable) {
    machine_.grantedWindows = {0xFFF0};
    EXPECT_EQ(ports_.ReadByte(0xFFFF), 0x5A);
    // The top window ends at 0xFFF0 + 16 = 0x10000, which does not fit in 16 bits. Port 0 must
    // stay refused, so the end may not wrap round to it.
    EXPECT_EQ(ports_.ReadByte(0x0000), 0xFF);
}

} // namespace
} // namespace platform
