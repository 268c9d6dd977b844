/* Windows test program of the driver library, run under Wine: the export table as the
   loader sees it, a ramp-scene sequence end to end on the simulated camera, and the
   hardware build's time-out on a system that keeps user code away from the ports; and the
   CCD a configuration program saved, as the simulated camera reads it.
   Usage: kevra-wine-test sim | hardware | configured <CCD name> <columns> <rows>.
   Exit status: the number of failed checks. */
#include "WineTestConfiguration.h"

#include <kevra/kevra.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Runs one of three checks against a built driver DLL, chosen on the command line, and counts what
   fails. Each test loads its DLL, resolves the entry points into a Driver and calls the camera
   interface only through those pointers. Results go through Check, which prints a line and adds
   failures to this counter; main returns the counter as the exit status. Check does not stop a
   test, so a test returns by itself where later steps would need what has just failed. The
   expected sizes, CCD name and pixel depth come from the test configuration header or, for the
   configured test, from the command line. */
static int g_failures;

/* Prints a line for a pass as well as a failure, so the text should read sensibly in both cases. */
static void Check(int passed, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printf("%s: ", passed ? "ok" : "FAIL");
    vprintf(format, arguments);
    printf("\n");
    va_end(arguments);
    /* Flushed after each line, so that the results so far are not lost if a later driver call
       crashes or hangs. */
    fflush(stdout);
    if (!passed) {
        ++g_failures;
    }
}

/* The interface's export table: every name at its fixed ordinal. */
static const struct {
    const char *name;
    WORD ordinal;
} kExports[] = {
    {"pl_buf_get_img_handle", 1},
    {"pl_buf_get_img_size", 2},
    {"pl_buf_get_img_ptr", 3},
    {"pl_buf_free", 4},
    {"pl_buf_alloc", 5},
    {"pl_buf_uninit", 6},
    {"pl_buf_init", 7},
    {"pl_exp_finish_seq", 8},
    {"pl_exp_unlock_oldest_frame", 9},
    {"pl_exp_get_oldest_frame", 10},
    {"pl_exp_get_latest_frame", 11},
    {"pl_exp_stop_cont", 12},
    {"pl_exp_start_cont", 13},
    {"pl_exp_set_cont_mode", 14},
    {"pl_exp_setup_cont", 15},
    {"pl_exp_start_seq", 16},
    {"pl_exp_setup_seq", 17},
    {"pl_exp_get_driver_buffer", 18},
    {"pl_exp_uninit_seq", 19},
    {"pl_exp_init_seq", 20},
    {"pl_enum_str_length", 21},
    {"pl_get_enum_param", 22},
    {"pl_set_param", 23},
    {"pl_get_param", 24},
    {"pl_kevra_uninit", 25},
    {"pl_kevra_init", 26},
    {"pl_kevra_get_ver", 27},
    {"pl_error_message", 28},
    {"pl_error_code", 29},
    {"pl_exp_check_status", 30},
    {"pl_exp_check_cont_status", 31},
    {"pl_exp_abort", 32},
    {"pl_ddi_get_ver", 33},
    {"pl_cam_open", 34},
    {"pl_cam_get_total", 35},
    {"pl_cam_get_name", 36},
    {"pl_cam_get_diags", 37},
    {"pl_cam_close", 38},
    {"pl_cam_check", 39},
};
/* The ordinals run from 1 without a gap, so this count, 39, is also the highest ordinal, and
   CheckExports relies on that. The value is a size_t and needs a cast where it is printed with %u. */
#define EXPORT_COUNT (sizeof kExports / sizeof kExports[0])

/* Each export by name and by ordinal gives one and the same function; no ordinal beyond the
   table and no decorated name leads anywhere. */
static void CheckExports(HMODULE library, const char *libraryName) {
    int resolved = 0;
    for (size_t i = 0; i < EXPORT_COUNT; ++i) {
        FARPROC byName = GetProcAddress(library, kExports[i].name);
        /* MAKEINTRESOURCEA places the ordinal in the low word of a pointer whose high bits are
           zero, which is how GetProcAddress tells an ordinal from a name. */
        FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(kExports[i].ordinal));
        /* A missing ordinal needs no test of its own: with byName set, a NULL byOrdinal already
           differs from it. */
        if (byName == NULL || byName != byOrdinal) {
            Check(0, "%s: %s by name (%p) and by ordinal %u (%p)", libraryName, kExports[i].name,
                  (void *)byName, kExports[i].ordinal, (void *)byOrdinal);
        } else {
            ++resolved;
        }
    }
    /* Exports that agree print nothing one by one; this line sums them up. One bad export
       therefore counts as two failures: its own line and this one, with 38 of 39. */
    Check(resolved == (int)EXPORT_COUNT, "%s: %d of %u exports agree by name and by ordinal",
          libraryName, resolved, (unsigned)EXPORT_COUNT);
    /* Ordinal 40, the first beyond the table, must be free. An export added to the DLL without an
       entry in the table shows up here if it took the next ordinal. */
    Check(GetProcAddress(library, MAKEINTRESOURCEA(EXPORT_COUNT + 1)) == NULL,
          "%s: nothing at ordinal %u", libraryName, (unsigned)EXPORT_COUNT + 1);
    /* These are stdcall decorations, with the argument bytes after the @: none for pl_kevra_init
       and three arguments of four bytes, 12, for pl_cam_open. Programs look up the plain names, so
       the decorated ones must not appear. */
    static const char *const decorated[] = {"pl_kevra_init@0", "_pl_kevra_init@0",
                                            "_pl_cam_open@12", "pl_cam_open@12"};
    for (size_t i = 0; i < sizeof decorated / sizeof decorated[0]; ++i) {
        Check(GetProcAddress(library, decorated[i]) == NULL, "%s: no export named %s", libraryName,
              decorated[i]);
    }
}

/* Typed entry points, resolved by name. */
#define RESOLVE(library, function)                                                                 \
    ((__typeof__(&function))(void (*)(void))GetProcAddress(library, #function))

/* __typeof__ takes each pointer type, calling convention included, from the public header without
   linking against the function. ResolveDriver fills the fields by position, so their order here
   and there must stay the same. */
struct Driver {
    __typeof__(&pl_kevra_init) init;
    __typeof__(&pl_error_code) errorCode;
    __typeof__(&pl_cam_get_name) camGetName;
    __typeof__(&pl_cam_open) camOpen;
    __typeof__(&pl_cam_close) camClose;
    __typeof__(&pl_get_param) getParam;
    __typeof__(&pl_exp_setup_seq) setupSeq;
    __typeof__(&pl_exp_start_seq) startSeq;
    __typeof__(&pl_exp_check_status) checkStatus;
    __typeof__(&pl_exp_finish_seq) finishSeq;
};

static struct Driver ResolveDriver(HMODULE library) {
    /* A missing export leaves NULL in its field without any report, so callers must pass the
       result to HasAllEntries before the first call. A swapped pair of entries with the same type
       would compile unnoticed. */
    struct Driver driver = {
        RESOLVE(library, pl_kevra_init),       RESOLVE(library, pl_error_code),
        RESOLVE(library, pl_cam_get_name),     RESOLVE(library, pl_cam_open),
        RESOLVE(library, pl_cam_close),        RESOLVE(library, pl_get_param),
        RESOLVE(library, pl_exp_setup_seq),    RESOLVE(library, pl_exp_start_seq),
        RESOLVE(library, pl_exp_check_status), RESOLVE(library, pl_exp_finish_seq),
    };
    return driver;
}

/* A field added to Driver has to be added here too, or a missing export would surface only as a
   call through NULL. */
static int HasAllEntries(const struct Driver *driver) {
    return driver->init && driver->errorCode && driver->camGetName && driver->camOpen &&
           driver->camClose && driver->getParam && driver->setupSeq && driver->startSeq &&
           driver->checkStatus && driver->finishSeq;
}

/* The ramp scene: image row r, image column c hold (r + 2c) mod 4096; a binned pixel is the
   sum over its rows and columns, clipped at the converter's largest value. */
static uint16_t ExpectedPixel(const ExposureRegion *region, unsigned binnedRow,
                              unsigned binnedColumn) {
    unsigned long sum = 0;
    for (unsigned r = 0; r < region->ParallelBin; ++r) {
        for (unsigned c = 0; c < region->SerialBin; ++c) {
            /* Binned indices are turned back into positions on the whole image, because the ramp
               is defined there and not relative to the region. */
            const unsigned row = region->ParallelStart + binnedRow * region->ParallelBin + r;
            const unsigned column = region->SerialStart + binnedColumn * region->SerialBin + c;
            /* The wrap applies to each image pixel before summing. With 3 x 2 binning from column
               1990 and row 1, binned column 19 of row 0 covers columns 2047 to 2049: row 1 gives
               4095 + 1 + 3, row 2 gives 0 + 2 + 4, together 4105. Binned column 0 adds up to 23901
               and is clipped to 16383. */
            sum += (row + 2u * column) % 4096u;
        }
    }
    const unsigned long largest = (1ul << WINE_TEST_ADC_BITS) - 1;
    return (uint16_t)(sum < largest ? sum : largest);
}

/* The guard bytes lie directly behind the image data, and a changed one reveals a write past the
   sequence. The time limit is one minute for a whole sequence, not for a frame. */
enum { GuardBytes = 64, GuardFill = 0xA5, SequenceTimeoutMs = 60000 };

/* One sequence of `frames` frames of `region`: set up, started, polled to completion with a
   bounded wait, and every pixel of every frame compared with the ramp. */
static void RunRampSequence(const struct Driver *driver, const char *name,
                            const ExposureRegion *region, uint16_t frames) {
    /* Both ends of a region are inclusive, hence the + 1. The division drops columns or rows that
       do not fill a binned pixel: rows 1 to 23 binned by 2 give 23 / 2 = 11. */
    const unsigned columns = (region->SerialEnd - region->SerialStart + 1u) / region->SerialBin;
    const unsigned rows = (region->ParallelEnd - region->ParallelStart + 1u) / region->ParallelBin;
    /* Two bytes per pixel: 64 x 24 gives 3072 bytes a frame and 6144 for two frames. */
    const uint32_t frameBytes = columns * rows * 2u;
    uint32_t totalBytes = 0;
    if (!driver->setupSeq(KEVRA_CAMERA_HANDLE, frames, 1, region, ExposureTimed, 10, &totalBytes)) {
        Check(0, "%s: pl_exp_setup_seq failed with %d", name, driver->errorCode());
        return;
    }
    Check(totalBytes == frameBytes * frames, "%s: %u bytes for %u frames of %u x %u (got %u)", name,
          (unsigned)(frameBytes * frames), frames, columns, rows, (unsigned)totalBytes);
    /* The buffer is sized by the driver's total but read by the sizes computed here, so the test
       cannot go on when they differ. */
    if (totalBytes != frameBytes * frames) {
        return;
    }

    unsigned char *buffer = malloc(totalBytes + GuardBytes);
    if (buffer == NULL) {
        Check(0, "%s: no memory for %u bytes", name, (unsigned)totalBytes);
        return;
    }
    /* With the buffer zeroed, a pixel the driver never wrote counts as wrong wherever the ramp is
       not zero. */
    memset(buffer, 0, totalBytes);
    memset(buffer + totalBytes, GuardFill, GuardBytes);
    if (!driver->startSeq(KEVRA_CAMERA_HANDLE, buffer)) {
        Check(0, "%s: pl_exp_start_seq failed with %d", name, driver->errorCode());
        free(buffer);
        return;
    }

    /* Starting as in progress lets the loop make its first poll. */
    int16_t status = StatusInProgress;
    uint32_t bytesSoFar = 0;
    const DWORD start = GetTickCount();
    int polled = 1;
    /* The unsigned difference stays right when the tick count wraps to zero: from 0xFFFFFFF0 to
       0x10 it is 32 ms. Any status other than in progress ends the loop, not only completion. */
    while (status == StatusInProgress && GetTickCount() - start < SequenceTimeoutMs) {
        polled = driver->checkStatus(KEVRA_CAMERA_HANDLE, &status, &bytesSoFar);
        if (!polled) {
            break;
        }
        if (status == StatusInProgress) {
            Sleep(1);
        }
    }
    /* A time-out appears here as a successful poll with the status still in progress; a failed
       poll shows polled 0. */
    Check(polled && status == StatusComplete,
          "%s: sequence complete (polled %d, status %d, error %d, %lu ms)", name, polled, status,
          driver->errorCode(), (unsigned long)(GetTickCount() - start));

    if (polled && status == StatusComplete) {
        unsigned long wrong = 0;
        for (unsigned frame = 0; frame < frames; ++frame) {
            /* Frames follow each other without padding, rows within a frame likewise, so frame
               index 1 of the 64 x 24 sequence starts at byte 3072. */
            const uint16_t *pixels = (const uint16_t *)(buffer + (size_t)frame * frameBytes);
            for (unsigned row = 0; row < rows; ++row) {
                for (unsigned column = 0; column < columns; ++column) {
                    const uint16_t expected = ExpectedPixel(region, row, column);
                    const uint16_t got = pixels[(size_t)row * columns + column];
                    /* Every mismatch is counted but only the first five are printed. The increment
                       runs only for a mismatch because && stops before it otherwise. Frames are
                       printed from 1, rows and columns from 0. */
                    if (got != expected && wrong++ < 5) {
                        printf("  frame %u row %u column %u: %u, expected %u\n", frame + 1, row,
                               column, got, expected);
                    }
                }
            }
        }
        Check(wrong == 0, "%s: every pixel of %u frames is the ramp (%lu wrong)", name, frames,
              wrong);
    }
    /* Checked even when the sequence failed or timed out, since a stray write is an error in those
       cases too. */
    int guardIntact = 1;
    for (unsigned i = 0; i < GuardBytes; ++i) {
        guardIntact &= buffer[totalBytes + i] == GuardFill;
    }
    Check(guardIntact, "%s: nothing written past the %u bytes of the sequence", name,
          (unsigned)totalBytes);
    /* The driver was handed the buffer at the start, so the sequence is finished before the memory
       is freed. */
    driver->finishSeq(KEVRA_CAMERA_HANDLE, NULL, 0);
    free(buffer);
}

static void TestSimulatedCamera(void) {
    HMODULE library = LoadLibraryA("KevraBrantisSim.dll");
    /* GetLastError has a meaning only after a failed load, so a success reports 0. */
    Check(library != NULL, "LoadLibrary(\"KevraBrantisSim.dll\") (error %lu)",
          (unsigned long)(library ? 0 : GetLastError()));
    if (library == NULL) {
        return;
    }
    CheckExports(library, "KevraBrantisSim.dll");
    const struct Driver driver = ResolveDriver(library);
    if (!HasAllEntries(&driver)) {
        Check(0, "KevraBrantisSim.dll: entry points missing");
        return;
    }

    Check(driver.init() == KV_TRUE && driver.errorCode() == 0,
          "pl_kevra_init on the simulated camera (error %d)", driver.errorCode());
    char name[32] = "";
    const kv_bool named = driver.camGetName(0, name);
    Check(named && strcmp(name, KEVRA_CAMERA_NAME) == 0, "pl_cam_get_name(0) gives \"%s\"", name);
    /* Starts at -1, the value a refused open leaves in the hardware test, so that a successful
       open has to write the handle itself. */
    int16_t handle = -1;
    const kv_bool opened = driver.camOpen(name, &handle, 0);
    Check(opened && handle == KEVRA_CAMERA_HANDLE, "pl_cam_open(\"%s\") gives handle %d", name,
          handle);

    /* The configuration arrived through Wine's registry. */
    uint16_t serialSize = 0, parallelSize = 0;
    char ccdName[KEVRA_CCD_NAME_SIZE] = "";
    /* The results of these reads are not tested one by one: a failed read that leaves a size at
       zero fails the comparison below. */
    driver.getParam(KEVRA_CAMERA_HANDLE, SerialSizeParam, AttrCurrent, &serialSize);
    driver.getParam(KEVRA_CAMERA_HANDLE, ParallelSizeParam, AttrCurrent, &parallelSize);
    driver.getParam(KEVRA_CAMERA_HANDLE, CcdNameParam, AttrCurrent, ccdName);
    Check(serialSize == WINE_TEST_SERIAL_SIZE && parallelSize == WINE_TEST_PARALLEL_SIZE &&
              strcmp(ccdName, WINE_TEST_CCD_NAME) == 0,
          "the registry's CCD: \"%s\", %u x %u", ccdName, serialSize, parallelSize);

    /* Unbinned, two frames: the ramp as it stands. */
    const ExposureRegion plain = {0, 63, 1, 0, WINE_TEST_PARALLEL_SIZE - 1, 1};
    /* The highest value here is 23 + 2 * 63 = 149, so neither the wrap nor the clipping plays a
       part. The second frame shows that frames land at the right offset. */
    RunRampSequence(&driver, "unbinned 64 x 24, 2 frames", &plain, 2);
    /* 3 x 2 binned across the wrap at column 2048; sums beyond 14 bits clip at 16383. The
       region's last column and row do not fill a binned pixel and are left out. */
    const ExposureRegion binned = {1990, WINE_TEST_SERIAL_SIZE - 1,   3,
                                   1,    WINE_TEST_PARALLEL_SIZE - 1, 2};
    /* Starting at row 1 and column 1990 also shows whether the driver honours the region's
       offsets, which the first sequence leaves at zero. */
    RunRampSequence(&driver, "binned 3 x 2 across the wrap", &binned, 1);

    Check(driver.camClose(KEVRA_CAMERA_HANDLE), "pl_cam_close");
}

/* Here the refusal is the pass: the test succeeds only on a system where the driver cannot reach
   the ports. */
static void TestHardwareBuild(void) {
    HMODULE library = LoadLibraryA("KevraBrantis.dll");
    Check(library != NULL, "LoadLibrary(\"KevraBrantis.dll\") (error %lu)",
          (unsigned long)(library ? 0 : GetLastError()));
    if (library == NULL) {
        return;
    }
    CheckExports(library, "KevraBrantis.dll");
    const struct Driver driver = ResolveDriver(library);
    if (!HasAllEntries(&driver)) {
        Check(0, "KevraBrantis.dll: entry points missing");
        return;
    }
    /* The NT family keeps user code from the ports: the driver is refused the card's ports
       and says so at once, and no camera opens without them. */
    const DWORD start = GetTickCount();
    /* The result and the error code are taken in separate statements, because C does not fix the
       order in which the arguments of one call are evaluated. */
    const kv_bool initialised = driver.init();
    const int16_t error = driver.errorCode();
    Check(initialised == KV_FALSE && error == ddi_cant_open_driver,
          "pl_kevra_init without port access fails with %d (got %d, result %ld, %lu ms)",
          ddi_cant_open_driver, error, (long)initialised, (unsigned long)(GetTickCount() - start));
    /* Starts at 0, so the -1 expected below can only have been written by pl_cam_open. */
    int16_t handle = 0;
    const kv_bool opened = driver.camOpen(KEVRA_CAMERA_NAME, &handle, 0);
    Check(!opened && handle == -1 && driver.errorCode() == c0_kevra_not_inited,
          "pl_cam_open after the failed initialisation fails with %d (got %d, handle %d)",
          c0_kevra_not_inited, driver.errorCode(), handle);
}

/* What the simulated camera reads of the registry after the configuration program's OK: the
   active CCD and its size. */
static void TestConfiguredCCD(const char *expectedName, unsigned columns, unsigned rows) {
    HMODULE library = LoadLibraryA("KevraBrantisSim.dll");
    Check(library != NULL, "LoadLibrary(\"KevraBrantisSim.dll\")");
    if (library == NULL) {
        return;
    }
    /* This test skips the export table and the sequences, which the sim test covers, and looks
       only at the configuration. */
    const struct Driver driver = ResolveDriver(library);
    if (!HasAllEntries(&driver)) {
        Check(0, "KevraBrantisSim.dll: entry points missing");
        return;
    }
    Check(driver.init() == KV_TRUE, "pl_kevra_init on the simulated camera (error %d)",
          driver.errorCode());
    int16_t handle = -1;
    Check(driver.camOpen(KEVRA_CAMERA_NAME, &handle, 0) && handle == KEVRA_CAMERA_HANDLE,
          "pl_cam_open (error %d)", driver.errorCode());
    uint16_t serialSize = 0, parallelSize = 0;
    char ccdName[KEVRA_CCD_NAME_SIZE] = "";
    driver.getParam(KEVRA_CAMERA_HANDLE, SerialSizeParam, AttrCurrent, &serialSize);
    driver.getParam(KEVRA_CAMERA_HANDLE, ParallelSizeParam, AttrCurrent, &parallelSize);
    driver.getParam(KEVRA_CAMERA_HANDLE, CcdNameParam, AttrCurrent, ccdName);
    /* Name and both sizes must match together. The expected values come from the command line,
       where strtoul turns text without digits into 0. */
    Check(strcmp(ccdName, expectedName) == 0 && serialSize == columns && parallelSize == rows,
          "the saved CCD: \"%s\", %u x %u (expected \"%s\", %u x %u)", ccdName, serialSize,
          parallelSize, expectedName, columns, rows);
    Check(driver.camClose(KEVRA_CAMERA_HANDLE), "pl_cam_close");
}

int main(int argc, char **argv) {
    /* The argument count must match exactly, so a CCD name with spaces has to be quoted into one
       argument. */
    if (argc == 5 && strcmp(argv[1], "configured") == 0) {
        TestConfiguredCCD(argv[2], (unsigned)strtoul(argv[3], NULL, 10),
                          (unsigned)strtoul(argv[4], NULL, 10));
    } else if (argc == 2 && strcmp(argv[1], "sim") == 0) {
        TestSimulatedCamera();
    } else if (argc == 2 && strcmp(argv[1], "hardware") == 0) {
        TestHardwareBuild();
    } else {
        fprintf(stderr, "usage: kevra-wine-test sim | hardware | configured <CCD name> "
                        "<columns> <rows>\n");
        /* No test has run at this point and no failure count is printed; the status 100 stands for
           a wrong command line. */
        return 100;
    }
    printf("%d failed\n", g_failures);
    return g_failures;
}
