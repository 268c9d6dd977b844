// The INDI CCD driver of the Brantis camera: properties, connection, exposures and frames.
#include "BrantisCcd.h"

#include "KevraParameterText.h"
#include "StandardErrorCapture.h"

#include <indilogger.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace brantis_indi {

namespace {
constexpr const char *CameraInfoTab = "Camera Info";
// FillModeSwitches builds the names with this prefix and ApplyMode reads the value back from
// behind it, so "MODE_2" stands for 2. Saved configurations hold these names too.
constexpr const char *ModePrefix = "MODE_"; // switch names: MODE_<value of the enumeration>

// While an exposure runs: how often the event loop looks at the worker (milliseconds).
constexpr uint32_t ExposurePollMs = 50;
// An exposure is aborted by reloading the controller: that ends a running exposure at once,
// and the reset closes the shutter (the close-shutter list of mode 2 would wait for a busy
// controller until the exposure ended).
constexpr int16_t AbortByReload = 1;
// Until the user says otherwise (PIXEL_SIZE): the pixel pitch of the KAF 1400, the
// configuration's default CCD (micrometres).
constexpr double DefaultPixelSize = 6.8;
// Used both for the limits shown to clients and for the check in UpdateCCDBin, which keeps the two
// in step.
constexpr int MaxBinning = 16;
constexpr double MaxExposureSeconds = 3600;

// Simulation: exposures in real time, but a readout that waits for a slow host instead of
// overflowing the FIFO, unless the user's environment says otherwise.
void SetSimulatorDefaults() {
    ::setenv("BRANTIS_SIM_FIFO_OVERFLOW", "0", 0);
}

// "200 kHz" from the converter's pixel time.
std::string SpeedText(uint16_t pixelTimeNs) {
    // Guards the division below. 5000 ns give 200 kHz; the division is whole, so 3000 ns give 333
    // kHz.
    if (pixelTimeNs == 0) {
        return "unknown";
    }
    return std::to_string(1000000 / pixelTimeNs) + " kHz";
}
} // namespace

BrantisCcd::BrantisCcd() {
    setVersion(2, 6);
}

BrantisCcd::~BrantisCcd() {
    CloseCamera();
}

// Fills what can be known without a camera. The clear and shutter mode switches are missing here
// because their number and values come from the camera, in FillModeSwitches.
bool BrantisCcd::initProperties() {
    INDI::CCD::initProperties();

    // An empty path is a valid setting: ConnectCamera then picks the default library for the
    // simulator or the hardware.
    IUFillText(&LibraryT[0], "PATH", "Library file", "");
    IUFillTextVector(&LibraryTP, LibraryT, 1, getDeviceName(), "DRIVER_LIBRARY", "Driver library",
                     OPTIONS_TAB, IP_RW, 60, IPS_IDLE);

    // The configuration holds no pixel sizes, and CCD_INFO is read-only for clients.
    IUFillNumber(&PixelSizeN[0], "X", "Pixel width (um)", "%.2f", 0.5, 100, 0.01, DefaultPixelSize);
    IUFillNumber(&PixelSizeN[1], "Y", "Pixel height (um)", "%.2f", 0.5, 100, 0.01,
                 DefaultPixelSize);
    IUFillNumberVector(&PixelSizeNP, PixelSizeN, 2, getDeviceName(), "PIXEL_SIZE", "CCD pixel size",
                       OPTIONS_TAB, IP_RW, 60, IPS_IDLE);

    IUFillText(&ConverterT[0], "SPEED", "Speed", "");
    IUFillText(&ConverterT[1], "RESOLUTION", "Resolution", "");
    IUFillTextVector(&ConverterTP, ConverterT, 2, getDeviceName(), "CONVERTER",
                     "Converter (set in BrantisConfiguration)", CameraInfoTab, IP_RO, 60, IPS_IDLE);

    // The property keeps a pointer to these elements, so the vector must not be resized once it is
    // filled in below. Element i belongs to ParameterNames[i], which ShowParameters relies on.
    ParametersT.assign(std::size(kevra::ParameterNames), IText{});
    for (size_t i = 0; i < ParametersT.size(); ++i) {
        IUFillText(&ParametersT[i], kevra::ParameterNames[i].name, kevra::ParameterNames[i].name,
                   "");
    }
    IUFillTextVector(&ParametersTP, ParametersT.data(), static_cast<int>(ParametersT.size()),
                     getDeviceName(), "CAMERA_PARAMETERS", "Camera parameters", CameraInfoTab,
                     IP_RO, 60, IPS_IDLE);

    SetCCDCapability(CCD_CAN_ABORT | CCD_CAN_BIN | CCD_CAN_SUBFRAME | CCD_HAS_SHUTTER);
    addCaptureFormat({"INDI_MONO", "Mono", 16, true}); // 16-bit words of one CCD
    // The last argument keeps the new limits from being sent to clients at this point.
    PrimaryCCD.setMinMaxStep("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 0, MaxExposureSeconds, 0.001,
                             false);
    PrimaryCCD.setMinMaxStep("CCD_BINNING", "HOR_BIN", 1, MaxBinning, 1, false);
    PrimaryCCD.setMinMaxStep("CCD_BINNING", "VER_BIN", 1, MaxBinning, 1, false);
    PrimaryCCD.setPixelSize(DefaultPixelSize, DefaultPixelSize);
    // Adds INDI's standard controls, among them the simulation switch that ConnectCamera asks
    // about through isSimulation().
    addAuxControls();
    return true;
}

void BrantisCcd::ISGetProperties(const char *dev) {
    INDI::CCD::ISGetProperties(dev);
    defineProperty(&LibraryTP);
    defineProperty(&PixelSizeNP);
    // ConnectCamera reads both the library path and the pixel size, so the saved values have to be
    // in place before the user connects.
    loadConfig(true, LibraryTP.name); // needed before the connection
    loadConfig(true, PixelSizeNP.name);
}

// Runs after the connection state has changed. The mode switches can be defined here because
// ConnectCamera has already filled them from the camera.
bool BrantisCcd::updateProperties() {
    INDI::CCD::updateProperties();
    if (isConnected()) {
        defineProperty(&ClearModeSP);
        defineProperty(&ShutterModeSP);
        defineProperty(&ConverterTP);
        defineProperty(&ParametersTP);
        // The user's choices of the last session (the camera reported its own at connection).
        for (const char *name :
             {ClearModeSP.name, ShutterModeSP.name, PrimaryCCD.getCCDInfo()->name}) {
            // A saved value comes in like one sent by a client, through ISNewSwitch for the modes,
            // so the properties must be filled first. It replaces the choice FillModeSwitches
            // made.
            loadConfig(true, name);
        }
    } else {
        // Only takes the properties away from the clients; the switch vectors keep their contents,
        // from which FillModeSwitches recovers the user's choice at the next connection.
        deleteProperty(ClearModeSP.name);
        deleteProperty(ShutterModeSP.name);
        deleteProperty(ConverterTP.name);
        deleteProperty(ParametersTP.name);
    }
    return true;
}

// Handles the library path and passes everything else to the base class, whose own properties
// would stop answering otherwise.
bool BrantisCcd::ISNewText(const char *dev, const char *name, char *texts[], char *names[], int n) {
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 &&
        std::strcmp(name, LibraryTP.name) == 0) {
        IUUpdateText(&LibraryTP, texts, names, n);
        LibraryTP.s = IPS_OK;
        IDSetText(&LibraryTP, nullptr);
        // The new path is only stored; the loaded library stays in use until OpenLibrary compares
        // the paths at the next connection.
        if (isConnected()) {
            LOG_INFO("The library file is used from the next connection on.");
        }
        return true;
    }
    return INDI::CCD::ISNewText(dev, name, texts, names, n);
}

bool BrantisCcd::ISNewSwitch(const char *dev, const char *name, ISState *states, char *names[],
                             int n) {
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
        for (ISwitchVectorProperty *modes : {&ClearModeSP, &ShutterModeSP}) {
            // Before the first connection these vectors have no switches and no name to compare,
            // hence the check of `sp` first.
            if (modes->sp != nullptr && std::strcmp(name, modes->name) == 0) {
                IUUpdateSwitch(modes, states, names, n);
                modes->s = IPS_OK; // taken by the next exposure
                IDSetSwitch(modes, nullptr);
                return true;
            }
        }
    }
    return INDI::CCD::ISNewSwitch(dev, name, states, names, n);
}

bool BrantisCcd::ISNewNumber(const char *dev, const char *name, double values[], char *names[],
                             int n) {
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 &&
        std::strcmp(name, PixelSizeNP.name) == 0) {
        IUUpdateNumber(&PixelSizeNP, values, names, n);
        PixelSizeNP.s = IPS_OK;
        IDSetNumber(&PixelSizeNP, nullptr);
        // Sets the size in the chip as well, so it applies at once; ConnectCamera passes the same
        // two values to SetCCDParams.
        PrimaryCCD.setPixelSize(PixelSizeN[0].value, PixelSizeN[1].value); // into CCD_INFO
        return true;
    }
    return INDI::CCD::ISNewNumber(dev, name, values, names, n);
}

// Changes nothing on a running connection: ConnectCamera reads the switch and chooses the library
// by it.
void BrantisCcd::simulationTriggered(bool enabled) {
    if (isConnected()) {
        LOGF_INFO("Simulation %s from the next connection on.", enabled ? "is used" : "ends");
    }
}

bool BrantisCcd::saveConfigItems(FILE *fp) {
    INDI::CCD::saveConfigItems(fp);
    IUSaveConfigText(fp, &LibraryTP);
    IUSaveConfigNumber(fp, &PixelSizeNP);
    // Without a connection so far the mode vectors are unfilled and there is nothing to write for
    // them; the same holds for the shutter modes.
    if (ClearModeSP.sp != nullptr) {
        IUSaveConfigSwitch(fp, &ClearModeSP);
    }
    if (ShutterModeSP.sp != nullptr) {
        IUSaveConfigSwitch(fp, &ShutterModeSP);
    }
    return true;
}

// ---- Connection ------------------------------------------------------------------------------

bool BrantisCcd::Fail(const char *call) {
    // Reads the driver's last error, so it must be called straight after the failing call. It
    // returns false so that callers can write "return Fail(...)".
    const int16_t code = library_->pl_error_code();
    LOGF_ERROR("%s", kevra::FailureText(call, code).c_str());
    return false;
}

bool BrantisCcd::OpenLibrary(const std::string &path) {
    if (library_ && library_->Path() == path) {
        return true; // kept loaded between connections: the simulated unit lives in it
    }
    // The old library is let go before the new one is loaded. If loading fails, library_ stays
    // empty and the next attempt starts afresh.
    library_.reset();
    try {
        library_ = std::make_unique<kevra::Library>(path);
    } catch (const std::exception &error) {
        LOGF_ERROR("%s. Build or install it, or name it under Options, Driver library.",
                   error.what());
        return false;
    }
    return true;
}

// ConnectCamera reports expected failures itself and returns false; an exception ends here, where
// a camera already opened is closed again instead of leaving its handle behind.
bool BrantisCcd::Connect() {
    try {
        return ConnectCamera();
    } catch (const std::exception &error) {
        LOGF_ERROR("Cannot connect: %s", error.what());
        CloseCamera();
        return false;
    }
}

// Goes from library to driver initialisation, camera, facts and properties. Each step needs the
// one before it, and a failure after pl_kevra_init undoes it, so that the next attempt can
// initialise again.
bool BrantisCcd::ConnectCamera() {
    const bool simulation = isSimulation();
    std::string path = LibraryT[0].text != nullptr ? LibraryT[0].text : "";
    if (path.empty()) {
        path = kevra::DefaultLibraryPath(simulation ? kevra::Variant::Simulator
                                                    : kevra::Variant::Hardware);
    }
    if (simulation) {
        SetSimulatorDefaults(); // before the simulated unit first reads its settings
    }
    if (!OpenLibrary(path)) {
        return false;
    }
    LOGF_INFO("Driver library: %s", library_->Path().c_str());

    // Collects what the driver prints to standard error during initialisation, so it reaches the
    // INDI log, where a client's user can read it.
    StandardErrorCapture said;
    const kv_bool initialised = library_->pl_kevra_init();
    const int16_t initCode = initialised ? 0 : library_->pl_error_code();
    // The same lines count as warnings when the initialisation worked and as errors when it did
    // not.
    for (const std::string &line : said.Finish()) {
        if (initialised) {
            LOGF_WARN("%s", line.c_str());
        } else {
            LOGF_ERROR("%s", line.c_str());
        }
    }
    if (!initialised) {
        LOGF_ERROR("%s", kevra::FailureText("pl_kevra_init", initCode).c_str());
        if (initCode == c0_cam_reserved) {
            LOG_ERROR("The camera is in use by another program (named above). Close that "
                      "program or disconnect it from the camera, then connect again.");
        } else if (initCode == ddi_cant_open_driver && !simulation) {
            LOG_ERROR("No access to the card's I/O ports: the driver needs the CAP_SYS_RAWIO "
                      "capability (see docs/indi.md, 'The hardware').");
        }
        return false;
    }
    char name[32] = {};
    // The camera is opened by the name the driver gives for number 0. On failure the handle goes
    // back to -1 and the initialisation is undone here, since CloseCamera does both only for an
    // open handle.
    if (!library_->pl_cam_get_name(0, name) || !library_->pl_cam_open(name, &handle_, 0)) {
        Fail("pl_cam_open");
        handle_ = -1;
        library_->pl_kevra_uninit();
        return false;
    }

    facts_ = ReadFacts();
    // A CCD of size 0 is how a missing configuration shows itself. Going on would give the frame
    // limits below a maximum of -1.
    if (facts_.columns == 0 || facts_.rows == 0) {
        LOG_ERROR("No camera configuration is stored for the user running this driver: run "
                  "BrantisConfiguration and press OK (or run brantis-config-defaults) as that "
                  "user, then connect again.");
        CloseCamera();
        return false;
    }
    FillModeSwitches(ClearModeParam, "CLEAR_MODE", "Clear mode", ClearModeS, ClearModeSP);
    FillModeSwitches(ShutterModeParam, "SHUTTER_MODE", "Shutter mode", ShutterModeS, ShutterModeSP);
    IUSaveText(&ConverterT[0], SpeedText(facts_.pixelTimeNs).c_str());
    IUSaveText(&ConverterT[1], (std::to_string(facts_.adcBits) + " bits per pixel").c_str());
    ShowParameters();

    // Frames are 16-bit words whatever the converter's resolution; CCD_INFO shows the latter.
    SetCCDParams(facts_.columns, facts_.rows, 16, PixelSizeN[0].value, PixelSizeN[1].value);
    // Must follow SetCCDParams, which has just put 16 into this field.
    PrimaryCCD.getCCDInfo()->np[INDI::CCDChip::CCD_BITSPERPIXEL].value = facts_.adcBits;
    PrimaryCCD.setMinMaxStep("CCD_FRAME", "X", 0, facts_.columns - 1, 1, false);
    PrimaryCCD.setMinMaxStep("CCD_FRAME", "Y", 0, facts_.rows - 1, 1, false);
    PrimaryCCD.setMinMaxStep("CCD_FRAME", "WIDTH", 1, facts_.columns, 1, false);
    PrimaryCCD.setMinMaxStep("CCD_FRAME", "HEIGHT", 1, facts_.rows, 1, false);

    LOGF_INFO("Connected%s: %s, %u x %u pixels, converter %s at %d bits.",
              simulation ? " to the simulated camera" : "", facts_.ccdName.c_str(), facts_.columns,
              facts_.rows, SpeedText(facts_.pixelTimeNs).c_str(), facts_.adcBits);
    return true;
}

bool BrantisCcd::Disconnect() {
    CloseCamera();
    return true;
}

// Can be called in any state, and twice: without a worker or an open handle the matching part is
// skipped. The exposure ends before the camera is closed because the worker uses the handle. The
// library itself stays loaded.
void BrantisCcd::CloseCamera() {
    if (worker_) {
        worker_->Stop();
        library_->pl_exp_abort(handle_, AbortByReload);
        worker_.reset();
        InExposure = false;
    }
    if (handle_ >= 0) {
        library_->pl_cam_close(handle_);
        library_->pl_kevra_uninit(); // the card's ports and lock go back
        handle_ = -1;
    }
}

BrantisCcd::CameraFacts BrantisCcd::ReadFacts() const {
    CameraFacts facts;
    // The driver writes through an untyped pointer, so each variable must have the width of its
    // parameter; the bit depth therefore goes through a 16-bit one.
    int16_t bits = 0;
    library_->pl_get_param(handle_, SerialSizeParam, AttrCurrent, &facts.columns);
    library_->pl_get_param(handle_, ParallelSizeParam, AttrCurrent, &facts.rows);
    library_->pl_get_param(handle_, AdcBitsParam, AttrCurrent, &bits);
    library_->pl_get_param(handle_, PixelTimeParam, AttrCurrent, &facts.pixelTimeNs);
    char ccdName[KEVRA_CCD_NAME_SIZE] = {};
    library_->pl_get_param(handle_, CcdNameParam, AttrCurrent, ccdName);
    facts.adcBits = bits;
    // strnlen stops at the end of the buffer, so a name that fills it without a terminating zero
    // is still taken correctly.
    facts.ccdName.assign(ccdName, strnlen(ccdName, sizeof ccdName));
    return facts;
}

// Rebuilds one switch property from the values the camera offers and turns on the user's earlier
// choice if it is still offered, else the camera's current mode.
void BrantisCcd::FillModeSwitches(uint32_t paramId, const char *name, const char *label,
                                  std::vector<ISwitch> &switches, ISwitchVectorProperty &property) {
    // Keep the user's choice over a reconnection; else the camera's current mode.
    std::string chosen;
    // Has to come before the assign below: the property points into `switches`, so the name is
    // copied while the old elements still exist.
    if (const ISwitch *on = property.sp != nullptr ? IUFindOnSwitch(&property) : nullptr) {
        chosen = on->name;
    }
    int32_t current = 0;
    library_->pl_get_param(handle_, paramId, AttrCurrent, &current);
    uint32_t count = 0;
    library_->pl_get_param(handle_, paramId, AttrCount, &count);
    // From here until IUFillSwitchVector the property points to discarded elements and must not be
    // used.
    switches.assign(count, ISwitch{});
    bool chosenFound = false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        // Asks for the value at index i; the values need not count up from 0, so the switch is
        // named after the value, not the index.
        library_->pl_get_enum_param(handle_, paramId, i, &value, nullptr, 0);
        const std::string element = ModePrefix + std::to_string(value);
        chosenFound = chosenFound || element == chosen;
        IUFillSwitch(&switches[i], element.c_str(), ("Mode " + std::to_string(value)).c_str(),
                     ISS_OFF);
    }
    for (ISwitch &s : switches) {
        // With "MODE_2" chosen and the camera at 0, values 0, 1 and 2 turn on MODE_2; if only 0
        // and 1 are offered, MODE_0 is on.
        const bool on =
            chosenFound ? chosen == s.name : std::atoi(s.name + std::strlen(ModePrefix)) == current;
        s.s = on ? ISS_ON : ISS_OFF;
    }
    IUFillSwitchVector(&property, switches.data(), static_cast<int>(switches.size()),
                       getDeviceName(), name, label, IMAGE_SETTINGS_TAB, IP_RW, ISR_1OFMANY, 60,
                       IPS_IDLE);
}

// A `forced` value of 0 or more wins over the switches and leaves them untouched; -1 takes the
// switch that is on.
bool BrantisCcd::ApplyMode(uint32_t paramId, const ISwitchVectorProperty &property,
                           int32_t forced) {
    int32_t value = forced;
    if (value < 0) {
        const ISwitch *on = IUFindOnSwitch(&property);
        if (on == nullptr) {
            return true; // none chosen: the camera's own
        }
        value = std::atoi(on->name + std::strlen(ModePrefix));
    }
    return library_->pl_set_param(handle_, paramId, &value) != 0 || Fail("pl_set_param");
}

void BrantisCcd::ShowParameters() {
    for (size_t i = 0; i < ParametersT.size(); ++i) {
        const std::string text = kevra::ParameterValueText(
            *library_, handle_, kevra::ParameterNames[i].id, AttrCurrent, false);
        IUSaveText(&ParametersT[i], text.c_str());
    }
    ParametersTP.s = IPS_OK;
    // During ConnectCamera the device does not count as connected yet; the values then reach the
    // clients when updateProperties defines the property.
    if (isConnected()) {
        IDSetText(&ParametersTP, nullptr);
    }
}

// ---- Frame and binning -----------------------------------------------------------------------

bool BrantisCcd::UpdateCCDFrame(int x, int y, int w, int h) {
    const int columns = PrimaryCCD.getXRes(), rows = PrimaryCCD.getYRes();
    // Position and size are in unbinned pixels. On 1000 columns, x = 900 with w = 100 just fits,
    // while w = 101 is refused.
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > columns || y + h > rows) {
        LOGF_ERROR("The frame %d, %d, %d x %d does not lie on the CCD (%d x %d pixels).", x, y, w,
                   h, columns, rows);
        return false;
    }
    // UpdateCCDBin makes the same check from the other side, so whichever of frame and binning
    // changes last, at least one whole binned pixel remains.
    if (w < PrimaryCCD.getBinX() || h < PrimaryCCD.getBinY()) {
        LOGF_ERROR("The frame %d x %d holds no whole pixel binned %d x %d.", w, h,
                   PrimaryCCD.getBinX(), PrimaryCCD.getBinY());
        return false;
    }
    PrimaryCCD.setFrame(x, y, w, h);
    return true;
}

bool BrantisCcd::UpdateCCDBin(int hor, int ver) {
    if (hor < 1 || ver < 1 || hor > MaxBinning || ver > MaxBinning) {
        LOGF_ERROR("Binning %d x %d is outside 1 to %d.", hor, ver, MaxBinning);
        return false;
    }
    // The frame is not enlarged to suit the binning: the request is refused and the old binning
    // stays.
    if (PrimaryCCD.getSubW() < hor || PrimaryCCD.getSubH() < ver) {
        LOGF_ERROR("The frame %d x %d holds no whole pixel binned %d x %d.", PrimaryCCD.getSubW(),
                   PrimaryCCD.getSubH(), hor, ver);
        return false;
    }
    PrimaryCCD.setBin(hor, ver);
    return true;
}

bool BrantisCcd::UpdateCCDFrameType(INDI::CCDChip::CCD_FRAME) {
    return true; // taken by the next exposure: dark and bias keep the shutter closed
}

// ---- Exposures -------------------------------------------------------------------------------

bool BrantisCcd::StartExposure(float duration) {
    if (handle_ < 0) {
        LOG_ERROR("Not connected to the camera.");
        return false;
    }
    // Only one exposure at a time: a second one would reassign frame_ while the driver may still
    // be writing to it.
    if (worker_) {
        LOG_ERROR("An exposure is running; abort it first.");
        return false;
    }
    try {
        const INDI::CCDChip::CCD_FRAME type = PrimaryCCD.getFrameType();
        const bool dark = type == INDI::CCDChip::DARK_FRAME || type == INDI::CCDChip::BIAS_FRAME;
        // Dark and bias frames force shutter mode 0 without changing the user's switch, so the
        // next light frame uses the chosen mode again.
        if (!ApplyMode(ShutterModeParam, ShutterModeSP, dark ? 0 : -1) ||
            !ApplyMode(ClearModeParam, ClearModeSP, -1)) {
            return false;
        }
        // The driver wants the last pixel, inclusive: start 100 with size 50 ends at 149.
        const auto last = [](int start, int size) {
            return static_cast<uint16_t>(start + size - 1);
        };
        const ExposureRegion region{static_cast<uint16_t>(PrimaryCCD.getSubX()),
                                    last(PrimaryCCD.getSubX(), PrimaryCCD.getSubW()),
                                    static_cast<uint16_t>(PrimaryCCD.getBinX()),
                                    static_cast<uint16_t>(PrimaryCCD.getSubY()),
                                    last(PrimaryCCD.getSubY(), PrimaryCCD.getSubH()),
                                    static_cast<uint16_t>(PrimaryCCD.getBinY())};
        // Rounded, not cut off: 0.7 as a float is slightly below 0.7, and truncation would make
        // 699 ms of it instead of 700.
        const uint32_t milliseconds = static_cast<uint32_t>(std::lround(duration * 1000.0));
        uint32_t bytes = 0;
        if (!library_->pl_exp_setup_seq(handle_, 1, 1, &region, ExposureTimed, milliseconds,
                                        &bytes)) {
            return Fail("pl_exp_setup_seq");
        }
        const uint32_t width = PrimaryCCD.getSubW() / PrimaryCCD.getBinX();
        const uint32_t height = PrimaryCCD.getSubH() / PrimaryCCD.getBinY();
        // INDI derives the picture's dimensions from frame and binning, so a buffer of another
        // size would not match the image it describes.
        if (bytes != width * height * 2) {
            LOGF_ERROR("The camera reads %u bytes for a frame of %u x %u pixels.", bytes, width,
                       height);
            return false;
        }
        // The driver writes to this memory until the exposure ends, so it must be neither resized
        // nor freed while a worker exists.
        frame_.assign(bytes / 2, 0);
        ShowParameters();
        if (!library_->pl_exp_start_seq(handle_, frame_.data())) {
            return Fail("pl_exp_start_seq");
        }
        PrimaryCCD.setExposureDuration(duration); // EXPTIME and DATE-OBS of the frame
        exposureStart_ = std::chrono::steady_clock::now();
        exposureSeconds_ = duration;
        // No countdown is ever -1, so the first timer call reports the time left.
        shownCountdown_ = -1;
        // From here on the worker uses the handle in the background, and the event loop learns the
        // outcome through TimerHit.
        worker_ = std::make_unique<ExposureWorker>(*library_, handle_,
                                                   std::chrono::milliseconds(milliseconds));
        InExposure = true;
        // The timer fires once; TimerHit sets it again for as long as the exposure runs.
        SetTimer(ExposurePollMs);
        return true;
    } catch (const std::exception &error) {
        LOGF_ERROR("Cannot start the exposure: %s", error.what());
        return false;
    }
}

// With nothing running there is nothing to abort, and that counts as success.
bool BrantisCcd::AbortExposure() {
    if (!worker_) {
        return true;
    }
    worker_->Stop();
    // From this thread while the worker may be inside a readout: the readout stops between
    // two FIFO blocks, and no frame is delivered for this exposure.
    const bool aborted = library_->pl_exp_abort(handle_, AbortByReload) != 0;
    if (!aborted) {
        Fail("pl_exp_abort"); // the sequence has ended all the same
    }
    // Done even when the driver refused the abort, so the device is ready for a new exposure in
    // either case.
    EndExposure();
    LOG_INFO("Exposure aborted.");
    return aborted;
}

void BrantisCcd::EndExposure() {
    worker_.reset();
    InExposure = false;
}

void BrantisCcd::TimerHit() {
    // A timer set before an abort or a disconnection can still fire; it then finds no worker and
    // is not set again.
    if (!worker_) {
        return;
    }
    switch (worker_->Result()) {
    case ExposureWorker::Outcome::Running: {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - exposureStart_)
                .count();
        const double left = std::max(0.0, exposureSeconds_ - elapsed);
        // Clients hear of a change every half second, not at each 50 ms look: 1.3 s left gives 3,
        // and the next report comes when 1.0 s is reached and the count becomes 2.
        const int halfSeconds = static_cast<int>(std::ceil(left * 2));
        if (halfSeconds != shownCountdown_) {
            shownCountdown_ = halfSeconds;
            PrimaryCCD.setExposureLeft(left); // 0 while the frame is read out
        }
        SetTimer(ExposurePollMs);
        return;
    }
    case ExposureWorker::Outcome::Complete:
        // The worker goes first: frame_ is then no longer in use by it, and a StartExposure that
        // follows the completed frame is not refused.
        EndExposure();
        FinishFrame();
        return;
    case ExposureWorker::Outcome::Failed: {
        // Read before EndExposure, which destroys the worker that holds it.
        const int16_t code = worker_->ErrorCode();
        EndExposure();
        LOGF_ERROR("The exposure failed: %s",
                   kevra::FailureText("pl_exp_check_status", code).c_str());
        PrimaryCCD.setExposureFailed();
        return;
    }
    }
}

void BrantisCcd::FinishFrame() {
    const size_t bytes = frame_.size() * sizeof(uint16_t);
    {
        // Guards INDI's buffer while it is resized and filled. The block ends before
        // ExposureComplete, so that call is not made with the lock held.
        std::unique_lock<std::mutex> guard(ccdBufferLock);
        PrimaryCCD.setFrameBufferSize(static_cast<uint32_t>(bytes));
        std::memcpy(PrimaryCCD.getFrameBuffer(), frame_.data(), bytes);
    }
    ExposureComplete(&PrimaryCCD);
}

// Runs while INDI builds the file of a finished frame; the base class writes its standard keywords
// first, and these are added or updated after them.
void BrantisCcd::addFITSKeywords(INDI::CCDChip *chip) {
    INDI::CCD::addFITSKeywords(chip);
    fitsfile *fits = *chip->fitsFilePointer();
    // Shared by all the calls below. cfitsio functions do nothing once the status is an error, so
    // the first failure is kept and one check at the end is enough.
    int status = 0;
    const auto text = [&](const char *key, const std::string &value, const char *comment) {
        fits_update_key_str(fits, key, value.c_str(), comment, &status);
    };
    const auto integer = [&](const char *key, long value, const char *comment) {
        fits_update_key_lng(fits, key, value, comment, &status);
    };
    // As in the capture tool's files: the first row is the first read out, nearest the serial
    // register.
    text("ROWORDER", "BOTTOM-UP", "first row is the first read out");
    integer("XORGSUBF", chip->getSubX(), "first column of the region, unbinned");
    integer("YORGSUBF", chip->getSubY(), "first row of the region, unbinned");
    text("CCDNAME", facts_.ccdName, "CCD in the camera head");
    integer("ADCBITS", facts_.adcBits, "converter resolution in bits");
    // Nanoseconds to microseconds: 5000 ns are written as 5. The negative number of decimals
    // selects cfitsio's general format.
    fits_update_key_dbl(fits, "PIXTIME", facts_.pixelTimeNs / 1000.0, -4,
                        "[us] converter pixel time", &status);
    // A failed keyword gives only a warning; the frame itself is still delivered.
    if (status != 0) {
        char message[FLEN_STATUS] = {};
        fits_get_errstatus(status, message);
        LOGF_WARN("FITS header: %s", message);
    }
}

} // namespace brantis_indi

// The one device of this driver process; libindidriver's main() serves it.
static std::unique_ptr<brantis_indi::BrantisCcd> camera(new brantis_indi::BrantisCcd());
