// The simulator variant's port layer as a process gets it: the active CCD from the
// registry, the settings from the environment, and the card's state shared through the
// state file with other processes.
#include "CardState.h"
#include "RegistryGeometry.h"

#include <ConfigurationKey.h>
#include <PortIO.h>
#include <Registry.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

using namespace sim;

const char *const Key = platform::ConfigurationKeyPath;

// A key below ours. Built by appending: gcc 12 takes `std::string(Key) + "\\" + name`, once
// inlined, for a copy past the end of a string (-Warray-bounds).
std::string Subkey(const std::string &name) {
    std::string path(Key);
    path += '\\';
    path += name;
    return path;
}

class SimulatedPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("brantis-sim-ports-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Remember("XDG_CONFIG_HOME", folder.c_str());
        Remember("BRANTIS_SIM_STATE", (folder / "card.state").c_str());
        Remember("BRANTIS_SIM_SCENE", "ramp");
        Remember("BRANTIS_SIM_TIME_FACTOR", "0");
    }
    void TearDown() override {
        for (const auto &[name, value] : saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        std::filesystem::remove_all(folder);
    }
    void Remember(const std::string &name, const char *value) {
        const char *old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value, 1);
    }
    // A configuration whose active CCD `name` has the given sizes (none: no subkey).
    void Configure(const std::string &name, std::optional<CcdGeometry> ccd) {
        auto registry = platform::OpenCurrentUserRegistry();
        registry->OpenKey(Key, true)->WriteString("ActiveCCD", "  " + name + " ");
        if (ccd) {
            auto key = registry->OpenKey(Subkey(name), true);
            key->WriteDword("SerialSize", ccd->serialSize);
            key->WriteDword("ParallelSize", ccd->parallelSize);
            key->WriteDword("PreScan", ccd->preScan);
            key->WriteDword("PostScan", ccd->postScan);
        }
        registry->Commit();
    }

    std::filesystem::path folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(SimulatedPortsTest, ActiveCcdGeometryComesFromTheRegistry) {
    std::string problem;
    EXPECT_FALSE(ReadActiveCcdGeometry(problem)) << "no configuration";
    EXPECT_EQ(problem, "");

    Configure("KAF 0400", CcdGeometry{768, 512, 14, 6});
    const auto geometry = ReadActiveCcdGeometry(problem);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(*geometry, (CcdGeometry{768, 512, 14, 6}));

    Configure("Ghost", std::nullopt);
    EXPECT_FALSE(ReadActiveCcdGeometry(problem));
    EXPECT_NE(problem.find("Ghost"), std::string::npos);

    Configure("Flat", CcdGeometry{768, 0, 0, 0});
    problem.clear();
    EXPECT_FALSE(ReadActiveCcdGeometry(problem));
    EXPECT_NE(problem.find("unusable"), std::string::npos);
}

// The simulator's head must be the CCD the driver loads, so it names it by the driver's rule.
TEST_F(SimulatedPortsTest, ActiveCcdIsTheOneTheDriverTakes) {
    const auto store = [](const std::string &activeCCD, const std::string &extraKey = "") {
        auto registry = platform::OpenCurrentUserRegistry();
        if (!extraKey.empty())
            registry->OpenKey(Subkey(extraKey), true)->WriteDword("SerialSize", 64);
        registry->OpenKey(Key, true)->WriteString("ActiveCCD", activeCCD);
        registry->Commit();
    };
    std::string problem;
    // Stored longer than 16 bytes: the driver keeps the first 16 and reads that subkey.
    Configure("ABCDEFGHIJKLMNOP", CcdGeometry{100, 80, 2, 3});
    store("ABCDEFGHIJKLMNOPQRST");
    const auto geometry = ReadActiveCcdGeometry(problem);
    ASSERT_TRUE(geometry) << problem;
    EXPECT_EQ(*geometry, (CcdGeometry{100, 80, 2, 3}));

    // A backslash would reach a key further down: no CCD has such a name.
    Configure("KAF", CcdGeometry{200, 100, 0, 0});
    store("KAF\\1400", "KAF\\1400");
    problem.clear();
    EXPECT_FALSE(ReadActiveCcdGeometry(problem));
    EXPECT_NE(problem.find("no definition"), std::string::npos) << problem;
}

TEST_F(SimulatedPortsTest, CardStateIsSharedWithOtherProcessesThroughTheStateFile) {
    const std::filesystem::path stateFile = folder / "card.state";
    SaveCardState(stateFile, CardState{AddressMode::Auto, 0x300, {}});
    auto ports = platform::CreateDefaultPorts();
    EXPECT_EQ(ports->ReadByte(0x300), 0x5A);
    EXPECT_EQ(ports->ReadByte(0x221), 0xFF);

    // Program 0x240 (code 0x04): the file records it for the power cycle.
    ports->WriteByte(0x303, 0x10);
    for (uint8_t bit : {0, 0, 1, 0, 0, 1, 0, 0}) {
        ports->WriteByte(0x307, bit);
    }
    ports->WriteByte(0x303, 0);
    EXPECT_EQ(LoadCardState(stateFile), (CardState{AddressMode::Auto, 0x300, 0x240}));

    // The card tool cycles the power in another process; this one notices within a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a distinct file time
    CardState cycled = LoadCardState(stateFile);
    cycled.PowerCycle();
    SaveCardState(stateFile, cycled);
    bool moved = false;
    for (int poll = 0; poll < 100 && !moved; ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        moved = ports->ReadByte(0x241) != 0xFF;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(ports->ReadByte(0x241) & 0xE0, 0x80 | 0x20) << "FIFO status of the fixed card";
    EXPECT_EQ(ports->ReadByte(0x300), 0xFF);
}

} // namespace
