// Library entry, camera handle and error reporting exports, and the handle check that every
// export taking a handle runs first.
#include "DriverStateFixture.h"

#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>

using namespace brantis;

namespace {

using CameraStateTest = DriverStateTest;

// Calls the driver's exports directly and checks three things: the return value, the stored error
// in LastError, and the shared SequenceState and CameraSetup. Tests often plant a value in
// LastError first, so that setting, clearing and keeping it can be told apart. Null pointers and
// handles are checked from tables; HandleCheckTest runs each row of HandleExports against open and
// closed cameras. Rows that share a test reset the driver where an earlier one could have left the
// camera open.
TEST_F(CameraStateTest, FixedAnswersAndTheirEffectOnTheStoredError) {
    uint16_t version = 0;
    int16_t count = 0;
    LastError = 129;
    EXPECT_EQ(pl_kevra_get_ver(&version), KV_TRUE);
    EXPECT_EQ(version, 0x0260);
    EXPECT_EQ(pl_error_code(), 0);

    // Planted again because the call before has cleared it; otherwise the check that this export
    // keeps the error would prove nothing.
    LastError = 129;
    EXPECT_EQ(pl_ddi_get_ver(&version), KV_TRUE);
    EXPECT_EQ(version, 0x0200);
    EXPECT_EQ(pl_error_code(), 129) << "the device-driver version keeps the stored error";

    EXPECT_EQ(pl_cam_get_total(&count), KV_TRUE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pl_error_code(), 0);

    LastError = 3052;
    EXPECT_EQ(pl_kevra_uninit(), KV_TRUE);
    EXPECT_EQ(pl_error_code(), 0);
}

TEST_F(CameraStateTest, CameraNameOnlyAtIndexZero) {
    char name[16];
    // The fill contains no zero byte, so the comparison below also depends on the export writing
    // the terminator.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(pl_cam_get_name(0, name), KV_TRUE);
    EXPECT_STREQ(name, "Brantis");

    // With one camera the only valid index is 0; the rows try the first one past it, a negative
    // one and one further on.
    for (int16_t index : {1, -1, 2}) {
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(pl_cam_get_name(index, name), KV_FALSE);
        EXPECT_EQ(pl_error_code(), c0_cam_name_out_of_rng);
        EXPECT_EQ(name[0], 'x') << "nothing is written for index " << index;
    }
}

TEST_F(CameraStateTest, OpenComparesTheNameIgnoringCase) {
    // Case is ignored but the length is not: a trailing space, a shortened name and a longer one
    // are all refused.
    const struct {
        const char *Name;
        bool Opens;
    } rows[] = {
        {"Brantis", true},   {"BRANTIS", true}, {"brantis", true},   {"bRaNtIs", true},
        {"Brantis ", false}, {"Brant", false},  {"Brantis2", false}, {"", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        // Closes the camera a previous row may have opened, so CameraOpen reflects this row alone.
        ResetDriverDefaults();
        // The start value is neither of the expected results, so the call has to write the handle
        // on failure (-1) as well as on success (1).
        int16_t handle = 0;
        EXPECT_EQ(pl_cam_open(row.Name, &handle, 77) != 0, row.Opens);
        EXPECT_EQ(handle, row.Opens ? 1 : -1);
        EXPECT_EQ(pl_error_code(), row.Opens ? 0 : c0_cam_name_not_found);
        EXPECT_EQ(SequenceState.CameraOpen, row.Opens);
    }
}

TEST_F(CameraStateTest, OpeningAnOpenCameraSucceedsAgain) {
    OpenCamera();
    OpenCamera();
    EXPECT_EQ(pl_cam_check(1), KV_TRUE);
}

// A closed camera gives the same code as one that was never opened; the driver keeps no separate
// state for it.
TEST_F(CameraStateTest, CloseTwiceFailsTheSecondTime) {
    OpenCamera();
    EXPECT_EQ(pl_cam_close(1), KV_TRUE);
    EXPECT_EQ(pl_cam_close(1), KV_FALSE);
    EXPECT_EQ(pl_error_code(), c0_cam_never_opened);
}

TEST_F(CameraStateTest, ErrorMessageReportsOnlySuccessOrFailure) {
    char text[32];
    // The code passed in does not matter: with nothing stored, even 129 gives the success text.
    for (int16_t code : {0, 129, -5}) {
        LastError = 0;
        EXPECT_EQ(pl_error_message(code, text), KV_TRUE);
        EXPECT_STREQ(text, "KEVRA Brantis: Success");
    }
    // The other way round, code 0 still gives the failure text as long as any error is stored,
    // negative ones included.
    for (int32_t stored : {129, 1, 32004, -1000}) {
        LastError = stored;
        EXPECT_EQ(pl_error_message(0, text), KV_TRUE);
        EXPECT_STREQ(text, "KEVRA Brantis: Failure");
        // Asking for the text leaves the stored error in place.
        EXPECT_EQ(LastError, stored);
    }
}

// The stored error has 32 bits and the export returns 16: 0x12345 comes back as 0x2345, while
// 32004 fits and is unchanged. Reading it does not clear it.
TEST_F(CameraStateTest, ErrorCodeIsTheLowHalfOfTheStoredError) {
    LastError = 32004;
    EXPECT_EQ(pl_error_code(), 32004);
    LastError = 0x12345;
    EXPECT_EQ(pl_error_code(), 0x2345);
    EXPECT_EQ(LastError, 0x12345);
}

// A null pointer where an export needs memory is refused with a code, never followed: 135
// (c0_null_pointer), or 2006 (c2_null_pointer) for the parameter exports.
TEST_F(CameraStateTest, NullPointersAreRefusedWithACode) {
    OpenCamera();
    // The calls that capture by reference use these locals, which therefore have to outlive the
    // loop over the table.
    const ExposureRegion region{0, 9, 1, 0, 9, 1};
    int16_t word = 0;
    uint32_t count = 0;
    // Wrapping each call in a function without arguments lets exports with different signatures
    // share one table. Where an export takes several pointers, they are mostly tried one per row,
    // so a check missing for one of them is not hidden by another.
    const struct {
        const char *Name;
        std::function<kv_bool()> Call;
        int32_t Code;
    } rows[] = {
        {"pl_kevra_get_ver", [] { return pl_kevra_get_ver(nullptr); }, c0_null_pointer},
        {"pl_ddi_get_ver", [] { return pl_ddi_get_ver(nullptr); }, c0_null_pointer},
        {"pl_cam_get_total", [] { return pl_cam_get_total(nullptr); }, c0_null_pointer},
        {"pl_cam_get_name", [] { return pl_cam_get_name(0, nullptr); }, c0_null_pointer},
        {"pl_cam_open name", [&] { return pl_cam_open(nullptr, &word, 0); }, c0_null_pointer},
        {"pl_cam_open handle", [] { return pl_cam_open("Brantis", nullptr, 0); }, c0_null_pointer},
        {"pl_error_message", [] { return pl_error_message(0, nullptr); }, c0_null_pointer},
        {"pl_get_param", [] { return pl_get_param(1, TimeoutParam, AttrCurrent, nullptr); },
         c2_null_pointer},
        {"pl_set_param", [] { return pl_set_param(1, TimeoutParam, nullptr); }, c2_null_pointer},
        {"pl_get_enum_param",
         [] { return pl_get_enum_param(1, ClearModeParam, 0, nullptr, nullptr, 0); },
         c2_null_pointer},
        {"pl_enum_str_length", [] { return pl_enum_str_length(1, ClearModeParam, 0, nullptr); },
         c2_null_pointer},
        {"pl_exp_setup_seq regions",
         [&] { return pl_exp_setup_seq(1, 1, 1, nullptr, 0, 10, &count); }, c0_null_pointer},
        {"pl_exp_setup_seq byte count",
         [&] { return pl_exp_setup_seq(1, 1, 1, &region, 0, 10, nullptr); }, c0_null_pointer},
        {"pl_exp_check_status status", [&] { return pl_exp_check_status(1, nullptr, &count); },
         c0_null_pointer},
        {"pl_exp_check_status byte count", [&] { return pl_exp_check_status(1, &word, nullptr); },
         c0_null_pointer},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        // Cleared for each row, so the code found afterwards comes from this call and not from the
        // row before.
        LastError = 0;
        EXPECT_EQ(row.Call(), KV_FALSE);
        EXPECT_EQ(pl_error_code(), row.Code);
        EXPECT_TRUE(SequenceState.CameraOpen) << "the camera stays open";
    }
}

// Every export that takes a handle, called with the handle under test; out-arguments point at
// a guard that must stay untouched when the check fails.
struct HandleExport {
    // Name labels the row and becomes part of the test name. Call receives the handle and the
    // start of the guard, which each row casts to the pointer types its export expects.
    const char *Name;
    std::function<kv_bool(int16_t, void *)> Call;
};

// An export that takes a handle is covered only if it has a row here; nothing detects one that was
// left out. Names must still differ once other characters have become underscores, since the test
// library needs unique test names.
const HandleExport HandleExports[] = {
    {"pl_cam_close", [](int16_t h, void *) { return pl_cam_close(h); }},
    {"pl_cam_check", [](int16_t h, void *) { return pl_cam_check(h); }},
    {"pl_cam_get_diags", [](int16_t h, void *) { return pl_cam_get_diags(h); }},
    {"pl_get_param",
     [](int16_t h, void *out) { return pl_get_param(h, TimeoutParam, AttrCurrent, out); }},
    {"pl_get_param count",
     [](int16_t h, void *out) { return pl_get_param(h, ClearModeParam, AttrCount, out); }},
    {"pl_set_param",
     [](int16_t h, void *) {
         // Differs from the clear mode of 1 that the test expects afterwards, so a write that
         // slipped past the handle check would show.
         int32_t mode = 4;
         return pl_set_param(h, ClearModeParam, &mode);
     }},
    {"pl_get_enum_param",
     [](int16_t h, void *out) {
         return pl_get_enum_param(h, ExposureModeParam, 1, static_cast<int32_t *>(out), nullptr, 0);
     }},
    {"pl_enum_str_length",
     [](int16_t h, void *out) {
         return pl_enum_str_length(h, ClearModeParam, 0, static_cast<uint32_t *>(out));
     }},
    {"pl_exp_setup_seq",
     [](int16_t h, void *out) {
         const ExposureRegion region{0, 9, 1, 0, 9, 1};
         return pl_exp_setup_seq(h, 1, 1, &region, 0, 100, static_cast<uint32_t *>(out));
     }},
    {"pl_exp_start_seq", [](int16_t h, void *out) { return pl_exp_start_seq(h, out); }},
    {"pl_exp_check_status",
     [](int16_t h, void *out) {
         // The status goes to the first guard word and the byte count to the second, so a stray
         // write to either is seen.
         return pl_exp_check_status(h, static_cast<int16_t *>(out),
                                    static_cast<uint32_t *>(out) + 1);
     }},
    {"pl_exp_abort", [](int16_t h, void *) { return pl_exp_abort(h, 3); }},
    {"pl_exp_finish_seq", [](int16_t h, void *out) { return pl_exp_finish_seq(h, out, 0); }},
    {"pl_exp_get_driver_buffer",
     [](int16_t h, void *out) {
         // The output is a pointer, which on a 64-bit platform covers two guard words.
         return pl_exp_get_driver_buffer(h, static_cast<void **>(out), nullptr);
     }},
    {"pl_exp_setup_cont",
     [](int16_t h, void *out) {
         return pl_exp_setup_cont(h, 1, nullptr, 0, 0, static_cast<uint32_t *>(out), 0);
     }},
    {"pl_exp_set_cont_mode", [](int16_t h, void *) { return pl_exp_set_cont_mode(h, 0); }},
    {"pl_exp_start_cont", [](int16_t h, void *out) { return pl_exp_start_cont(h, out, 8); }},
    {"pl_exp_stop_cont", [](int16_t h, void *) { return pl_exp_stop_cont(h, 0); }},
    {"pl_exp_check_cont_status",
     [](int16_t h, void *out) {
         // Three outputs take the first three words of the guard, well inside its eight.
         auto *words = static_cast<uint32_t *>(out);
         return pl_exp_check_cont_status(h, static_cast<int16_t *>(out), words + 1, words + 2);
     }},
    {"pl_exp_get_latest_frame",
     [](int16_t h, void *out) { return pl_exp_get_latest_frame(h, static_cast<void **>(out)); }},
    {"pl_exp_get_oldest_frame",
     [](int16_t h, void *out) { return pl_exp_get_oldest_frame(h, static_cast<void **>(out)); }},
    {"pl_exp_unlock_oldest_frame", [](int16_t h, void *) { return pl_exp_unlock_oldest_frame(h); }},
};

class HandleCheckTest : public DriverStateTest,
                        public ::testing::WithParamInterface<HandleExport> {};

TEST_P(HandleCheckTest, RefusesOtherHandlesAndAClosedCameraWithoutWriting) {
    const HandleExport &exported = GetParam();
    // The handle's value is judged before the camera's state: handle 2 is invalid even with the
    // camera closed, and only handle 1 gets as far as the code for a camera never opened.
    const struct {
        bool Open;
        int16_t Handle;
        int32_t Code;
    } rows[] = {
        {true, 2, c0_invalid_handle},    {true, 0, c0_invalid_handle},
        {true, -1, c0_invalid_handle},   {false, 2, c0_invalid_handle},
        {false, 1, c0_cam_never_opened},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << "open " << row.Open << " handle " << row.Handle);
        // Rows with Open false rely on this reset, because the rows before them have opened the
        // camera.
        ResetDriverDefaults();
        if (row.Open)
            OpenCamera();
        // A copy taken after opening, so the comparisons below show only what the refused call
        // itself changed.
        const TSequenceState before = SequenceState;
        std::array<uint32_t, 8> guard;
        // The pattern is not zero, so an export that merely clears its outputs before checking the
        // handle is caught too.
        guard.fill(0xA5A5A5A5u);
        LastError = 77;
        EXPECT_EQ(exported.Call(row.Handle, guard.data()), KV_FALSE);
        EXPECT_EQ(LastError, row.Code);
        for (uint32_t word : guard)
            EXPECT_EQ(word, 0xA5A5A5A5u);
        EXPECT_EQ(SequenceState.CameraOpen, before.CameraOpen);
        EXPECT_EQ(SequenceState.FrameCount, before.FrameCount);
        // Compares the pointer only: the buffer must be the same one, but its contents are not
        // examined.
        EXPECT_EQ(SequenceState.FrameBuffer, before.FrameBuffer);
        // Guards the pl_set_param row, which tries to set mode 4.
        EXPECT_EQ(CameraSetup.ClearMode, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryHandleExport, HandleCheckTest, ::testing::ValuesIn(HandleExports),
                         [](const auto &test) {
                             // The test library accepts only letters, digits and underscores in
                             // these names, so "pl_get_param count" becomes "pl_get_param_count".
                             // The cast to unsigned char is needed because isalnum is undefined
                             // for negative values.
                             std::string name = test.param.Name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(CameraStateTest, ExportsThatOnlyCheckTheHandlePassWithTheCameraOpen) {
    OpenCamera();
    // An error is planted before each call to show that passing the handle check clears what an
    // earlier call left behind.
    LastError = 5;
    EXPECT_EQ(pl_cam_check(1), KV_TRUE);
    EXPECT_EQ(LastError, 0);
    LastError = 5;
    EXPECT_EQ(pl_cam_get_diags(1), KV_TRUE);
    EXPECT_EQ(LastError, 0);
    LastError = 5;
    // The null buffer is accepted here, unlike the pointers in the null table, and finishing a
    // sequence does not close the camera.
    EXPECT_EQ(pl_exp_finish_seq(1, nullptr, 0), KV_TRUE);
    EXPECT_EQ(LastError, 0);
    EXPECT_TRUE(SequenceState.CameraOpen);
}

} // namespace
