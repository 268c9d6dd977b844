// brantis-capture: takes a sequence of frames through the driver library and writes each as
// a FITS file.
#include "CameraMessages.h"
#include "CaptureOptions.h"
#include "Console.h"
#include "Exposure.h"
#include "FileNaming.h"
#include "FitsWriter.h"
#include "Interruption.h"
#include "KevraLibrary.h"
#include "OutputFolder.h"
#include "ParameterList.h"
#include "PngPreview.h"
#include "SequenceGuard.h"
#include "SequenceProgress.h"
#include "Settings.h"
#include "StoredConfiguration.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace capture {
namespace {

// What the run has done so far, for the last message however it ends.
struct RunReport {
    uint32_t frames = 0;  // asked for; 0 in the focusing loop
    uint32_t kept = 0;    // frames written
    std::string folder;   // absolute, once made
    std::string lastFile; // the focusing loop's file
};

// The open camera. However the run ends, a running frame is aborted (which closes the
// shutter) before the camera is closed and the library let go.
class CameraSession {
public:
    CameraSession(const kevra::Library &driver, SequenceGuard &guard)
        : driver_(driver), guard_(guard) {
        Check(driver_.pl_kevra_init(), "pl_kevra_init");
        char name[32] = {};
        try {
            Check(driver_.pl_cam_get_name(0, name), "pl_cam_get_name");
            Check(driver_.pl_cam_open(name, &handle, 0), "pl_cam_open");
        } catch (...) {
            driver_.pl_kevra_uninit();
            throw;
        }
        guard_.Attach(driver_, handle);
    }
    ~CameraSession() {
        guard_.AbortRunningFrame();
        guard_.Detach();
        driver_.pl_cam_close(handle);
        driver_.pl_kevra_uninit();
    }
    CameraSession(const CameraSession &) = delete;
    CameraSession &operator=(const CameraSession &) = delete;

    void Check(kv_bool ok, const char *call) const {
        if (!ok)
            throw CameraError(call, driver_.pl_error_code());
    }
    template <typename T> T Get(uint32_t id) const {
        T value{};
        Check(driver_.pl_get_param(handle, id, AttrCurrent, &value), "pl_get_param");
        return value;
    }
    void SetEnum(uint32_t id, int32_t value) const {
        Check(driver_.pl_set_param(handle, id, &value), "pl_set_param");
    }

    int16_t handle = -1;

private:
    const kevra::Library &driver_;
    SequenceGuard &guard_;
};

std::string UtcText(std::chrono::system_clock::time_point when, bool milliseconds) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    if (!milliseconds)
        return text;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms));
    return std::string(text) + fraction;
}

double ModifiedJulianDate(std::chrono::system_clock::time_point when) {
    const double unixDays =
        std::chrono::duration<double>(when.time_since_epoch()).count() / 86400.0;
    return unixDays + 40587.0; // MJD of 1970-01-01
}

std::string RegionText(const Region &r) {
    return std::to_string(r.serialStart) + ":" + std::to_string(r.serialEnd) + "," +
           std::to_string(r.parallelStart) + ":" + std::to_string(r.parallelEnd);
}

void ListKeywords() {
    for (const HeaderKeyword &k : HeaderKeywords()) {
        std::printf("%-8s  %-7s  %-10s  %s%s\n", k.keyword, ValueKindName(k.kind),
                    k.presence == Presence::Always ? "always" : "when known", k.comment,
                    k.option ? (std::string(" (") + k.option + ")").c_str() : "");
    }
}

int Run(const CaptureOptions &options, Console &console, SequenceGuard &guard,
        SequenceProgress &progress, RunReport &report) {
    Settings settings(Settings::DefaultPath());
    for (const std::string &problem : settings.Problems())
        console.Error("warning: " + problem + "; the line is left as it is");

    const std::string driverPath = options.driverPath.empty()
                                       ? kevra::DefaultLibraryPath(kevra::Variant::Simulator)
                                       : options.driverPath;
    const kevra::Library driver(driverPath);
    guard.ThrowIfStopped();
    const CameraSession camera(driver, guard);
    guard.ThrowIfStopped();

    if (options.listParams) {
        PrintParameters(driver, camera.handle, stdout);
        return 0;
    }

    // The camera as configured.
    const uint16_t columns = camera.Get<uint16_t>(SerialSizeParam);
    const uint16_t rows = camera.Get<uint16_t>(ParallelSizeParam);
    char ccdName[KEVRA_CCD_NAME_SIZE] = {};
    camera.Check(driver.pl_get_param(camera.handle, CcdNameParam, AttrCurrent, ccdName),
                 "pl_get_param");
    if (columns == 0 || rows == 0)
        throw std::runtime_error(NoConfigurationMessage(ccdName));
    const uint16_t serialPixels = static_cast<uint16_t>(
        columns + camera.Get<uint16_t>(PreScanParam) + camera.Get<uint16_t>(PostScanParam));
    const int adcBits = camera.Get<int16_t>(AdcBitsParam);
    const uint16_t pixelTimeNs = camera.Get<uint16_t>(PixelTimeParam);

    // The region, checked against the chip before anything starts.
    const Region region = options.region.value_or(
        Region{0, static_cast<uint16_t>(columns - 1), 0, static_cast<uint16_t>(rows - 1)});
    if (region.serialEnd >= columns || region.parallelEnd >= rows) {
        throw UsageError("--region " + RegionText(region) + " lies outside the CCD: the " +
                         ccdName + " has " + std::to_string(columns) + " columns (0 to " +
                         std::to_string(columns - 1) + ") and " + std::to_string(rows) +
                         " rows (0 to " + std::to_string(rows - 1) + ")");
    }
    const uint32_t width = uint32_t(region.serialEnd) - region.serialStart + 1;
    const uint32_t height = uint32_t(region.parallelEnd) - region.parallelStart + 1;
    if (width < options.serialBin || height < options.parallelBin) {
        throw UsageError("--bin " + std::to_string(options.serialBin) + "x" +
                         std::to_string(options.parallelBin) + " is larger than the region (" +
                         std::to_string(width) + " x " + std::to_string(height) + " pixels)");
    }
    const uint32_t binnedColumns = width / options.serialBin;
    const uint32_t binnedRows = height / options.parallelBin;

    // The pixel size, given now or remembered for this CCD.
    if (options.pixelSize) {
        settings.SetPixelSize(ccdName, *options.pixelSize);
        try {
            settings.Save();
            console.Note(*options.pixelSize
                             ? "The pixel size " + PixelSizeText(**options.pixelSize) +
                                   " um of the " + ccdName + " is kept in " + settings.Path()
                             : "The pixel size of the " + std::string(ccdName) + " is forgotten (" +
                                   settings.Path() + ")");
        } catch (const std::exception &error) {
            console.Error(std::string("warning: ") + error.what());
        }
    }
    const std::optional<PixelSize> pixelSize = settings.PixelSizeOf(ccdName);

    // The shutter: dark and bias frames keep it closed; so does shutter mode 0.
    if (options.clearMode)
        camera.SetEnum(ClearModeParam, *options.clearMode);
    const bool closedType = options.type == FrameType::Dark || options.type == FrameType::Bias;
    if (closedType)
        camera.SetEnum(ShutterModeParam, 0);
    else if (options.shutterMode)
        camera.SetEnum(ShutterModeParam, *options.shutterMode);
    const bool shutterClosed = !options.gated && camera.Get<int32_t>(ShutterModeParam) == 0;
    FrameType type = options.type;
    if (shutterClosed && !closedType) {
        type = options.exposureMs == 0 ? FrameType::Bias : FrameType::Dark;
        console.Note(std::string("The shutter stays closed (shutter mode 0): the frames are ") +
                     FrameTypeName(type) + " frames and marked so.");
    }

    ExposureRegion exposureRegion{region.serialStart,   region.serialEnd,   options.serialBin,
                                  region.parallelStart, region.parallelEnd, options.parallelBin};
    uint32_t frameBytes = 0;
    camera.Check(driver.pl_exp_setup_seq(camera.handle, 1, 1, &exposureRegion,
                                         options.gated ? ExposureGated : ExposureTimed,
                                         options.exposureMs, &frameBytes),
                 "pl_exp_setup_seq");
    if (frameBytes != binnedColumns * binnedRows * 2)
        throw std::runtime_error("the driver sized the frame at " + std::to_string(frameBytes) +
                                 " bytes, not the region's " +
                                 std::to_string(binnedColumns * binnedRows * 2));
    std::vector<uint16_t> frame(frameBytes / 2);
    guard.ThrowIfStopped();

    // What every frame's header says.
    const ObservingInfo &o = options.observing;
    FrameHeader header;
    header.exposureSeconds = options.exposureMs / 1000.0;
    header.imageType = ImageTypeName(type);
    header.object = o.object;
    header.objectRa = o.objectRa;
    header.objectDec = o.objectDec;
    header.telescope = o.telescope;
    header.observer = o.observer;
    header.filter = o.filter;
    header.focalLengthMm = o.focalLengthMm;
    header.apertureMm = o.apertureMm;
    header.ccdName = ccdName;
    if (pixelSize) {
        header.pixelWidthUm = pixelSize->widthUm;
        header.pixelHeightUm = pixelSize->heightUm;
    }
    header.serialBin = options.serialBin;
    header.parallelBin = options.parallelBin;
    header.serialOrigin = region.serialStart;
    header.parallelOrigin = region.parallelStart;
    header.adcBits = adcBits;
    header.pixelTimeNs = pixelTimeNs;
    header.gated = options.gated;
    if (!options.loop)
        header.frameCount = options.frames;
    header.extraCards = o.extraCards;
    header.dateObs = header.dateEnd = header.dateWritten = UtcText({}, true);

    // The folder: made, written to, and with room for the whole sequence, before the first
    // exposure.
    const OutputFolder folder(options.outputDir);
    report.folder = folder.AbsolutePath();
    const uint64_t frameFileBytes =
        FitsFileSize(binnedColumns, binnedRows, header) +
        (options.preview ? PngPreviewSize(binnedColumns, binnedRows) : 0);
    if (options.loop) {
        folder.CheckRoom(2 * frameFileBytes, "the focusing frames"); // the old and the new
    } else {
        folder.CheckRoom(uint64_t{options.frames} * frameFileBytes,
                         options.frames == 1 ? "the frame"
                                             : "the " + std::to_string(options.frames) + " frames");
    }
    NameFields fields{o.object,
                      FrameTypeName(type),
                      options.exposureMs,
                      options.serialBin,
                      options.parallelBin,
                      o.filter,
                      std::time(nullptr),
                      1};
    const uint32_t firstSequence = NextSequenceNumber(folder.Names(), options.nameTemplate, fields);
    {
        NameFields longest = fields;
        longest.sequence = firstSequence + options.frames;
        const std::string name = ExpandNameTemplate(options.nameTemplate, longest) + "-99.fits";
        const long nameMax = ::pathconf(folder.Path().c_str(), _PC_NAME_MAX);
        if (nameMax > 0 && name.size() > static_cast<size_t>(nameMax))
            throw UsageError("--name: the file names would be " + std::to_string(name.size()) +
                             " characters long; the folder takes at most " +
                             std::to_string(nameMax));
    }

    FrameTimingInputs timing;
    timing.ccdRows = rows;
    timing.serialPixels = serialPixels;
    timing.binnedColumns = binnedColumns;
    timing.binnedRows = binnedRows;
    timing.serialBin = options.serialBin;
    timing.pixelTimeNs = pixelTimeNs;
    timing.rowShiftUs = RowShiftMicroseconds(ccdName).value_or(1);
    timing.clearCount = camera.Get<uint16_t>(ClearCountParam);
    timing.exposureMs = options.exposureMs;
    timing.beforeExposureMs = camera.Get<uint16_t>(PreflashDelayParam) +
                              (shutterClosed ? 0u : camera.Get<uint16_t>(ShutterOpenDelayParam));
    timing.afterExposureMs = (shutterClosed ? 0u : camera.Get<uint16_t>(ShutterCloseDelayParam)) +
                             (options.exposureMs > camera.Get<uint32_t>(PreampOffDelayParam)
                                  ? camera.Get<uint16_t>(PreampOnDelayParam)
                                  : 0u);
    progress.Configure(options.loop ? 0 : options.frames, ExpectedFrameTiming(timing));
    const auto waitLimit = std::chrono::milliseconds(options.exposureMs) +
                           std::chrono::milliseconds(options.waitLimitMs);

    for (uint32_t n = 1; options.loop || n <= options.frames; ++n) {
        const auto startedWall = std::chrono::system_clock::now();
        const auto started = std::chrono::steady_clock::now();
        if (!guard.Start([&] { return driver.pl_exp_start_seq(camera.handle, frame.data()); }))
            throw CameraError("pl_exp_start_seq", driver.pl_error_code());
        progress.FrameStarted(n);
        if (!console.ShowsProgressLine())
            console.Note(progress.StartLine(n));

        // The status query reads the whole frame in one call once its data comes; a signal
        // meanwhile aborts it from the signal thread, and the query returns at once.
        for (;;) {
            int16_t status = StatusInProgress;
            uint32_t ignored = 0;
            const kv_bool ok = driver.pl_exp_check_status(camera.handle, &status, &ignored);
            if (ok && status == StatusComplete)
                break; // a whole frame, kept even when a stop has just been asked for
            if (guard.StopRequested()) {
                progress.FrameEnded();
                throw Interrupted(); // the frame in progress is no frame
            }
            if (!ok) {
                const int16_t code = driver.pl_error_code();
                progress.FrameEnded();
                throw CameraError("pl_exp_check_status", code);
            }
            if (std::chrono::steady_clock::now() - started > waitLimit) {
                progress.FrameEnded();
                throw std::runtime_error("no frame arrived within " +
                                         std::to_string(options.waitLimitMs / 1000) +
                                         " s after the exposure; check the camera");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        guard.FrameEnded();
        progress.FrameEnded();
        console.ClearProgress();

        fields.utc = std::chrono::system_clock::to_time_t(startedWall);
        fields.sequence = firstSequence + n - 1;
        header.dateObs = UtcText(startedWall, true);
        header.dateEnd = UtcText(startedWall + std::chrono::milliseconds(options.exposureMs), true);
        header.mjdObs = ModifiedJulianDate(startedWall);
        header.dateWritten = UtcText(std::chrono::system_clock::now(), false);
        header.frameNumber = n;
        const std::vector<uint8_t> fits =
            FitsFileBytes(frame.data(), binnedColumns, binnedRows, header);
        const std::string base = ExpandNameTemplate(options.nameTemplate, fields);
        if (options.loop) {
            report.lastFile = folder.Replace(base + ".fits", fits);
            if (options.preview)
                folder.Replace(base + ".png",
                               PngPreviewBytes(frame.data(), binnedColumns, binnedRows));
            ++report.kept;
            if (n == 1) {
                console.File(report.lastFile);
                if (options.preview)
                    console.File(folder.Path() + "/" + base + ".png");
            }
            continue;
        }
        const std::string fitsPath = folder.WriteNew(base, ".fits", fits);
        ++report.kept;
        console.File(fitsPath);
        if (options.preview) {
            const std::string stem = fitsPath.substr(folder.Path().size() + 1,
                                                     fitsPath.size() - folder.Path().size() - 6);
            console.File(folder.WriteNew(stem, ".png",
                                         PngPreviewBytes(frame.data(), binnedColumns, binnedRows)));
        }
    }
    console.Note(std::to_string(report.kept) + (report.kept == 1 ? " frame" : " frames") +
                 " written to " + report.folder);
    return 0;
}

// "2 of 5 frames were kept in /home/observer/frames"
std::string KeptText(const RunReport &report) {
    if (report.folder.empty())
        return "no frame was taken";
    if (report.frames == 0) {
        return report.kept == 0 ? "no focusing frame was kept"
                                : "the last focusing frame is " + report.lastFile;
    }
    if (report.frames == 1)
        return report.kept == 1 ? "the frame was kept in " + report.folder : "no frame was kept";
    return std::to_string(report.kept) + " of " + std::to_string(report.frames) +
           " frames were kept in " + report.folder;
}

std::string InterruptedText(const SequenceGuard &guard, const RunReport &report) {
    std::string text = std::string("interrupted (") + SignalName(guard.StopSignal()) + "): ";
    if (const std::optional<AbortOutcome> abort = guard.LastAbort()) {
        if (abort->ok) {
            text += "the frame in progress was aborted and not kept, the shutter is closed; ";
        } else {
            text += "the camera did not confirm the abort (" +
                    std::string(CameraError("pl_exp_abort", abort->code).what()) +
                    "); check that its shutter is closed; ";
        }
    }
    return text + KeptText(report);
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
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.listKeywords) {
        ListKeywords();
        return 0;
    }

    Console console(options.quiet);
    SequenceGuard guard;
    SequenceProgress progress;
    RunReport report;
    report.frames = options.loop ? 0 : options.frames;
    // From here on a signal stops the run, whatever it is doing.
    const Interruption interruption(guard, console, [&] {
        if (const std::optional<std::string> line = progress.Line())
            console.Progress(*line);
    });
    try {
        return Run(options, console, guard, progress, report);
    } catch (const Interrupted &) {
        console.ClearProgress();
        if (options.loop) {
            console.Note("Focusing ended after " + std::to_string(report.kept) + " frame" +
                         (report.kept == 1 ? "" : "s") + "; " + KeptText(report));
            return 0;
        }
        console.Error(InterruptedText(guard, report));
        return 128 + guard.StopSignal();
    } catch (const UsageError &error) {
        console.ClearProgress();
        console.Error(std::string(error.what()) + "\n(brantis-capture --help lists the options)");
        return 2;
    } catch (const std::exception &error) {
        console.ClearProgress();
        std::string text = error.what();
        if (!report.folder.empty())
            text += "\n" + KeptText(report);
        console.Error(text);
        return 1;
    }
}
