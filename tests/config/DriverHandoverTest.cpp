// What the configuration program saves is what the driver loads at pl_kevra_init: both over
// the current user's real registry store.
#include "BrantisConfigCCD.h"
#include "BrantisConfigSystem.h"
#include "ConfigurationKey.h"
#include "KevraBrantisCode.h"
#include "kevra/kevra.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Takes configurations from the saving side to the driver side through a real registry store. The
// fixture points XDG_CONFIG_HOME at a fresh temporary folder, so both sides meet in a private
// file, and puts the variable back afterwards. Tests that use Config load it first, edit and save
// it, then call DriverLoads, which fills the global CameraSetup from that store. The last test
// leaves Config alone and runs pl_kevra_init in a child process, where a hang can be ended.
class DriverHandover : public ::testing::Test {
protected:
    DriverHandover() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/brantis-handover-test-XXXXXX";
        Folder = mkdtemp(pattern);
        const char *previous = std::getenv("XDG_CONFIG_HOME");
        // An unset variable is kept apart from one set to empty text, so the destructor can
        // restore either state. The text is copied because the pointer from getenv need not
        // survive the setenv below.
        Saved = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
        Config.SetKey(platform::ConfigurationKeyPath);
    }
    ~DriverHandover() override {
        if (Saved)
            setenv("XDG_CONFIG_HOME", Saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(Folder);
    }

    // The reset comes first so that a value absent from the store shows up as the driver's default
    // and not as a leftover of an earlier load. The result refers to the one global setup, so a
    // later call changes what an earlier reference shows.
    const brantis::TCameraSetup &DriverLoads() {
        brantis::ResetDriverDefaults();
        brantis::LoadDriverConfiguration();
        return brantis::CameraSetup;
    }

    std::string Folder;
    std::optional<std::string> Saved;
    TBrantisConfig Config;
};

TEST_F(DriverHandover, DefaultConfigurationReachesTheDriver) {
    Config.LoadFromRegistry(); // nothing stored yet: the defaults
    Config.SaveToRegistry();
    const brantis::TCameraSetup &setup = DriverLoads();
    EXPECT_EQ(setup.Address, 0x220);
    EXPECT_EQ(setup.AdcSpeed, 2);
    EXPECT_EQ(setup.AdcBits, 14);
    EXPECT_EQ(setup.ShutterOpenDelay, 10);
    EXPECT_EQ(setup.ShutterCloseDelay, 10);
    EXPECT_EQ(setup.PreampOnDelay, 0);
    EXPECT_EQ(setup.PreampOffDelay, 5000u);
    EXPECT_STREQ(setup.ActiveCCD, "KAF 1400");
    EXPECT_EQ(setup.SerialSize, 1317);
    EXPECT_EQ(setup.ParallelSize, 1035);
    EXPECT_EQ(setup.PreScan, 26);
    EXPECT_EQ(setup.PostScan, 5);
    EXPECT_EQ(setup.ParallelDelay, 42);
    EXPECT_EQ(setup.ParallelStates, 6);
    EXPECT_EQ(setup.PreflashDelay, 0);
    EXPECT_EQ(setup.ClearCount, 5);
    // The three flags share one expectation: it fails if one of them is set, without telling
    // which.
    EXPECT_FALSE(setup.MPPClocking || setup.MPPExposure || setup.FrameTransfer);
}

TEST_F(DriverHandover, EditedConfigurationReachesTheDriver) {
    Config.LoadFromRegistry();
    Config.FixAddressAt(0x300, 0x340); // the empty bus takes the writes
    // One option number becomes two driver fields: option 5 arrives as speed 3 with 12 bits, where
    // the default gave 2 and 14.
    Config.SetADCOption(5);
    // 65535 is the largest unsigned 16-bit value; a signed 16-bit step on the way would turn it
    // into -1.
    Config.SetShutterOpenDelay(65535);
    Config.SetShutterCloseDelay(25);
    Config.SetPreampOnDelay(7);
    // This value needs more than 16 bits: cut to 16 it would arrive as 100000 - 65536 = 34464.
    Config.SetPreampOffDelay(100000);
    TCCDListInterface *list = Config.GetCCDList();
    TCCDInterface *mine = list->GetItem(list->Add("My CCD"));
    // The copy supplies the geometry expected below, 384 by 580. It comes before the two setters
    // so that it cannot overwrite their values.
    mine->Assign(list->GetItem(list->IndexOf("TH 7863")));
    mine->SetMPPClocking(true);
    mine->SetClearCount(9);
    Config.SetActiveCCD("my ccd");
    Config.SaveToRegistry();

    const brantis::TCameraSetup &setup = DriverLoads();
    EXPECT_EQ(setup.Address, 0x340);
    EXPECT_EQ(setup.AdcSpeed, 3);
    EXPECT_EQ(setup.AdcBits, 12);
    EXPECT_EQ(setup.ShutterOpenDelay, 65535);
    EXPECT_EQ(setup.ShutterCloseDelay, 25);
    EXPECT_EQ(setup.PreampOnDelay, 7);
    EXPECT_EQ(setup.PreampOffDelay, 100000u);
    EXPECT_STREQ(setup.ActiveCCD, "my ccd"); // the registry finds the subkey without regard to case
    EXPECT_EQ(setup.SerialSize, 384);
    EXPECT_EQ(setup.ParallelSize, 580);
    EXPECT_EQ(setup.PreScan, 7);
    EXPECT_EQ(setup.PostScan, 14);
    EXPECT_EQ(setup.ParallelDelay, 9);
    EXPECT_EQ(setup.ParallelStates, 6);
    EXPECT_EQ(setup.PreflashDelay, 70);
    EXPECT_EQ(setup.ClearCount, 9);
    EXPECT_TRUE(setup.MPPClocking);
    EXPECT_FALSE(setup.MPPExposure);
    EXPECT_TRUE(setup.FrameTransfer);
}

// The window asks before saving a CCD geometry that the model calls unworkable; those are
// exactly the geometries the driver does not load as saved.
TEST_F(DriverHandover, GeometryCalledUnworkableIsTheGeometryTheDriverDoesNotTake) {
    // One geometry and the exact text CCDGeometryProblem gives for it. The text also decides the
    // driver half of the check: empty means the driver must load all four numbers unchanged.
    struct Row {
        int32_t columns, rows, preScan, postScan;
        const char *problem; // empty: workable
    };
    // The rows sit on both sides of each limit: sizes 1 and 65535 pass while 0 and 65536 fail, and
    // with 100 columns a scan of 99 passes while 100 fails. The row with 99 and 99 passes although
    // they add up to 198, so each scan is compared with the columns on its own.
    const Row rows[] = {
        {1317, 1035, 26, 5, ""},
        {1, 1, 0, 0, ""},
        {65535, 65535, 0, 0, ""},
        {100, 10, 99, 99, ""},
        {0, 0, 0, 0, "it has 0 columns and 0 rows, and the camera needs at least one of each"},
        {0, 10, 0, 0, "it has 0 columns and 10 rows, and the camera needs at least one of each"},
        {10, 0, 0, 0, "it has 10 columns and 0 rows, and the camera needs at least one of each"},
        {65536, 10, 0, 0,
         "it has 65536 columns and 10 rows, and the camera takes at most 65535 of each"},
        {100, 10, 100, 0,
         "its pre-scan of 100 columns is not smaller than its 100 columns, and the camera "
         "driver would drop it"},
        {100, 10, 0, 150,
         "its post-scan of 150 columns is not smaller than its 100 columns, and the camera "
         "driver would drop it"},
    };
    Config.LoadFromRegistry();
    TCCDListInterface *list = Config.GetCCDList();
    TCCDInterface *ccd = list->GetItem(list->Add("Trial"));
    // The driver takes its geometry from the active CCD, so the entry under trial has to be the
    // active one.
    Config.SetActiveCCD("Trial");
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.columns) + " x " + std::to_string(row.rows) + ", " +
                     std::to_string(row.preScan) + " + " + std::to_string(row.postScan));
        // The same entry serves every row, so all four numbers are set each time and nothing
        // carries over from the row before.
        ccd->SetSerialSize(row.columns);
        ccd->SetParallelSize(row.rows);
        ccd->SetPreScan(row.preScan);
        ccd->SetPostScan(row.postScan);
        EXPECT_EQ(CCDGeometryProblem(*ccd), row.problem);
        Config.SaveToRegistry();
        const brantis::TCameraSetup &setup = DriverLoads();
        // A single number that comes back different, such as a dropped pre-scan, is enough to
        // count the geometry as not taken.
        const bool takenAsSaved = setup.SerialSize == row.columns &&
                                  setup.ParallelSize == row.rows && setup.PreScan == row.preScan &&
                                  setup.PostScan == row.postScan;
        EXPECT_EQ(takenAsSaved, *row.problem == '\0');
    }
}

// A FIFO where the store's file belongs: pl_kevra_init returns at once on the defaults
// instead of waiting for a writer that never comes.
TEST_F(DriverHandover, AFifoInPlaceOfTheStoreDoesNotHoldUpTheDriver) {
    // mkfifo creates only the last path element, so the folder has to exist first.
    std::filesystem::create_directories(Folder + "/corvane");
    ASSERT_EQ(mkfifo((Folder + "/corvane/registry.reg").c_str(), 0600), 0);
    // The load runs in a child because a blocked open would hold up the whole test program.
    // Expectations made there would not reach the parent, so the result travels in the exit
    // status.
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);       // a hang ends the child, and the test fails
        pl_kevra_init(); // the empty bus answers nothing; the loading is what counts
        // _exit skips the exit handlers and the fixture's destructor, so the child does not remove
        // the folder the parent still uses. SerialSize 0 means that no CCD geometry was loaded.
        _exit(brantis::CameraSetup.SerialSize == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // If the alarm ends the child, WIFEXITED is false and the raw status is printed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
