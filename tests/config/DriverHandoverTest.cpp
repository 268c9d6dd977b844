// What the configuration program saves is what the driver loads at pl_kevra_init: both over
// the current user's real registry store.
#include "BrantisConfigSystem.h"
#include "KevraBrantisCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

class DriverHandover : public ::testing::Test {
protected:
    DriverHandover() {
        char pattern[] = "/tmp/brantis-handover-test-XXXXXX";
        Folder = mkdtemp(pattern);
        const char *previous = std::getenv("XDG_CONFIG_HOME");
        Saved = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
        Config.SetKey(brantis::ConfigurationKeyPath);
    }
    ~DriverHandover() override {
        if (Saved)
            setenv("XDG_CONFIG_HOME", Saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(Folder);
    }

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
    EXPECT_FALSE(setup.MPPClocking || setup.MPPExposure || setup.FrameTransfer);
}

TEST_F(DriverHandover, EditedConfigurationReachesTheDriver) {
    Config.LoadFromRegistry();
    Config.FixAddressAt(0x300, 0x340); // the empty bus takes the writes
    Config.SetADCOption(5);
    Config.SetShutterOpenDelay(65535);
    Config.SetShutterCloseDelay(25);
    Config.SetPreampOnDelay(7);
    Config.SetPreampOffDelay(100000);
    TCCDListInterface *list = Config.GetCCDList();
    TCCDInterface *mine = list->GetItem(list->Add("My CCD"));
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

} // namespace
