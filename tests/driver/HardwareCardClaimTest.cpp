// Initialisation of the hardware variant on fake port instructions (no real port is ever
// reached): the system is asked for the card's sixteen ports at a valid address and for
// nothing else, and they are given back when the library ends or the card does not answer.
#include "HardwarePorts.h"
#include "RegistryFixture.h"

#include "FakeMilliseconds.h"
#include "kevra/kevra.h"

#include <cstring>
#include <tuple>
#include <vector>

using namespace brantis;

namespace {

using GrantRequest = std::tuple<unsigned long, unsigned long, int>;

// What the fake processor saw; the card answers 0x02 at every register (transmit register
// empty, no host command pending, idle, FIFO empty), so the controller takes whatever it is
// sent, and the grants are given where the test says.
struct FakeMachine {
    std::vector<GrantRequest> grants;
    std::vector<uint16_t> ports; // every port read or written
    bool granting = true;
};
FakeMachine *g_machine = nullptr;

const platform::PortInstructions FakeInstructions = {
    [](unsigned long first, unsigned long count, int turnOn) {
        g_machine->grants.emplace_back(first, count, turnOn);
        return g_machine->granting ? 0 : -1;
    },
    [](uint16_t port) -> uint8_t {
        g_machine->ports.push_back(port);
        return 0x02;
    },
    [](uint16_t port, uint8_t) { g_machine->ports.push_back(port); },
    [](uint16_t port, void *destination, uint32_t count) {
        g_machine->ports.push_back(port);
        std::memset(destination, 0, size_t{count} * 2);
    },
};

// The hardware port layer with its lock in the test's folder rather than the system's.
class TestHardwarePorts final : public platform::PortIO {
public:
    void SetLockFolder(std::string folder) { folder_ = std::move(folder); }
    uint8_t ReadByte(uint16_t port) override { return ports_.ReadByte(port); }
    void WriteByte(uint16_t port, uint8_t value) override { ports_.WriteByte(port, value); }
    void ReadWords(uint16_t port, void *destination, uint32_t count) override {
        ports_.ReadWords(port, destination, count);
    }
    bool OpenCardWindow(uint16_t base) override { return ports_.OpenCardWindow(base); }
    void CloseCardWindow(uint16_t base) override { ports_.CloseCardWindow(base); }
    std::string CardLockName(uint16_t base) const override {
        return folder_ + "/" + std::to_string(base) + ".lock";
    }

private:
    platform::HardwarePorts ports_{FakeInstructions};
    std::string folder_;
};

class HardwareCardClaimTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        g_machine = &machine_;
        ports_.SetLockFolder(folder_.string());
        platform::SetPorts(&ports_);
    }
    void TearDown() override {
        pl_kevra_uninit();
        platform::SetPorts(nullptr);
        g_machine = nullptr;
        RegistryTest::TearDown();
    }

    FakeMachine machine_;
    TestHardwarePorts ports_;
    // Time moves 1 ms a read: the controller's waits end quickly.
    brantis::testing::FakeMilliseconds clock_{0, 1};
};

TEST_F(HardwareCardClaimTest, OnlyTheSixteenPortsOfAValidAddressAreAskedFor) {
    WriteKey("", {{"Address", uint32_t{0x340}}});
    ASSERT_EQ(pl_kevra_init(), KV_TRUE) << pl_error_code();
    EXPECT_EQ(machine_.grants.front(), (GrantRequest{0x340, 16, 1}));
    for (const GrantRequest &grant : machine_.grants)
        EXPECT_EQ(std::get<0>(grant), 0x340u);
    for (uint16_t port : machine_.ports) {
        EXPECT_GE(port, 0x340);
        EXPECT_LT(port, 0x350);
    }
    int16_t handle = 0;
    ASSERT_EQ(pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0), KV_TRUE);
    pl_kevra_uninit();
    EXPECT_EQ(machine_.grants.back(), (GrantRequest{0x340, 16, 0})) << "given back";

    // The camera stays open, but nothing reaches the card any more.
    const size_t reached = machine_.ports.size();
    for (int16_t mode = 0; mode <= 6; ++mode) {
        EXPECT_EQ(pl_exp_abort(handle, mode), KV_FALSE);
        EXPECT_EQ(pl_error_code(), c0_kevra_not_inited);
    }
    EXPECT_EQ(machine_.ports.size(), reached);
}

TEST_F(HardwareCardClaimTest, NothingIsAskedForBeforeInitialisation) {
    // Loaded, never initialised: the card address is still 0, where the PC's DMA controller
    // answers (0x03 a channel's count, 0x0D its master clear).
    int16_t handle = 0;
    EXPECT_EQ(pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0), KV_FALSE);
    for (int16_t mode = 0; mode <= 7; ++mode)
        EXPECT_EQ(pl_exp_abort(1, mode), KV_FALSE);
    EXPECT_TRUE(machine_.grants.empty());
    EXPECT_TRUE(machine_.ports.empty());
}

TEST_F(HardwareCardClaimTest, AnAddressFromTheConfigurationThatIsNoCardsIsNeverAskedFor) {
    for (const uint32_t address : {0x20u, 0x60u, 0x3F8u, 0x270u}) {
        SCOPED_TRACE(address);
        WriteKey("", {{"Address", address}});
        EXPECT_EQ(pl_kevra_init(), KV_FALSE);
        EXPECT_EQ(pl_error_code(), c2_addr_out_of_range);
    }
    EXPECT_TRUE(machine_.grants.empty());
    EXPECT_TRUE(machine_.ports.empty());
}

TEST_F(HardwareCardClaimTest, RefusedPortsAreReportedWithoutTouchingOne) {
    machine_.granting = false;
    EXPECT_EQ(pl_kevra_init(), KV_FALSE);
    EXPECT_EQ(pl_error_code(), ddi_cant_open_driver);
    EXPECT_EQ(machine_.grants, (std::vector<GrantRequest>{{0x220, 16, 1}}));
    EXPECT_TRUE(machine_.ports.empty());
    int16_t handle = 0;
    EXPECT_EQ(pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0), KV_FALSE);
    EXPECT_EQ(pl_error_code(), c0_kevra_not_inited);
}

} // namespace
