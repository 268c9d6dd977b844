// A process killed while it saves the configuration never leaves a mixed or lost store: a
// reader, through the configuration program's loader and through the driver's, always finds
// configuration A or B whole.
#include "BrantisConfigSystem.h"
#include "ConfigurationKey.h"
#include "CrashSafetyConfigs.h"
#include "KevraBrantisCode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hardening {
namespace {

using namespace std::chrono_literals;

// Every stored field has to agree, so a mixture such as A's "KAF 1000" with B's open delay of 21
// matches neither configuration and is counted as mixed.
bool Matches(const StoredConfiguration &c, const TBrantisConfig &config) {
    return config.GetActiveCCD() == c.ActiveCCD && config.GetADCOption() == c.ADCOption &&
           config.GetShutterOpenDelay() == c.ShutterOpenDelay &&
           config.GetShutterCloseDelay() == c.ShutterCloseDelay &&
           config.GetPreampOnDelay() == c.PreampOnDelay &&
           config.GetPreampOffDelay() == c.PreampOffDelay;
}

// The driver's side is compared without the ADC option. The cast avoids comparing signed with
// unsigned, and strcmp compares the names' text, not their addresses.
bool Matches(const StoredConfiguration &c, const brantis::TCameraSetup &setup) {
    return std::strcmp(setup.ActiveCCD, c.ActiveCCD) == 0 &&
           setup.ShutterOpenDelay == c.ShutterOpenDelay &&
           setup.ShutterCloseDelay == c.ShutterCloseDelay &&
           setup.PreampOnDelay == c.PreampOnDelay &&
           setup.PreampOffDelay == uint32_t(c.PreampOffDelay);
}

// Configuration A reads "KAF 1000, ADC option 1, delays 11/12/13/1001", which lets a failure show
// which fields came from which save.
std::string Describe(const TBrantisConfig &config) {
    return config.GetActiveCCD() + ", ADC option " + std::to_string(config.GetADCOption()) +
           ", delays " + std::to_string(config.GetShutterOpenDelay()) + "/" +
           std::to_string(config.GetShutterCloseDelay()) + "/" +
           std::to_string(config.GetPreampOnDelay()) + "/" +
           std::to_string(config.GetPreampOffDelay());
}

class ConfigCrashSafety : public ::testing::Test {
protected:
    ConfigCrashSafety() {
        char pattern[] = "/tmp/brantis-crash-safety-XXXXXX";
        Folder = mkdtemp(pattern);
        // The saver inherits this variable through fork and exec, so it writes to the same store
        // that this process reads.
        setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
    }
    ~ConfigCrashSafety() override {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(Folder);
    }

    // Starts the saver and waits (bounded) until it has begun its loop.
    pid_t StartSaver() {
        int channel[2];
        if (pipe(channel) != 0)
            return -1;
        const pid_t child = fork();
        // The reader thread is running during the fork but does not exist in the child. A lock it
        // held, in the allocator for instance, would stay locked there, so the child makes only a
        // few direct calls before exec.
        if (child == 0) {
            dup2(channel[1], STDOUT_FILENO);
            close(channel[0]);
            close(channel[1]);
            execl(BRANTIS_CONFIG_SAVER, BRANTIS_CONFIG_SAVER, static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied
            // from the test process.
            _exit(127);
        }
        // With the parent's write end closed, a child that dies early makes poll return at once on
        // the hang-up, not after the full 10 seconds.
        close(channel[1]);
        char ready = 0;
        pollfd entry{channel[0], POLLIN, 0};
        if (poll(&entry, 1, 10000) == 1)
            (void)!read(channel[0], &ready, 1);
        // From here on the saver must not print to its standard output: the write would raise
        // SIGPIPE, and the test would take that death for its own kill.
        close(channel[0]);
        return child;
    }

    std::string Folder;
};

TEST_F(ConfigCrashSafety, KilledSaverLeavesAOrBWhole) {
    {
        // A whole configuration must be in the store before the reader starts, or its first loads
        // would find neither A nor B.
        TBrantisConfig first;
        first.SetKey(platform::ConfigurationKeyPath);
        first.InstallBuiltInCCDs();
        Apply(ConfigurationA, first);
        first.SaveToRegistry();
    }

    std::atomic<bool> stop{false};
    std::atomic<int> loads{0}, mixed{0};
    // A plain string shared without a lock: the reader thread alone writes it, and the main thread
    // reads it only after the join.
    std::string firstBad;
    std::thread reader([&] {
        while (!stop) {
            TBrantisConfig config;
            config.SetKey(platform::ConfigurationKeyPath);
            try {
                config.LoadFromRegistry();
                // The driver loads into a global, so it is reset first; otherwise values left from
                // the previous round could pass for a good load.
                brantis::ResetDriverDefaults();
                brantis::LoadDriverConfiguration();
            } catch (const std::exception &error) {
                if (mixed++ == 0)
                    firstBad = std::string("a load failed: ") + error.what();
                ++loads;
                continue;
            }
            // The two loaders are judged separately, because the saver may finish a save between
            // them: A from one and B from the other is a valid result.
            const bool configWhole =
                Matches(ConfigurationA, config) || Matches(ConfigurationB, config);
            const bool driverWhole = Matches(ConfigurationA, brantis::CameraSetup) ||
                                     Matches(ConfigurationB, brantis::CameraSetup);
            if ((!configWhole || !driverWhole) && mixed++ == 0)
                firstBad = configWhole
                               ? std::string("driver loaded ") + brantis::CameraSetup.ActiveCCD
                               : Describe(config);
            ++loads;
        }
    });

    // The fixed seed repeats the same series of delays, up to 40 ms, in each run, though where in
    // a save a kill lands still varies.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int kills = 0;
    while (kills < 200 && std::chrono::steady_clock::now() < deadline) {
        const pid_t saver = StartSaver();
        ASSERT_GT(saver, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(saver, SIGKILL);
        int status = 0;
        // Waiting reaps the saver and ensures it is gone before the next one starts, so there is
        // one writer at a time.
        waitpid(saver, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << status;
        ++kills;
    }
    stop = true;
    reader.join();

    RecordProperty("kills", kills);
    RecordProperty("loads", loads.load());
    // These two limits keep an idle run from passing: a slow machine must still reach 10 kills,
    // and the reader must have loaded more often than the saver was killed.
    EXPECT_GE(kills, 10) << "too few kills in the time allowed to show anything";
    EXPECT_GT(loads.load(), kills);
    EXPECT_EQ(mixed.load(), 0) << "first bad load: " << firstBad;

    // After the last kill, the store still holds one of the two.
    TBrantisConfig last;
    last.SetKey(platform::ConfigurationKeyPath);
    last.LoadFromRegistry();
    EXPECT_TRUE(Matches(ConfigurationA, last) || Matches(ConfigurationB, last)) << Describe(last);

    // The kills leave temporary files behind; the next save clears them away.
    last.SaveToRegistry();
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(Folder + "/corvane"))
        left.push_back(entry.path().filename().string());
    // Comparing the whole list also rules out backup copies, and with a single expected entry the
    // unspecified directory order does not matter.
    EXPECT_EQ(left, std::vector<std::string>{"registry.reg"});
}

} // namespace
} // namespace hardening
