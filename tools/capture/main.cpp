// brantis-capture: takes a sequence of frames through the driver library and writes each as
// a FITS file.
#include "CaptureOptions.h"
#include "FileNaming.h"
#include "FitsWriter.h"
#include "KevraLibrary.h"
#include "ParameterList.h"
#include "PngPreview.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace capture {
namespace {

// Shared by the signal handler, the watcher thread and the frame loop. It is set once and not
// cleared again, so whoever looks later still sees the interruption.
std::atomic<bool> g_interrupted{false};

// Only stores the flag: a signal handler may neither print nor call into the driver, so the
// watcher thread and the frame loop do the rest.
extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

void InstallInterruptHandler() {
    // The braces zero sa_flags, so SA_RESTART is off and a blocking system call is not restarted
    // after the signal.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A failed export, reported with the code, its name and its text.
class CameraError : public std::runtime_error {
public:
    CameraError(const char *call, int16_t code)
        : std::runtime_error(kevra::FailureText(call, code)) {}
};

// Derives from std::exception directly, so main() has to catch it before the general handler;
// otherwise an interruption would end with status 1.
class Interrupted : public std::exception {};

// Ctrl-C reaches a frame being read out: while the main thread is inside the status query
// (which reads a whole frame in one call), this thread aborts the sequence, and the query
// returns between two FIFO blocks. Reload the controller: it ends a running exposure at once,
// and the reset closes the shutter. (Mode 2 would first send a close-shutter list, which the
// busy controller cannot take before the exposure ends.)
class AbortOnInterrupt {
public:
    AbortOnInterrupt(const kevra::Library &driver, int16_t handle)
        : driver_(driver), handle_(handle), watcher_([this] { Watch(); }) {}
    // The order matters: the thread is told to end and joined first, after which aborted_ can no
    // longer change. If the thread saw done_ before it saw the signal, the abort is still made
    // here, and it is not made twice.
    ~AbortOnInterrupt() {
        done_ = true;
        watcher_.join();
        if (g_interrupted && !aborted_)
            driver_.pl_exp_abort(handle_, 1);
    }
    AbortOnInterrupt(const AbortOnInterrupt &) = delete;
    AbortOnInterrupt &operator=(const AbortOnInterrupt &) = delete;

private:
    // Looks at the flag every 5 ms, makes one abort at most and ends. The abort comes from this
    // thread because the main thread may be held inside the status query.
    void Watch() {
        while (!done_) {
            if (g_interrupted) {
                driver_.pl_exp_abort(handle_, 1);
                aborted_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const kevra::Library &driver_;
    int16_t handle_;
    std::atomic<bool> done_{false};
    std::atomic<bool> aborted_{false};
    // Declared last because members are built in this order and the thread starts at once: the
    // handle and both flags must exist before Watch() reads them.
    std::thread watcher_;
};

// Refers to the library without owning it, so it must not outlive the driver object. The handle
// stays -1 until pl_cam_open fills it in.
struct Camera {
    const kevra::Library &driver;
    int16_t handle = -1;

    // The error code is fetched at once on failure, before another driver call can come between.
    void Check(kv_bool ok, const char *call) const {
        if (!ok)
            throw CameraError(call, driver.pl_error_code());
    }
    // The driver writes through an untyped pointer, so T must have the width of the parameter
    // named by `id`; the compiler cannot check this.
    template <typename T> T Get(uint32_t id) const {
        T value{};
        Check(driver.pl_get_param(handle, id, AttrCurrent, &value), "pl_get_param");
        return value;
    }
    void SetEnum(uint32_t id, int32_t value) const {
        Check(driver.pl_set_param(handle, id, &value), "pl_set_param");
    }
};

std::string UtcText(std::chrono::system_clock::time_point when, bool milliseconds) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    if (!milliseconds)
        return text;
    // The part below a second, padded to three digits: 1700000005042 ms since the epoch leaves 42,
    // written as ".042".
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms));
    return std::string(text) + fraction;
}

const char *ImageType(FrameType type) {
    switch (type) {
    case FrameType::Dark:
        return "Dark Frame";
    case FrameType::Bias:
        return "Bias Frame";
    default:
        return "Light Frame";
    }
}

// Draws one status line that overwrites itself. It goes to standard error, apart from the file
// names on standard output, and only when standard error is a terminal, so logs get no carriage
// returns.
class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)) {}
    void Show(const std::string &line) {
        if (!enabled_)
            return;
        // The carriage return goes back to the line's start, and padding to 72 columns covers what
        // a longer earlier text left behind.
        std::fprintf(stderr, "\r%-72s", line.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    void Clear() {
        if (shown_)
            std::fprintf(stderr, "\r%72s\r", "");
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
};

// A temporary file in the output folder that is removed unless it has been published.
class TemporaryPath {
public:
    // The process number and a running counter keep names apart between processes and within one,
    // as in ".brantis-capture-4711-1.fits.part". A leftover of an earlier process with the same
    // number is removed first.
    TemporaryPath(const std::string &folder, const char *extension) {
        static unsigned counter = 0;
        path_ = folder + "/.brantis-capture-" + std::to_string(::getpid()) + "-" +
                std::to_string(++counter) + extension + ".part";
        std::filesystem::remove(path_);
    }
    // The overload with an error code does not throw, as a destructor requires. A path that no
    // longer exists is not an error.
    ~TemporaryPath() { std::filesystem::remove(path_, ignored_); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::error_code ignored_;
};

// Opens the first camera, applies the options, sets up one region and then exposes, waits, writes
// and publishes frame by frame. Failures leave as exceptions, which main() turns into exit codes.
int Run(const CaptureOptions &options) {
    const std::string driverPath = options.driverPath.empty()
                                       ? kevra::DefaultLibraryPath(kevra::Variant::Simulator)
                                       : options.driverPath;
    kevra::Library driver(driverPath);
    Camera camera{driver};
    camera.Check(driver.pl_kevra_init(), "pl_kevra_init");
    char name[32] = {};
    camera.Check(driver.pl_cam_get_name(0, name), "pl_cam_get_name");
    camera.Check(driver.pl_cam_open(name, &camera.handle, 0), "pl_cam_open");

    if (options.listParams) {
        PrintParameters(driver, camera.handle, stdout);
        return 0;
    }

    const uint16_t columns = camera.Get<uint16_t>(SerialSizeParam);
    const uint16_t rows = camera.Get<uint16_t>(ParallelSizeParam);
    char ccdName[KEVRA_CCD_NAME_SIZE] = {};
    camera.Check(driver.pl_get_param(camera.handle, CcdNameParam, AttrCurrent, ccdName),
                 "pl_get_param");
    const int adcBits = camera.Get<int16_t>(AdcBitsParam);
    const int pixelTimeNs = camera.Get<uint16_t>(PixelTimeParam);

    if (options.clearMode)
        camera.SetEnum(ClearModeParam, *options.clearMode);
    // Dark and bias frames force mode 0, whatever shutter mode the options name; that choice
    // counts for light frames only.
    if (options.type != FrameType::Light)
        camera.SetEnum(ShutterModeParam, 0);
    else if (options.shutterMode)
        camera.SetEnum(ShutterModeParam, *options.shutterMode);

    // Both ends are inclusive, so 1000 columns give 0 to 999. A size of 0 gives 0 to 0, since 0 -
    // 1 would wrap to 65535 in 16 bits.
    const Region region =
        options.region.value_or(Region{0, static_cast<uint16_t>(columns ? columns - 1 : 0), 0,
                                       static_cast<uint16_t>(rows ? rows - 1 : 0)});
    const ExposureRegion exposureRegion{region.serialStart, region.serialEnd,
                                        options.serialBin,  region.parallelStart,
                                        region.parallelEnd, options.parallelBin};
    uint32_t frameBytes = 0;
    camera.Check(driver.pl_exp_setup_seq(camera.handle, 1, 1, &exposureRegion,
                                         options.gated ? ExposureGated : ExposureTimed,
                                         options.exposureMs, &frameBytes),
                 "pl_exp_setup_seq");
    // Division drops an incomplete last bin: columns 0 to 99 binned by 3 give 33, and one column
    // is left over.
    const uint32_t binnedColumns =
        (uint32_t(region.serialEnd) - region.serialStart + 1) / options.serialBin;
    const uint32_t binnedRows =
        (uint32_t(region.parallelEnd) - region.parallelStart + 1) / options.parallelBin;
    // The writers take the frame by these dimensions, so the driver's byte count must match them
    // at two bytes a pixel before the buffer is made.
    if (binnedColumns == 0 || binnedRows == 0 || frameBytes != binnedColumns * binnedRows * 2) {
        throw std::runtime_error("the region holds no whole binned pixel");
    }
    // The driver fills this buffer between the start of a sequence and its completion. It is
    // reused for each frame, so a frame must be written out before the next start.
    std::vector<uint16_t> frame(frameBytes / 2);

    std::filesystem::create_directories(options.outputDir);
    Progress progress(!options.quiet);
    // Declared after the buffer and therefore destroyed before it: on an interruption the abort is
    // made while the buffer still exists.
    const AbortOnInterrupt abortOnInterrupt(driver, camera.handle);
    uint32_t written = 0;
    for (uint32_t n = 1; n <= options.frames; ++n) {
        if (g_interrupted)
            throw Interrupted();
        // The wall clock dates the file and its header; the steady clock measures the waiting, so
        // a clock adjustment cannot shorten or stretch the time limit.
        const auto startWall = std::chrono::system_clock::now();
        const auto start = std::chrono::steady_clock::now();
        if (!driver.pl_exp_start_seq(camera.handle, frame.data())) {
            const int16_t code = driver.pl_error_code();
            std::string message = CameraError("pl_exp_start_seq", code).what();
            if (code == c0_cam_never_opened) {
                // The driver reports a CCD of size 0, which means no configuration is stored.
                message += "\n(no CCD is configured: run BrantisConfiguration and press OK, or "
                           "brantis-config-defaults)";
            }
            throw std::runtime_error(message);
        }
        // Counted from the start of the exposure: 2000 ms of exposure with a wait limit of 30000
        // ms gives up after 32 s.
        const auto limit = start + std::chrono::milliseconds(options.exposureMs) +
                           std::chrono::milliseconds(options.waitLimitMs);
        int16_t status = StatusInProgress;
        while (status != StatusComplete) {
            if (g_interrupted) {
                progress.Clear();
                throw Interrupted(); // the sequence is aborted on the way out
            }
            const auto now = std::chrono::steady_clock::now();
            if (now > limit) {
                progress.Clear();
                driver.pl_exp_abort(camera.handle, 1);
                throw std::runtime_error("no frame arrived within " +
                                         std::to_string(options.waitLimitMs / 1000) +
                                         " s after the exposure; check the camera");
            }
            const double elapsed = std::chrono::duration<double>(now - start).count();
            char line[96];
            // Judged by the clock alone, not by the driver: once the exposure time has passed, the
            // line speaks of the readout.
            if (elapsed * 1000.0 < options.exposureMs) {
                std::snprintf(line, sizeof line, "frame %u of %u: exposing %.1f of %.1f s", n,
                              options.frames, elapsed, options.exposureMs / 1000.0);
            } else {
                std::snprintf(line, sizeof line, "frame %u of %u: reading out", n, options.frames);
            }
            progress.Show(line);
            uint32_t ignored = 0;
            const kv_bool polled = driver.pl_exp_check_status(camera.handle, &status, &ignored);
            // Looked at before the query's result: after an abort the query may fail or return
            // early, and that must count as an interruption, not as a camera error or a frame.
            if (g_interrupted) {
                progress.Clear();
                throw Interrupted(); // the readout was cut short: whatever it holds is no frame
            }
            camera.Check(polled, "pl_exp_check_status");
            if (status != StatusComplete)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        progress.Clear();

        const NameFields fields{options.object,
                                FrameTypeName(options.type),
                                options.exposureMs,
                                options.serialBin,
                                options.parallelBin,
                                std::chrono::system_clock::to_time_t(startWall),
                                n};
        const std::string base = ExpandNameTemplate(options.nameTemplate, fields);
        const FrameHeader header{UtcText(startWall, true),
                                 options.exposureMs / 1000.0,
                                 options.serialBin,
                                 options.parallelBin,
                                 region.serialStart,
                                 region.parallelStart,
                                 ImageType(options.type),
                                 options.object,
                                 ccdName,
                                 adcBits,
                                 pixelTimeNs,
                                 n,
                                 options.frames,
                                 options.gated};
        // Written under a temporary name first, so the final name appears only after WriteFits has
        // returned; if it throws, the destructor removes the partial file.
        TemporaryPath fitsTemp(options.outputDir, ".fits");
        WriteFits(fitsTemp.path(), frame.data(), binnedColumns, binnedRows, header);
        const std::string fitsPath =
            PublishWithoutOverwrite(fitsTemp.path(), options.outputDir, base, ".fits");
        std::printf("%s\n", fitsPath.c_str());
        if (options.preview) {
            TemporaryPath pngTemp(options.outputDir, ".png");
            WritePngPreview(pngTemp.path(), frame.data(), binnedColumns, binnedRows);
            // The preview takes its stem from the published FITS path rather than from the
            // template, so it follows the name the frame really got.
            const std::string stem = std::filesystem::path(fitsPath).stem().string();
            std::printf(
                "%s\n",
                PublishWithoutOverwrite(pngTemp.path(), options.outputDir, stem, ".png").c_str());
        }
        // Through a pipe standard output is buffered in blocks; flushing lets a reading program
        // learn of each frame as it is finished.
        std::fflush(stdout);
        ++written;
    }
    driver.pl_cam_close(camera.handle);
    driver.pl_kevra_uninit();
    if (!options.quiet) {
        std::fprintf(stderr, "%u frame%s written to %s\n", written, written == 1 ? "" : "s",
                     std::filesystem::absolute(options.outputDir).string().c_str());
    }
    return 0;
}

} // namespace
} // namespace capture

int main(int argc, char **argv) {
    using namespace capture;
    CaptureOptions options;
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError &error) {
        std::fprintf(stderr, "brantis-capture: %s\n(brantis-capture --help lists the options)\n",
                     error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    // Installed before the driver is opened, so a signal during the opening only sets the flag,
    // and the first pass of the frame loop acts on it.
    InstallInterruptHandler();
    try {
        return Run(options);
    } catch (const Interrupted &) {
        // By now unwinding has run the AbortOnInterrupt destructor, so the abort has been
        // requested before this is printed.
        std::fprintf(stderr, "brantis-capture: interrupted; the sequence was aborted\n");
        // 128 plus the number of SIGINT (2), the shell's convention; SIGTERM ends with the same
        // status.
        return 130;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "brantis-capture: %s\n", error.what());
        return 1;
    }
}
