// Setting up an acquisition sequence: the byte count, the stored sequence, the refusals that
// leave the previous setup in place, and the exports that only report or change nothing.
#include "DriverStateFixture.h"

#include <cstring>

using namespace brantis;

namespace {

// Checks how pl_exp_setup_seq stores an acquisition sequence, what it refuses and in which order,
// and that related exports leave the sequence alone. The larger tests are tables of cases run
// through one loop, which calls the export and then inspects the shared globals SequenceState and
// LastError. Where nothing may change, a test copies SequenceState, makes the calls and compares
// through SameSequence. Out-arguments and LastError are often preloaded with a marker value, so
// that a missing or unwanted write shows. The fixture opens the camera before each test, after the
// base class has done its own setup.
class SequenceSetupTest : public DriverStateTest {
protected:
    void SetUp() override {
        DriverStateTest::SetUp();
        OpenCamera();
    }
};

// Compares member by member, so padding bytes cannot cause a false mismatch as they could with
// memcmp. FrameBuffer is compared as an address, not by contents. A member added to TSequenceState
// must be added here too, or changes to it go unnoticed by the tests that expect no change.
bool SameSequence(const TSequenceState &a, const TSequenceState &b) {
    return a.CameraOpen == b.CameraOpen && a.ExposureTime == b.ExposureTime &&
           a.ExposureMode == b.ExposureMode && a.FrameCount == b.FrameCount &&
           a.CurrentFrame == b.CurrentFrame && a.FrameBytes == b.FrameBytes &&
           a.FrameBuffer == b.FrameBuffer && a.FrameOffset == b.FrameOffset &&
           a.SerialStart == b.SerialStart && a.ParallelStart == b.ParallelStart &&
           a.SerialCount == b.SerialCount && a.ParallelCount == b.ParallelCount &&
           a.SerialBin == b.SerialBin && a.ParallelBin == b.ParallelBin;
}

struct AcceptedSetup {
    const char *Case;
    uint16_t Frames;
    ExposureRegion Region;
    int16_t Mode;
    uint32_t Time;
    uint16_t SerialCount;
    uint16_t ParallelCount;
    // Bytes of one frame at two bytes per binned pixel; the reported byte count is this times
    // Frames.
    uint32_t FrameBytes;
};

TEST_F(SequenceSetupTest, StoresTheSequenceAndWritesTheByteCount) {
    // Region bounds are inclusive and each axis gives (end - start + 1) / bin, rounded down.
    // Columns 0 to 10 binned by 2 give 11 / 2 = 5, so with 4 rows the frame is 5 * 4 * 2 = 40
    // bytes. The last row comes to 65536 * 65535 = 4294901760, which still fits in 32 bits.
    const AcceptedSetup rows[] = {
        {"full 512 square", 1, {0, 511, 1, 0, 511, 1}, 0, 100, 512, 512, 524288},
        {"binned 2x2, 3 frames", 3, {0, 511, 2, 0, 511, 2}, 0, 100, 256, 256, 131072},
        {"partial binned column dropped", 1, {0, 10, 2, 0, 3, 1}, 1, 5, 5, 4, 40},
        {"offset region", 2, {100, 199, 4, 50, 89, 8}, 1, 0, 25, 5, 250},
        {"single pixel", 1, {7, 7, 1, 9, 9, 1}, 0, 0x7FFFFFFF, 1, 1, 2},
        {"largest byte count", 65535, {0, 255, 1, 0, 127, 1}, 0, 1, 256, 128, 65536},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        // Any non-null address will do here, because it is only checked for having been replaced
        // by null.
        SequenceState.FrameBuffer = &SequenceState; // a previous start's buffer is forgotten
        SequenceState.FrameOffset = 1234;
        uint32_t byteCount = 0xDEADBEEF;
        EXPECT_EQ(pl_exp_setup_seq(1, row.Frames, 1, &row.Region, row.Mode, row.Time, &byteCount),
                  KV_TRUE);
        EXPECT_EQ(LastError, 0);
        // Widened to 64 bits so that the expected product cannot wrap and match a wrapped result
        // by accident.
        EXPECT_EQ(byteCount, uint64_t{row.FrameBytes} * row.Frames);
        EXPECT_EQ(SequenceState.FrameBytes, row.FrameBytes);
        EXPECT_EQ(SequenceState.SerialCount, row.SerialCount);
        EXPECT_EQ(SequenceState.ParallelCount, row.ParallelCount);
        EXPECT_EQ(SequenceState.SerialStart, row.Region.SerialStart);
        EXPECT_EQ(SequenceState.ParallelStart, row.Region.ParallelStart);
        EXPECT_EQ(SequenceState.SerialBin, row.Region.SerialBin);
        EXPECT_EQ(SequenceState.ParallelBin, row.Region.ParallelBin);
        EXPECT_EQ(SequenceState.FrameCount, row.Frames);
        // Frames are counted from 1, so a fresh setup stands at frame 1 and not 0.
        EXPECT_EQ(SequenceState.CurrentFrame, 1u);
        EXPECT_EQ(SequenceState.ExposureMode, row.Mode);
        EXPECT_EQ(SequenceState.ExposureTime, row.Time);
        EXPECT_EQ(SequenceState.FrameBuffer, nullptr);
        EXPECT_EQ(SequenceState.FrameOffset, 0u);
        EXPECT_TRUE(SequenceState.CameraOpen);
    }
}

TEST_F(SequenceSetupTest, ExposureModeParameterFollowsTheLastSetup) {
    const ExposureRegion region{0, 9, 1, 0, 9, 1};
    uint32_t byteCount = 0;
    // The mode changes on each pass and returns to 1, so a parameter that keeps its first value,
    // or changes only once, fails.
    for (int16_t mode : {1, 0, 1}) {
        ASSERT_EQ(pl_exp_setup_seq(1, 1, 1, &region, mode, 10, &byteCount), KV_TRUE);
        // -1 is none of the modes used, so a call that succeeds without writing its result is
        // caught.
        int32_t reported = -1;
        ASSERT_EQ(pl_get_param(1, ExposureModeParam, AttrCurrent, &reported), KV_TRUE);
        EXPECT_EQ(reported, mode);
    }
}

struct RefusedSetup {
    const char *Case;
    uint16_t Frames;
    uint16_t RegionCount;
    ExposureRegion Region;
    int16_t Mode;
    uint32_t Time;
    int32_t Code;
};

TEST_F(SequenceSetupTest, RefusalsLeaveThePreviousSetupAndTheByteCountAlone) {
    const ExposureRegion good{0, 511, 1, 0, 511, 1};
    // Rows that break two rules fix the order of the checks: more than one region, then the mode,
    // then zero frames, then zero regions. For the size limit, 32768 frames of 256 * 256 * 2 =
    // 131072 bytes make exactly 2^32, one more than 32 bits hold. Columns 10 to 0 and rows 10 to 0
    // each count -9, whose product 81 would look like a valid size, so each axis has to be checked
    // by itself. Columns 10 to 9 count 0, as do 4 columns binned by 8.
    const RefusedSetup rows[] = {
        {"two regions", 1, 2, good, 0, 100, c3_rgn_max_exceeded},
        {"many regions", 1, 65535, good, 0, 100, c3_rgn_max_exceeded},
        {"mode 2", 1, 1, good, 2, 100, c3_exp_mode_not_supported},
        {"mode 5", 1, 1, good, 5, 100, c3_exp_mode_not_supported},
        {"mode 6", 1, 1, good, 6, 100, c3_exp_mode_not_supported},
        {"mode -1", 1, 1, good, -1, 100, c3_exp_mode_not_supported},
        {"regions checked before mode", 1, 2, good, 6, 100, c3_rgn_max_exceeded},
        {"no frames", 0, 1, good, 0, 100, c04_invalid_exposure_number},
        {"mode checked before frames", 0, 1, good, 3, 100, c3_exp_mode_not_supported},
        {"no region", 1, 0, good, 0, 100, c3_rgn_invalid_num},
        {"no frames and no region", 0, 0, good, 0, 100, c04_invalid_exposure_number},
        {"serial binning 0", 1, 1, {0, 511, 0, 0, 511, 1}, 0, 100, ccl_invalid_serial_binning},
        {"parallel binning 0", 1, 1, {0, 511, 1, 0, 511, 0}, 0, 100, ccl_invalid_serial_binning},
        {"byte count beyond 32 bits",
         65535,
         1,
         {0, 1023, 1, 0, 1023, 1},
         0,
         100,
         c3_illegal_buffer_size},
        {"just beyond 32 bits", 32768, 1, {0, 255, 1, 0, 255, 1}, 0, 100, c3_illegal_buffer_size},
        {"negative byte count", 1, 1, {10, 5, 1, 0, 9, 1}, 0, 100, c3_illegal_buffer_size},
        // Neither a product of two negatives nor a byte count of 0 is a frame.
        {"reversed on both axes", 1, 1, {10, 0, 1, 10, 0, 1}, 0, 100, c3_illegal_buffer_size},
        {"columns reversed by one", 1, 1, {10, 9, 1, 0, 9, 1}, 0, 100, c3_illegal_buffer_size},
        {"rows reversed by one", 1, 1, {0, 9, 1, 5, 4, 1}, 0, 100, c3_illegal_buffer_size},
        {"binning wider than region", 1, 1, {0, 3, 8, 0, 3, 1}, 0, 1, c3_illegal_buffer_size},
        {"rows fewer than their binning", 1, 1, {0, 9, 1, 0, 2, 4}, 0, 1, c3_illegal_buffer_size},
        {"time 2^31 ms", 1, 1, good, 0, 0x80000000u, c04_invalid_time},
        {"time all ones", 1, 1, good, 1, 0xFFFFFFFFu, c04_invalid_time},
    };
    // Its 2 frames and its time of 250 occur in no refused row, so a refusal that stored either
    // one before failing would show in the comparison.
    const ExposureRegion previous{10, 49, 2, 20, 39, 4};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        uint32_t byteCount = 0;
        // Repeated for each row so that it starts from an accepted setup, with LastError back at 0
        // and no code left over from the row before.
        ASSERT_EQ(pl_exp_setup_seq(1, 2, 1, &previous, 1, 250, &byteCount), KV_TRUE);
        const TSequenceState before = SequenceState;

        byteCount = 0xDEADBEEF;
        EXPECT_EQ(pl_exp_setup_seq(1, row.Frames, row.RegionCount, &row.Region, row.Mode, row.Time,
                                   &byteCount),
                  KV_FALSE);
        EXPECT_EQ(LastError, row.Code);
        EXPECT_EQ(pl_error_code(), static_cast<int16_t>(row.Code));
        // A refusal must not write the out-argument, not even with 0.
        EXPECT_EQ(byteCount, 0xDEADBEEF);
        EXPECT_TRUE(SameSequence(SequenceState, before));
    }
}

TEST_F(SequenceSetupTest, NoRegionRecordIsReadWhenNoneIsGiven) {
    uint32_t byteCount = 0;
    // A null region pointer with a region count of 0 must be refused before any read.
    EXPECT_EQ(pl_exp_setup_seq(1, 1, 0, nullptr, 0, 100, &byteCount), KV_FALSE);
    // This code, and not c0_null_pointer, shows that the region count is judged before the
    // pointer.
    EXPECT_EQ(LastError, c3_rgn_invalid_num);
    // With a region count of 1, a null region or byte count is refused with nothing stored.
    const ExposureRegion region{0, 9, 1, 0, 9, 1};
    const TSequenceState before = SequenceState;
    EXPECT_EQ(pl_exp_setup_seq(1, 1, 1, nullptr, 0, 100, &byteCount), KV_FALSE);
    EXPECT_EQ(LastError, c0_null_pointer);
    EXPECT_EQ(pl_exp_setup_seq(1, 1, 1, &region, 0, 100, nullptr), KV_FALSE);
    EXPECT_EQ(LastError, c0_null_pointer);
    EXPECT_TRUE(SameSequence(SequenceState, before));
}

TEST_F(SequenceSetupTest, SequenceBookkeepingExportsChangeNothing) {
    const ExposureRegion region{0, 9, 1, 0, 9, 1};
    uint32_t byteCount = 0;
    ASSERT_EQ(pl_exp_setup_seq(1, 3, 1, &region, 0, 10, &byteCount), KV_TRUE);
    const TSequenceState before = SequenceState;
    // Preloaded with a non-zero value, so the 0 expected afterwards proves that the export itself
    // clears it.
    LastError = 3010;
    EXPECT_EQ(pl_exp_init_seq(), KV_TRUE);
    EXPECT_EQ(LastError, 0);
    LastError = 3010;
    EXPECT_EQ(pl_exp_uninit_seq(), KV_TRUE);
    EXPECT_EQ(LastError, 0);
    // The null buffer and zero handle must not make this call fail.
    EXPECT_EQ(pl_exp_finish_seq(1, nullptr, 0), KV_TRUE);
    EXPECT_TRUE(SameSequence(SequenceState, before));
}

TEST_F(SequenceSetupTest, AbortModesBeyondTheTableAreRefusedAndChangeNothing) {
    const TSequenceState before = SequenceState;
    // -1 is included because a check against the upper bound alone would let a negative signed
    // mode through.
    for (int16_t mode : {7, 8, 100, 32767, -1}) {
        LastError = 3052;
        EXPECT_EQ(pl_exp_abort(1, mode), KV_FALSE) << mode;
        EXPECT_EQ(LastError, c2_index_out_of_range);
    }
    EXPECT_TRUE(SameSequence(SequenceState, before));
}

// Operations this camera does not offer: their fixed codes, whether a handle check runs
// first, and that no state changes and no out-argument is written.
struct UnsupportedExport {
    const char *Name;
    // When true, a closed camera or a wrong handle is reported ahead of Code; when false, Code
    // comes back whatever the handle or camera state.
    bool ChecksHandle;
    int32_t Code; // 0: succeeds
    // A plain function pointer, so the table's lambdas cannot capture anything. Those that need
    // out-arguments point them into guard, where a write can be detected.
    kv_bool (*Call)(int16_t handle, uint32_t *guard);
};

const UnsupportedExport UnsupportedExports[] = {
    {"pl_exp_get_driver_buffer", true, c3_unknown_error,
     [](int16_t h, uint32_t *g) {
         // The second out-argument starts two words on, because the pointer slot at g takes 8
         // bytes on a 64-bit build.
         return pl_exp_get_driver_buffer(h, reinterpret_cast<void **>(g), g + 2);
     }},
    {"pl_exp_setup_cont", true, c3_unknown_error,
     [](int16_t h, uint32_t *g) {
         return pl_exp_setup_cont(h, 1, reinterpret_cast<ExposureRegion *>(g + 2), 0, 100, g, 0);
     }},
    {"pl_exp_set_cont_mode", true, c3_unknown_error,
     [](int16_t h, uint32_t *) { return pl_exp_set_cont_mode(h, 1); }},
    {"pl_exp_start_cont", true, c3_unknown_error,
     [](int16_t h, uint32_t *g) { return pl_exp_start_cont(h, g, 16); }},
    {"pl_exp_stop_cont", true, c3_unknown_error,
     [](int16_t h, uint32_t *) { return pl_exp_stop_cont(h, 0); }},
    {"pl_exp_get_latest_frame", true, c3_unknown_error,
     [](int16_t h, uint32_t *g) {
         return pl_exp_get_latest_frame(h, reinterpret_cast<void **>(g));
     }},
    {"pl_exp_get_oldest_frame", true, c3_unknown_error,
     [](int16_t h, uint32_t *g) {
         return pl_exp_get_oldest_frame(h, reinterpret_cast<void **>(g));
     }},
    {"pl_exp_unlock_oldest_frame", true, c3_unknown_error,
     [](int16_t h, uint32_t *) { return pl_exp_unlock_oldest_frame(h); }},
    {"pl_exp_check_cont_status", true, c0_unknown_error,
     [](int16_t h, uint32_t *g) {
         return pl_exp_check_cont_status(h, reinterpret_cast<int16_t *>(g), g + 1, g + 2);
     }},
    {"pl_buf_init", false, 0, [](int16_t, uint32_t *) { return pl_buf_init(); }},
    {"pl_buf_uninit", false, 0, [](int16_t, uint32_t *) { return pl_buf_uninit(); }},
    {"pl_buf_alloc", false, c04_no_free_buffer_handles,
     [](int16_t h, uint32_t *g) {
         return pl_buf_alloc(reinterpret_cast<int16_t *>(g), h, 1, 16,
                             reinterpret_cast<ExposureRegion *>(g + 2));
     }},
    {"pl_buf_free", false, c04_invalid_buffer_handle,
     [](int16_t h, uint32_t *) { return pl_buf_free(h); }},
    {"pl_buf_get_img_ptr", false, c04_invalid_image_handle,
     [](int16_t h, uint32_t *g) { return pl_buf_get_img_ptr(h, reinterpret_cast<void **>(g)); }},
    {"pl_buf_get_img_size", false, c04_invalid_image_handle,
     [](int16_t h, uint32_t *g) {
         return pl_buf_get_img_size(h, reinterpret_cast<int16_t *>(g),
                                    reinterpret_cast<int16_t *>(g + 1));
     }},
    {"pl_buf_get_img_handle", false, c04_invalid_buffer_handle,
     [](int16_t h, uint32_t *g) {
         return pl_buf_get_img_handle(h, 0, 0, reinterpret_cast<int16_t *>(g));
     }},
};

TEST_F(SequenceSetupTest, UnsupportedOperationsGiveTheirFixedCodes) {
    const ExposureRegion region{0, 99, 1, 0, 49, 1};
    uint32_t byteCount = 0;
    ASSERT_EQ(pl_exp_setup_seq(1, 2, 1, &region, 0, 10, &byteCount), KV_TRUE);
    // Holds a real sequence of two 100 by 50 frames, 10000 bytes each, so an export that cleared
    // the state would be noticed.
    const TSequenceState set = SequenceState;

    for (const auto &exported : UnsupportedExports) {
        SCOPED_TRACE(exported.Name);
        // Handle 1 with the camera open, handle 1 with it closed, and handle 2, which is not the
        // open camera. Only exports that check the handle change their answer between them.
        const struct {
            bool Open;
            int16_t Handle;
            int32_t Code;
        } situations[] = {
            {true, 1, exported.Code},
            {false, 1, exported.ChecksHandle ? c0_cam_never_opened : exported.Code},
            {true, 2, exported.ChecksHandle ? c0_invalid_handle : exported.Code},
        };
        for (const auto &situation : situations) {
            // Restored for each call so that one export's side effects cannot reach the next. The
            // comparison copy is taken after CameraOpen is adjusted, since that change is the
            // test's own.
            SequenceState = set;
            SequenceState.CameraOpen = situation.Open;
            const TSequenceState before = SequenceState;
            uint32_t guard[8];
            // Fills every byte, so each untouched word reads 0x5A5A5A5A below.
            std::memset(guard, 0x5A, sizeof guard);
            // Non-zero, so the exports that succeed have to reset it to 0 themselves.
            LastError = 125;
            EXPECT_EQ(exported.Call(situation.Handle, guard),
                      situation.Code == 0 ? KV_TRUE : KV_FALSE);
            EXPECT_EQ(LastError, situation.Code);
            for (uint32_t word : guard)
                EXPECT_EQ(word, 0x5A5A5A5Au);
            EXPECT_TRUE(SameSequence(SequenceState, before));
        }
    }
}

TEST_F(SequenceSetupTest, BufferExportsNeedNoInitialisation) {
    // Loaded state: everything zero, camera never opened.
    SequenceState = TSequenceState{};
    // Together with the line above this undoes the camera opening done in SetUp.
    CameraSetup = TCameraSetup{};
    // Allocation comes before pl_buf_init on purpose, and its null pointers must be refused
    // without being followed.
    EXPECT_EQ(pl_buf_alloc(nullptr, 0, 0, 0, nullptr), KV_FALSE);
    EXPECT_EQ(pl_error_code(), c04_no_free_buffer_handles);
    EXPECT_EQ(pl_buf_init(), KV_TRUE);
    EXPECT_EQ(pl_error_code(), 0);
}

} // namespace
