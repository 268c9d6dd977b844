// The exports over the real controller link on a recording port layer: the start of a
// sequence refuses a bad geometry or buffer before any port access, initialisation talks only
// to the card's window at the port address it has just loaded, and nothing reaches a port
// before it has succeeded.
#include "RegistryFixture.h"

#include "FakeMilliseconds.h"
#include "RecordingPorts.h"
#include "kevra/kevra.h"

using namespace brantis;
using brantis::testing::FakeMilliseconds;
using brantis::testing::RecordingPorts;
using brantis::testing::ScopedPortLayer;

namespace {

class ExportsOverLinkTest : public RegistryTest {
protected:
    // Time moves 1 ms at every read of the counter, so every wait of the link ends.
    ExportsOverLinkTest() : portLayer_(ports_), clock_(0, 1) {}

    void SetUp() override {
        RegistryTest::SetUp();
        ResetDriverDefaults();
        LastError = 0;
        ControllerReady = true; // as after a successful initialisation
        int16_t handle = 0;
        ASSERT_EQ(pl_cam_open("Brantis", &handle, 0), KV_TRUE);
    }

    RecordingPorts ports_;

private:
    ScopedPortLayer portLayer_;
    FakeMilliseconds clock_;
};

TEST_F(ExportsOverLinkTest, StartRefusesGeometryAndBufferWithoutTouchingAPort) {
    const ExposureRegion fits{0, 99, 1, 0, 79, 1};
    const ExposureRegion tooLarge{0, 511, 1, 0, 511, 1};
    uint16_t frame[100 * 80];
    const struct {
        const char *Case;
        uint16_t SerialSize; // the CCD; 0: none configured
        uint16_t ParallelSize;
        const ExposureRegion *Region; // null: no setup since initialisation
        void *Buffer;
        int32_t Code;
    } rows[] = {
        {"no CCD and no setup", 0, 0, nullptr, frame, c0_cam_never_opened},
        {"no CCD rows", 100, 0, &fits, frame, c0_cam_never_opened},
        {"no setup", 100, 80, nullptr, frame, c3_rgn_outside_ccd_dimens},
        {"region larger than the CCD", 100, 80, &tooLarge, frame, c3_rgn_outside_ccd_dimens},
        {"no buffer", 100, 80, &fits, nullptr, ddi_mem_alloc_failed},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        ResetDriverDefaults();
        int16_t handle = 0;
        ASSERT_EQ(pl_cam_open("Brantis", &handle, 0), KV_TRUE);
        CameraSetup.SerialSize = row.SerialSize;
        CameraSetup.ParallelSize = row.ParallelSize;
        if (row.Region) {
            uint32_t byteCount = 0;
            ASSERT_EQ(pl_exp_setup_seq(1, 1, 1, row.Region, 0, 10, &byteCount), KV_TRUE)
                << "the setup does not compare the region with the CCD";
        }
        ports_.ClearAccesses();
        EXPECT_EQ(pl_exp_start_seq(1, row.Buffer), KV_FALSE);
        EXPECT_EQ(LastError, row.Code);
        EXPECT_TRUE(ports_.Accesses().empty());
        EXPECT_EQ(SequenceState.FrameBuffer, row.Buffer);
        EXPECT_EQ(SequenceState.CurrentFrame, 1u);
    }
}

TEST_F(ExportsOverLinkTest, InitialisationReachesOnlyTheCardsWindowAtTheLoadedAddress) {
    WriteKey("", {{"Address", uint32_t{0x330}}});
    // An empty bus: every register reads 0xFF, which no card shows.
    EXPECT_EQ(pl_kevra_init(), KV_FALSE);
    EXPECT_EQ(pl_error_code(), ddi_board_not_found);
    ASSERT_FALSE(ports_.Accesses().empty());
    for (const auto &access : ports_.Accesses()) {
        EXPECT_EQ(access.Kind, brantis::testing::PortAccessKind::Read) << "nothing written";
        EXPECT_GE(access.Port, 0x330);
        EXPECT_LT(access.Port, 0x340);
    }
    EXPECT_EQ(CameraSetup.Address, 0x330);
    EXPECT_EQ(pl_cam_check(1), KV_FALSE);
    EXPECT_EQ(pl_error_code(), c0_cam_never_opened);
}

TEST_F(ExportsOverLinkTest, AddressesTheCardCannotHaveAreRefusedWithoutAPortAccess) {
    // The interrupt controller, the DMA controller's page registers, the keyboard controller,
    // the first serial port (also as cut from a larger value), a base between the card's, and 0.
    for (const uint32_t address : {0x20u, 0x80u, 0x60u, 0x3F8u, 0x270u, 0x300u, 0u, 0x103F8u}) {
        SCOPED_TRACE(address);
        WriteKey("", {{"Address", address}});
        ports_.ClearAccesses();
        EXPECT_EQ(pl_kevra_init(), KV_FALSE);
        EXPECT_EQ(pl_error_code(), c2_addr_out_of_range);
        EXPECT_TRUE(ports_.Accesses().empty());
    }
}

TEST_F(ExportsOverLinkTest, NothingTouchesAPortBeforeASuccessfulInitialisation) {
    ControllerReady = false; // loaded, never initialised
    int16_t status = 0;
    uint32_t byteCount = 0;
    uint16_t frame[16];
    for (int16_t mode = 0; mode <= 8; ++mode)
        EXPECT_EQ(pl_exp_abort(1, mode), KV_FALSE);
    EXPECT_EQ(pl_exp_start_seq(1, frame), KV_FALSE);
    EXPECT_EQ(pl_error_code(), c0_kevra_not_inited);
    EXPECT_EQ(pl_exp_check_status(1, &status, &byteCount), KV_FALSE);
    EXPECT_EQ(pl_error_code(), c0_kevra_not_inited);
    EXPECT_TRUE(ports_.Accesses().empty());
}

} // namespace
