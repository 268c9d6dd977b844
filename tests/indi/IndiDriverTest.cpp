// The INDI driver under Debian's real indiserver, driven by a client on libindiclient as
// imaging programs drive it. The generic checks run against INDI's own CCD simulator as well,
// which shows that the driver's properties follow the standard; the Brantis checks compare
// every pixel with the simulator's ramp scene.
#include "FitsImage.h"
#include "IndiServer.h"
#include "IndiTestClient.h"
#include "SimulatedCamera.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace inditest {
namespace {

using Clock = std::chrono::steady_clock;

// Generous limits: the machine may be loaded, and the simulator runs in real time.
constexpr Seconds StartLimit{30};
// Has to cover the exposure itself, the readout and the transfer of the BLOB, so an exposure
// passed to Expose must stay well below it.
constexpr Seconds FrameLimit{60};
constexpr Seconds StateLimit{20};

// The parameter of the tests that run against both drivers. An empty program path stands for a
// driver that is not installed, and such a test is skipped.
struct DriverCase {
    const char *name;
    const char *program;
    const char *device;
    bool brantis; // needs SIMULATION before CONNECT; its frames are the ramp scene
};

// GoogleTest finds this overload by its argument's namespace and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const DriverCase &driver, std::ostream *out) {
    *out << driver.name;
}

const DriverCase Brantis{"Brantis", BRANTIS_INDI_DRIVER, "Brantis CCD", true};
const DriverCase IndiSimulator{"IndiSimulator", INDI_SIMULATOR_CCD, "CCD Simulator", false};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One test's server, driver and client, each in a folder of its own: the camera's
// configuration and card state, the INDI configuration (under HOME), the server's socket.
class IndiFixture : public ::testing::Test {
protected:
    // Everything in the environment must be set before the server is made, because the server and
    // the driver under it inherit it at their start. A skip or a failed assertion in here returns
    // from this function alone, so a caller that goes on must check for it.
    void StartServer(const DriverCase &driver, const e2e::TestConfig &config = {}) {
        driver_ = driver;
        if (driver.program[0] == '\0') {
            GTEST_SKIP() << driver.name << " is not installed";
        }
        home_ = std::make_unique<e2e::SimulatedCameraHome>(config, "1"); // real time
        // Kept so that TearDown can put it back; the variable belongs to the whole test process
        // and would leak into later tests.
        if (const char *home = std::getenv("HOME")) {
            savedHome_ = home;
        }
        ::setenv("HOME", home_->Folder().c_str(), 1);
        ::unsetenv("INDICONFIG");
        ::unsetenv("BRANTIS_SIM_FIFO_OVERFLOW"); // the driver's own default
        // Has to happen between making the home, which the file lives in, and starting the server,
        // whose driver would otherwise find a configuration.
        if (removeConfiguration_) {
            std::filesystem::remove(home_->Folder() / "corvane" / "registry.reg");
        }
        server_ =
            std::make_unique<IndiServer>(std::vector<std::string>{driver.program}, home_->Folder());
        client_ = std::make_unique<IndiTestClient>(driver.device);
        ASSERT_TRUE(client_->Connect(server_->Port())) << server_->Log();
        // A connection to the server says nothing yet about the driver; its CONNECTION property
        // arriving shows that the driver is up and talking. The server's log is added to a failure
        // because the reason is likely to be there.
        ASSERT_TRUE(client_->WaitForProperty("CONNECTION", StartLimit)) << server_->Log();
    }

    // A new server and client for the same driver and folders, as after a restart.
    void RestartServer() {
        // The client goes first, then the old server, and only then is a new one made, as both
        // would use the same socket path. The home stays, so whatever the driver saved under HOME
        // is found again.
        client_.reset();
        server_.reset(); // its local socket is in the same folder
        server_ = std::make_unique<IndiServer>(std::vector<std::string>{driver_.program},
                                               home_->Folder());
        client_ = std::make_unique<IndiTestClient>(driver_.device);
        ASSERT_TRUE(client_->Connect(server_->Port())) << server_->Log();
        ASSERT_TRUE(client_->WaitForProperty("CONNECTION", StartLimit)) << server_->Log();
    }

    void SetLibraryFile(const std::string &path) {
        // Waits until the driver has echoed the path, so that a CONNECT sent afterwards cannot
        // overtake the change.
        client_->SetText("DRIVER_LIBRARY", "PATH", path);
        ASSERT_TRUE(client_->WaitUntil(
            [&] { return client_->Text("DRIVER_LIBRARY", "PATH") == path; }, StateLimit));
    }

    static std::filesystem::path SimulatorLibraryFile() { return KEVRA_BRANTIS_SIM_LIBRARY; }

    // The driver said which library file it loaded, and `path` is (the end of) it.
    bool MessageNamesLibrary(const std::string &path) const {
        // Looks for the path from the announcing words onwards, so a path that merely occurs in
        // some other message does not count. A bare file name matches as well as a full path.
        for (const std::string &message : client_->Messages()) {
            const size_t said = message.find("Driver library: ");
            if (said != std::string::npos && message.find(path, said) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Turns simulation on where the driver needs it, then connects; the outcome is the
    // CONNECTION property's state.
    IPState ConnectDevice() {
        // The simulation switch must be seen on before CONNECT is sent, since it has a say in
        // which library the driver loads.
        if (driver_.brantis) {
            EXPECT_TRUE(client_->WaitForProperty("SIMULATION", StartLimit));
            client_->SetSwitch("SIMULATION", "ENABLE");
            EXPECT_TRUE(client_->WaitUntil(
                [&] { return client_->SwitchOn("SIMULATION", "ENABLE"); }, StateLimit));
        }
        client_->SetSwitch("CONNECTION", "CONNECT");
        client_->WaitUntil(
            [&] {
                // IPS_OK alone is not enough: the tests use CCD_EXPOSURE and the CCD's size
                // straight away, so the wait goes on until both are there. An alert ends it at
                // once, and so would one still showing from an earlier attempt.
                const IPState state = client_->State("CONNECTION");
                return state == IPS_ALERT ||
                       (state == IPS_OK && client_->SwitchOn("CONNECTION", "CONNECT") &&
                        client_->Has("CCD_EXPOSURE") &&
                        client_->Number("CCD_INFO", "CCD_MAX_X") > 0);
            },
            StartLimit);
        // After a timeout this is whatever state the property is in, so callers compare it with
        // the one they expect.
        return client_->State("CONNECTION");
    }

    void TearDown() override {
        // The log and the messages are printed first, while the server and client that hold them
        // still exist.
        if (HasFailure() && server_) {
            std::cout << "---- indiserver and driver output ----\n"
                      << server_->Log() << "---- device messages ----\n";
            for (const std::string &message : client_->Messages()) {
                std::cout << message << "\n";
            }
        }
        // The client and server go before the home, as the running driver uses files in that
        // folder.
        client_.reset();
        server_.reset(); // the server and its drivers are killed here, whatever happened
        home_.reset();
        if (!savedHome_.empty()) {
            ::setenv("HOME", savedHome_.c_str(), 1);
        }
        ::unsetenv("BRANTIS_SIM_FAULT");
    }

    // Starts an exposure and waits for its FITS BLOB.
    FitsImage Expose(double seconds) {
        // Taking the count before the request keeps a frame from an earlier exposure from being
        // mistaken for the new one.
        const size_t before = client_->BlobCount();
        client_->SetNumbers("CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", seconds}});
        if (!client_->WaitUntil([&] { return client_->BlobCount() > before; }, FrameLimit)) {
            // Throws because a fatal assertion cannot be used in a function that returns a value;
            // GoogleTest reports the exception as a failure of the test.
            throw std::runtime_error("no frame arrived; CCD_EXPOSURE is " +
                                     std::string(pstateStr(client_->State("CCD_EXPOSURE"))));
        }
        const Blob blob = client_->LastBlob();
        EXPECT_EQ(blob.property, "CCD1");
        EXPECT_EQ(blob.format, ".fits");
        return FitsImage::Read(blob.data);
    }

    void SetFrameAndBinning(double x, double y, double width, double height, double bin) {
        // Binning is set and confirmed before the frame is sent. The frame is given in unbinned
        // pixels: a width of 40 with a bin of 2 yields 20 columns.
        client_->SetNumbers("CCD_BINNING", {{"HOR_BIN", bin}, {"VER_BIN", bin}});
        ASSERT_TRUE(client_->WaitUntil(
            [&] { return client_->Number("CCD_BINNING", "HOR_BIN") == bin; }, StateLimit));
        client_->SetNumbers("CCD_FRAME",
                            {{"X", x}, {"Y", y}, {"WIDTH", width}, {"HEIGHT", height}});
        ASSERT_TRUE(client_->WaitUntil(
            [&] {
                return client_->Number("CCD_FRAME", "WIDTH") == width &&
                       client_->Number("CCD_FRAME", "Y") == y;
            },
            StateLimit));
    }

    // Every pixel is the ramp scene's for the region, in readout order (the file's first row
    // is the first row read out), at the converter's resolution.
    static void ExpectRamp(const FitsImage &image, const ExposureRegion &region, int bits) {
        // The expected pixels are computed for the same region and resolution, so a shifted,
        // swapped or wrongly binned readout shows up as a mismatch.
        const std::vector<uint16_t> ramp = e2e::RampFrame(region, bits);
        // The region's ends are inclusive, hence the + 1: columns 8 to 47 with a bin of 2 give 40
        // / 2 = 20.
        ASSERT_EQ(image.columns, (region.SerialEnd - region.SerialStart + 1) / region.SerialBin);
        ASSERT_EQ(image.rows, (region.ParallelEnd - region.ParallelStart + 1) / region.ParallelBin);
        // Must be fatal and come before the comparison: std::mismatch walks the ramp for as long
        // as the image lasts and would run past the end of a shorter one.
        ASSERT_EQ(image.pixels.size(), ramp.size());
        const auto mismatch = std::mismatch(image.pixels.begin(), image.pixels.end(), ramp.begin());
        // The message is evaluated only on a failure, so the iterators are not dereferenced when
        // both ranges match to the end.
        EXPECT_TRUE(mismatch.first == image.pixels.end())
            << "pixel " << (mismatch.first - image.pixels.begin()) << " is " << *mismatch.first
            << ", the ramp " << *mismatch.second;
        EXPECT_EQ(image.Keyword("ROWORDER").value_or(""), "BOTTOM-UP");
    }

    // The same for the whole CCD of `config`, unbinned.
    static void ExpectWholeFrameRamp(const FitsImage &image, const e2e::TestConfig &config) {
        // The region lists the serial start, end and bin, then the parallel ones. A serial size of
        // 512 becomes 0 to 511 with a bin of 1.
        ExpectRamp(image,
                   {0, static_cast<uint16_t>(config.ccd.serialSize - 1), 1, 0,
                    static_cast<uint16_t>(config.ccd.parallelSize - 1), 1},
                   e2e::AdcBitsOf(config.adcOption));
    }

    DriverCase driver_{};
    // Read by StartServer, so a test has to set it before that call.
    bool removeConfiguration_ = false;
    std::string savedHome_;
    // Declared before the server and client so that, members being destroyed in reverse order, it
    // outlives them even without TearDown.
    std::unique_ptr<e2e::SimulatedCameraHome> home_;
    std::unique_ptr<IndiServer> server_;
    std::unique_ptr<IndiTestClient> client_;
};

// ---- What every INDI CCD client relies on: both drivers --------------------------------------

class StandardCcdTest : public IndiFixture, public ::testing::WithParamInterface<DriverCase> {
protected:
    // StartServer may have skipped the test or failed, which does not stop this function by
    // itself; going on would use a client that was never made.
    void SetUp() override {
        StartServer(GetParam());
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(ConnectDevice(), IPS_OK);
        // The size the driver states after connecting is the yardstick for full frames, as the two
        // drivers need not have the same CCD.
        maxX_ = client_->Number("CCD_INFO", "CCD_MAX_X");
        maxY_ = client_->Number("CCD_INFO", "CCD_MAX_Y");
    }

    double maxX_ = 0, maxY_ = 0;
};

// Checks that the listed names are there; further properties or elements are allowed, so a driver
// may add its own.
TEST_P(StandardCcdTest, PropertiesHaveTheStandardNamesAndElements) {
    const std::map<std::string, std::vector<std::string>> standard = {
        {"CCD_EXPOSURE", {"CCD_EXPOSURE_VALUE"}},
        {"CCD_ABORT_EXPOSURE", {"ABORT"}},
        {"CCD_FRAME", {"X", "Y", "WIDTH", "HEIGHT"}},
        {"CCD_BINNING", {"HOR_BIN", "VER_BIN"}},
        {"CCD_FRAME_TYPE", {"FRAME_LIGHT", "FRAME_BIAS", "FRAME_DARK", "FRAME_FLAT"}},
        {"CCD_INFO",
         {"CCD_MAX_X", "CCD_MAX_Y", "CCD_PIXEL_SIZE", "CCD_PIXEL_SIZE_X", "CCD_PIXEL_SIZE_Y",
          "CCD_BITSPERPIXEL"}},
        {"CCD1", {"CCD1"}},
        {"UPLOAD_MODE", {"UPLOAD_CLIENT", "UPLOAD_LOCAL", "UPLOAD_BOTH"}},
        {"UPLOAD_SETTINGS", {"UPLOAD_DIR", "UPLOAD_PREFIX"}},
        {"CCD_FRAME_RESET", {"RESET"}},
    };
    for (const auto &[property, elements] : standard) {
        // Properties may still be arriving after the connection, so each one is waited for before
        // its elements are read.
        ASSERT_TRUE(client_->WaitForProperty(property, StateLimit)) << property;
        const std::vector<std::string> have = client_->Elements(property);
        for (const std::string &element : elements) {
            EXPECT_NE(std::find(have.begin(), have.end(), element), have.end())
                << property << "." << element;
        }
    }
    EXPECT_GT(maxX_, 0);
    EXPECT_GT(maxY_, 0);
    // The other tests count on frames being sent to the client as BLOBs, which this mode stands
    // for.
    EXPECT_TRUE(client_->SwitchOn("UPLOAD_MODE", "UPLOAD_CLIENT"));
}

TEST_P(StandardCcdTest, FullFrameArrivesAsFitsAfterItsExposureTime) {
    // Started before the request, so the time includes readout and transfer. That makes it fit for
    // a lower bound only: a frame in less than 1 s cannot have been exposed for its full time.
    const auto start = Clock::now();
    const FitsImage image = Expose(1.0);
    EXPECT_GE(SecondsSince(start), 1.0) << "a 1 s exposure takes 1 s by the wall clock";
    EXPECT_EQ(image.bitpix, 16);
    EXPECT_EQ(image.columns, maxX_);
    EXPECT_EQ(image.rows, maxY_);
    EXPECT_EQ(image.Keyword("IMAGETYP").value_or(""), "Light Frame");
    // A missing keyword becomes "0", which fails the comparison; an empty string would make
    // std::stod throw instead.
    EXPECT_DOUBLE_EQ(std::stod(image.Keyword("EXPTIME").value_or("0")), 1.0);
    EXPECT_TRUE(client_->WaitForState("CCD_EXPOSURE", IPS_OK, StateLimit));
    // Pixel values are known for the ramp scene alone. The default configuration here equals the
    // one StartServer used, as SetUp passes none.
    if (GetParam().brantis) {
        const e2e::TestConfig config;
        ExpectWholeFrameRamp(image, config);
        EXPECT_EQ(client_->Number("CCD_INFO", "CCD_BITSPERPIXEL"), e2e::AdcBitsOf(config.adcOption))
            << "the converter's resolution";
    }
}

TEST_P(StandardCcdTest, BinnedSubFrameArrivesAsFitsAndTheFrameResets) {
    // Start, size and bin differ between the axes where they can, so swapped axes would be
    // noticed: 40 by 30 pixels at a bin of 2 give 20 by 15.
    SetFrameAndBinning(8, 6, 40, 30, 2);
    const FitsImage image = Expose(0.2);
    EXPECT_EQ(image.columns, 20);
    EXPECT_EQ(image.rows, 15);
    EXPECT_EQ(image.Keyword("XBINNING").value_or(""), "2");
    EXPECT_EQ(image.Keyword("YBINNING").value_or(""), "2");
    if (GetParam().brantis) {
        // The same region with inclusive ends: 8 + 40 - 1 = 47 and 6 + 30 - 1 = 35.
        ExpectRamp(image, {8, 47, 2, 6, 35, 2}, e2e::AdcBitsOf(e2e::TestConfig{}.adcOption));
        EXPECT_EQ(image.Keyword("XORGSUBF").value_or(""), "8");
        EXPECT_EQ(image.Keyword("YORGSUBF").value_or(""), "6");
    }

    // The reset must bring back the binning as well as the full frame, so all of it is awaited in
    // one condition.
    client_->SetSwitch("CCD_FRAME_RESET", "RESET");
    EXPECT_TRUE(client_->WaitUntil(
        [&] {
            return client_->Number("CCD_FRAME", "WIDTH") == maxX_ &&
                   client_->Number("CCD_FRAME", "HEIGHT") == maxY_ &&
                   client_->Number("CCD_FRAME", "X") == 0 &&
                   client_->Number("CCD_BINNING", "HOR_BIN") == 1 &&
                   client_->Number("CCD_BINNING", "VER_BIN") == 1;
        },
        StateLimit));
}

TEST_P(StandardCcdTest, DarkAndBiasFramesAreMarkedAsSuch) {
    client_->SetSwitch("CCD_FRAME_TYPE", "FRAME_DARK");
    ASSERT_TRUE(client_->WaitUntil(
        [&] { return client_->SwitchOn("CCD_FRAME_TYPE", "FRAME_DARK"); }, StateLimit));
    const FitsImage image = Expose(0.2);
    EXPECT_EQ(image.Keyword("IMAGETYP").value_or(""), "Dark Frame");
    if (GetParam().brantis) {
        // Read after the frame has arrived, so it shows the mode this exposure was taken with.
        EXPECT_EQ(client_->Text("CAMERA_PARAMETERS", "ShutterModeParam"), "0")
            << "the shutter kept closed";
        client_->SetSwitch("CCD_FRAME_TYPE", "FRAME_BIAS");
        ASSERT_TRUE(client_->WaitUntil(
            [&] { return client_->SwitchOn("CCD_FRAME_TYPE", "FRAME_BIAS"); }, StateLimit));
        const FitsImage bias = Expose(0); // no exposure time at all
        EXPECT_EQ(bias.Keyword("IMAGETYP").value_or(""), "Bias Frame");
        EXPECT_EQ(client_->Text("CAMERA_PARAMETERS", "ShutterModeParam"), "0");

        // Going back to a light frame shows that the closed shutter followed the frame type and
        // does not stick to later exposures.
        client_->SetSwitch("CCD_FRAME_TYPE", "FRAME_LIGHT");
        ASSERT_TRUE(client_->WaitUntil(
            [&] { return client_->SwitchOn("CCD_FRAME_TYPE", "FRAME_LIGHT"); }, StateLimit));
        Expose(0.1);
        EXPECT_EQ(client_->Text("CAMERA_PARAMETERS", "ShutterModeParam"), "1");
    }
}

TEST_P(StandardCcdTest, AbortedLongExposureGivesNoFrameAndTheNextOneWorks) {
    // Runs through the whole test: the check against 60 s at the end fails if the abort merely
    // waited for the long exposure to finish.
    const auto start = Clock::now();
    client_->SetNumbers("CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 60.0}});
    // The busy state has to be seen first, or the later wait for a state other than busy would be
    // met by the one from before the exposure.
    ASSERT_TRUE(client_->WaitForState("CCD_EXPOSURE", IPS_BUSY, StateLimit));
    EXPECT_TRUE(client_->WaitUntil(
        [&] {
            const double left = client_->Number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE");
            return left > 0 && left < 60.0;
        },
        StateLimit))
        << "the time left counts down while exposing";
    client_->SetSwitch("CCD_ABORT_EXPOSURE", "ABORT");
    ASSERT_TRUE(
        client_->WaitUntil([&] { return client_->State("CCD_EXPOSURE") != IPS_BUSY; }, StateLimit));
    // Gives a frame sent in spite of the abort time to arrive before the count is taken.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(client_->BlobCount(), 0u) << "no frame for the aborted exposure";

    const FitsImage image = Expose(0.2);
    EXPECT_EQ(image.columns, maxX_);
    // Exactly one BLOB in all, so no late frame of the aborted exposure slipped in along with the
    // new one.
    EXPECT_EQ(client_->BlobCount(), 1u);
    EXPECT_LT(SecondsSince(start), 60.0);
    if (GetParam().brantis) {
        const e2e::TestConfig config;
        ExpectWholeFrameRamp(image, config);
    }
}

// The last argument names each instance after its driver, so test names end in /Brantis or
// /IndiSimulator instead of a number.
INSTANTIATE_TEST_SUITE_P(Drivers, StandardCcdTest, ::testing::Values(Brantis, IndiSimulator),
                         [](const auto &instance) { return std::string(instance.param.name); });

// ---- The Brantis driver's own behaviour ------------------------------------------------------

class BrantisCcdTest : public IndiFixture {};

// A readout of 13 s (1024 rows of 519 pixels at 40 kHz) is cut short at once by the abort:
// no frame, and the next exposure gives the ramp.
TEST_F(BrantisCcdTest, AbortDuringTheReadoutGivesNoFrameAndTheNextOneWorks) {
    e2e::TestConfig config;
    config.adcOption = 0; // 40 kHz, 16 bits
    config.ccd.serialSize = 512;
    config.ccd.parallelSize = 1024;
    StartServer(Brantis, config);
    ASSERT_EQ(ConnectDevice(), IPS_OK);

    client_->SetNumbers("CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.1}});
    ASSERT_TRUE(client_->WaitUntil(
        [&] {
            // Both parts are needed: the time left may be 0 without an exposure running, and the
            // state is busy during the exposure too. Busy with nothing left means the readout is
            // under way.
            return client_->State("CCD_EXPOSURE") == IPS_BUSY &&
                   client_->Number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE") == 0;
        },
        StateLimit))
        << "the exposure ended and its readout began";
    // Lets the readout get going, so that the abort falls well inside its 13 s and not on its
    // first moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto abort = Clock::now();
    client_->SetSwitch("CCD_ABORT_EXPOSURE", "ABORT");
    ASSERT_TRUE(
        client_->WaitUntil([&] { return client_->State("CCD_EXPOSURE") != IPS_BUSY; }, StateLimit));
    // Less than half of the full readout, so a driver that read the frame to its end before
    // answering would fail.
    EXPECT_LT(SecondsSince(abort), 6.0)
        << "the readout was not waited for (a loaded machine may be slow)";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(client_->BlobCount(), 0u) << "no frame for the aborted readout";

    // Four rows instead of 1024 keep the second readout short. Starting at row 100 also shows that
    // the new region is used: rows 100 to 103, inclusive.
    SetFrameAndBinning(0, 100, 512, 4, 1);
    const FitsImage image = Expose(0.1);
    ExpectRamp(image, {0, 511, 1, 100, 103, 1}, e2e::AdcBitsOf(config.adcOption));
}

// SIMULATION on and no library file named: the simulator variant beside the driver.
TEST_F(BrantisCcdTest, SimulationLoadsTheSimulatorVariant) {
    StartServer(Brantis);
    ASSERT_EQ(ConnectDevice(), IPS_OK);
    // Compares the file name without its folder, as the driver picks the folder itself when no
    // path was given.
    EXPECT_TRUE(MessageNamesLibrary(SimulatorLibraryFile().filename().string()));
}

// A library file named by the user: a wrong one is refused with its path and the driver lives
// on; a right one is used, and once saved in the INDI configuration it is there after a
// restart of the server.
TEST_F(BrantisCcdTest, LibraryFileIsUsedAndKeptInTheIndiConfiguration) {
    StartServer(Brantis);
    const std::string missing = (home_->Folder() / "no-such-library.so").string();
    // The path must be in place before connecting, because the alert and the message naming it are
    // expected from the connection attempt.
    SetLibraryFile(missing);
    EXPECT_EQ(ConnectDevice(), IPS_ALERT);
    EXPECT_TRUE(client_->MessageContains(missing));
    EXPECT_TRUE(server_->Running()) << "the driver lives on";

    const std::string simulator = SimulatorLibraryFile().string();
    SetLibraryFile(simulator);
    // Written under HOME, which points to the test's own folder, so the user's INDI settings are
    // left alone.
    client_->SetSwitch("CONFIG_PROCESS", "CONFIG_SAVE");
    ASSERT_TRUE(client_->WaitForState("CONFIG_PROCESS", IPS_OK, StateLimit));

    RestartServer();
    // Nothing sets the path after the restart, so its appearance here can only come from the saved
    // configuration.
    ASSERT_TRUE(client_->WaitUntil(
        [&] { return client_->Text("DRIVER_LIBRARY", "PATH") == simulator; }, StartLimit))
        << "the library file from the INDI configuration";
    ASSERT_EQ(ConnectDevice(), IPS_OK);
    EXPECT_TRUE(MessageNamesLibrary(simulator));
}

// The camera's modes as switches: the one chosen is the camera's from the next exposure on.
TEST_F(BrantisCcdTest, ChosenClearModeIsTakenByTheNextExposure) {
    StartServer(Brantis);
    ASSERT_EQ(ConnectDevice(), IPS_OK);
    ASSERT_TRUE(client_->WaitForProperty("CAMERA_PARAMETERS", StateLimit)); // defined last
    // Read before the change, and required to differ from 3, so that finding 3 after the exposure
    // proves that the switch took effect.
    const std::string own = client_->Text("CAMERA_PARAMETERS", "ClearModeParam");
    ASSERT_NE(own, "3");
    ASSERT_TRUE(client_->SwitchOn("CLEAR_MODE", "MODE_" + own))
        << "the camera's own mode is on at first";
    client_->SetSwitch("CLEAR_MODE", "MODE_3"); // also clears after every frame
    ASSERT_TRUE(client_->WaitForState("CLEAR_MODE", IPS_OK, StateLimit));
    // The frame itself does not matter; the exposure is what carries the chosen mode to the
    // camera.
    Expose(0.1);
    EXPECT_EQ(client_->Text("CAMERA_PARAMETERS", "ClearModeParam"), "3");
}

TEST_F(BrantisCcdTest, NoStoredConfigurationSaysWhatToRun) {
    // Must precede StartServer, which removes the registry file before the driver starts.
    removeConfiguration_ = true;
    StartServer(Brantis);
    ASSERT_EQ(ConnectDevice(), IPS_ALERT);
    EXPECT_TRUE(client_->MessageContains("No camera configuration is stored"));
    EXPECT_TRUE(client_->MessageContains("brantis-config-defaults"));
    EXPECT_TRUE(server_->Running()) << "the driver lives on";
}

// Another program holding the simulated card: the capture tool in a long exposure, until it is
// told to stop. The card is held once its lock file is locked.
class CardHoldingProgram {
public:
    // Starts the program with the current environment, so it has to be made after StartServer has
    // prepared that.
    explicit CardHoldingProgram(const std::filesystem::path &folder) {
        const std::string output = (folder / "frames").string();
        const std::vector<std::string> arguments{BRANTIS_CAPTURE_PROGRAM,
                                                 "--driver",
                                                 KEVRA_BRANTIS_SIM_LIBRARY,
                                                 "-q",
                                                 "-e",
                                                 "120",
                                                 "-o",
                                                 output};
        // The pointers refer to the strings in arguments, which must therefore stay alive and
        // unchanged until the spawn returns. The list ends with a null pointer, as posix_spawn
        // expects.
        std::vector<char *> argv;
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            // A pid of -1 makes HoldsTheCard return false at once and LetGo do nothing, so a
            // program that failed to start shows up as a failed assertion.
            pid_ = -1;
        }
    }
    ~CardHoldingProgram() { LetGo(); }
    CardHoldingProgram(const CardHoldingProgram &) = delete;
    CardHoldingProgram &operator=(const CardHoldingProgram &) = delete;

    // Probes the lock by trying to take it. BRANTIS_SIM_STATE must be set, since the lock's path
    // is built from it.
    bool HoldsTheCard(std::chrono::seconds limit) const {
        const std::string lock = std::string(std::getenv("BRANTIS_SIM_STATE")) + ".lock";
        // The pause sits in the loop's step, so it also happens on continue, while the lock file
        // does not exist yet.
        for (const auto start = Clock::now(); pid_ > 0 && Clock::now() - start < limit;
             std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            // LOCK_NB makes the attempt return instead of waiting, so a failure is taken to mean
            // that another process has the lock.
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd); // also lets go of the lock if it was ours
            if (held) {
                return true;
            }
        }
        return false;
    }
    // Ctrl-C's signal: the tool aborts the exposure and lets go of the camera.
    void LetGo() {
        // Waits for the program to end, so it no longer holds the card's lock when this returns.
        // Resetting the pid lets the destructor call this again without signalling a process
        // number that may have been reused.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

TEST_F(BrantisCcdTest, CameraUsedByAnotherProgramIsRefusedUntilItLetsGo) {
    StartServer(Brantis);
    CardHoldingProgram capture(home_->Folder());
    // Without this wait the driver could reach the card first, and the refusal expected below
    // would not come.
    ASSERT_TRUE(capture.HoldsTheCard(std::chrono::seconds(30))) << "the capture tool did not start";
    EXPECT_EQ(ConnectDevice(), IPS_ALERT);
    EXPECT_TRUE(client_->MessageContains("error 119 (c0_cam_reserved)"));
    // The pid is compared while the program still runs; after LetGo it would be -1.
    EXPECT_TRUE(client_->MessageContains("in use by process " + std::to_string(capture.Pid())));
    EXPECT_TRUE(client_->MessageContains("in use by another program"));

    capture.LetGo();
    // Simulation is already on, so CONNECT alone is sent again; the same driver process must
    // recover without a restart.
    client_->SetSwitch("CONNECTION", "CONNECT");
    EXPECT_TRUE(client_->WaitForState("CONNECTION", IPS_OK, StartLimit));
}

TEST_F(BrantisCcdTest, FailedFrameIsReportedWithItsCodeAndTheDriverLivesOn) {
    ::setenv("BRANTIS_SIM_FAULT", "short-frame=100", 1); // the unit sends 100 words a frame
    // The fault was set just before, as the driver inherits its environment here; TearDown removes
    // it for the tests that follow.
    StartServer(Brantis);
    ASSERT_EQ(ConnectDevice(), IPS_OK);
    client_->SetNumbers("CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.1}});
    ASSERT_TRUE(client_->WaitForState("CCD_EXPOSURE", IPS_ALERT, FrameLimit));
    EXPECT_TRUE(client_->MessageContains("error 169 (c0_exp_missing_data)"));
    // A frame that is too short must not reach the client as if it were whole.
    EXPECT_EQ(client_->BlobCount(), 0u);

    // Disconnecting after the failure shows that the driver still answers, which the check that
    // the server runs would not prove.
    client_->SetSwitch("CONNECTION", "DISCONNECT");
    EXPECT_TRUE(client_->WaitUntil([&] { return client_->SwitchOn("CONNECTION", "DISCONNECT"); },
                                   StateLimit));
    EXPECT_TRUE(server_->Running());
}

} // namespace
} // namespace inditest
