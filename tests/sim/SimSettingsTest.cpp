// The simulator's settings from the environment.
#include "SimSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace sim;

// Reads the simulator's settings from real environment variables and checks the values taken, the
// defaults kept and the problems reported. For a value it refuses, ReadSimSettings adds one
// problem naming the variable and goes on with the default. The environment belongs to the whole
// process, so the fixture clears the variables before and after each test, and the loops over
// cases clear them again in between. The sky settings are walked through the SceneSettings table,
// so an entry added there is tested with no change here.
class SimSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        for (const char *name :
             {"BRANTIS_SIM_SCENE", "BRANTIS_SIM_SEED", "BRANTIS_SIM_TIME_FACTOR",
              "BRANTIS_SIM_STATE", "BRANTIS_SIM_ANTIBLOOMING", "BRANTIS_SIM_FIFO_OVERFLOW"}) {
            ::unsetenv(name);
        }
        for (const SceneSetting &setting : SceneSettings) {
            ::unsetenv(setting.variable);
        }
    }
};

TEST_F(SimSettingsTest, DefaultsWithoutTheEnvironment) {
    std::vector<std::string> problems;
    const SimSettings settings = ReadSimSettings(problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(settings.scene, "sky");
    EXPECT_EQ(settings.seed, 1u);
    EXPECT_EQ(settings.timeFactor, 1.0);
    EXPECT_EQ(settings.stateFile, DefaultStateFile());
    EXPECT_EQ(settings.geometry, (CcdGeometry{1317, 1035, 26, 5})) << "a KAF 1400";
    EXPECT_FALSE(settings.antiBlooming);
    EXPECT_TRUE(settings.fifoOverflows);
    for (const SceneSetting &setting : SceneSettings) {
        // The field is a pointer to a member, so one loop can compare each entry of the table with
        // the same member of a default SceneParameters.
        EXPECT_EQ(settings.sky.*setting.field, SceneParameters{}.*setting.field)
            << setting.variable;
    }
}

struct VariableCase {
    const char *name;
    const char *value;
    bool accepted;
};

TEST_F(SimSettingsTest, EachVariableIsTakenOrNamedAsAProblem) {
    const VariableCase cases[] = {
        {"BRANTIS_SIM_SCENE", "ramp", true},        {"BRANTIS_SIM_SCENE", "moon", false},
        {"BRANTIS_SIM_SCENE", "flat", true},        {"BRANTIS_SIM_ANTIBLOOMING", "1", true},
        {"BRANTIS_SIM_ANTIBLOOMING", "0", true},    {"BRANTIS_SIM_ANTIBLOOMING", "yes", false},
        {"BRANTIS_SIM_SEED", "12345", true},        {"BRANTIS_SIM_SEED", "0x10", true},
        {"BRANTIS_SIM_SEED", "-3", false},          {"BRANTIS_SIM_SEED", "7x", false},
        {"BRANTIS_SIM_TIME_FACTOR", "100", true},   {"BRANTIS_SIM_TIME_FACTOR", "0", true},
        {"BRANTIS_SIM_TIME_FACTOR", "0.5", true},   {"BRANTIS_SIM_TIME_FACTOR", "-1", false},
        {"BRANTIS_SIM_TIME_FACTOR", "fast", false}, {"BRANTIS_SIM_TIME_FACTOR", "inf", false},
        {"BRANTIS_SIM_FIFO_OVERFLOW", "0", true},   {"BRANTIS_SIM_FIFO_OVERFLOW", "1", true},
        {"BRANTIS_SIM_FIFO_OVERFLOW", "no", false},
    };
    for (const VariableCase &c : cases) {
        // Without this, variables set by earlier cases would stay: the refused "moon" would add
        // its problem to later cases and break the count of one.
        Clear();
        ::setenv(c.name, c.value, 1);
        std::vector<std::string> problems;
        const SimSettings settings = ReadSimSettings(problems);
        if (c.accepted) {
            EXPECT_TRUE(problems.empty()) << c.name << "=" << c.value;
        } else {
            ASSERT_EQ(problems.size(), 1u) << c.name << "=" << c.value;
            EXPECT_NE(problems[0].find(c.name), std::string::npos);
            EXPECT_EQ(settings.scene, "sky");
            EXPECT_EQ(settings.seed, 1u);
            EXPECT_EQ(settings.timeFactor, 1.0);
            EXPECT_FALSE(settings.antiBlooming);
            EXPECT_TRUE(settings.fifoOverflows);
        }
    }
    ::setenv("BRANTIS_SIM_SEED", "0x10", 1);
    ::setenv("BRANTIS_SIM_TIME_FACTOR", "0.5", 1);
    ::setenv("BRANTIS_SIM_STATE", "/tmp/somewhere/card.state", 1);
    ::setenv("BRANTIS_SIM_FIFO_OVERFLOW", "0", 1);
    // The last case left BRANTIS_SIM_FIFO_OVERFLOW at "no"; this read relies on the overwriting
    // setenv just above to replace it.
    std::vector<std::string> problems;
    const SimSettings settings = ReadSimSettings(problems);
    // The prefix makes the seed hexadecimal, so "0x10" gives 16.
    EXPECT_EQ(settings.seed, 16u);
    EXPECT_EQ(settings.timeFactor, 0.5);
    EXPECT_FALSE(settings.fifoOverflows);
    EXPECT_EQ(settings.stateFile, "/tmp/somewhere/card.state");
}

TEST_F(SimSettingsTest, SkyAndTelescopeSettingsTakeNumbersWithinTheirRange) {
    for (const SceneSetting &setting : SceneSettings) {
        const double fallback = SceneParameters{}.*setting.field;
        const double middle = (setting.least + setting.most) / 2;
        struct Value {
            std::string text;
            bool accepted;
            double taken; // the default when refused
        };
        // Both ends of the range are accepted. std::to_string writes six decimals, so a limit or
        // middle that needs more would be rounded in the text and miss the expected value. "nan"
        // has its own case because it compares false with both limits.
        const Value values[] = {
            {std::to_string(middle), true, middle},
            {std::to_string(setting.least), true, setting.least},
            {std::to_string(setting.most), true, setting.most},
            {std::to_string(setting.least - 1), false, fallback},
            {std::to_string(setting.most * 2), false, fallback},
            {"nan", false, fallback},
            {"5 arcsec", false, fallback},
        };
        for (const Value &value : values) {
            Clear();
            ::setenv(setting.variable, value.text.c_str(), 1);
            std::vector<std::string> problems;
            const SimSettings settings = ReadSimSettings(problems);
            EXPECT_DOUBLE_EQ(settings.sky.*setting.field, value.taken)
                << setting.variable << "=" << value.text;
            if (!value.accepted) {
                ASSERT_EQ(problems.size(), 1u) << setting.variable << "=" << value.text;
                EXPECT_NE(problems[0].find(setting.variable), std::string::npos);
            } else {
                EXPECT_TRUE(problems.empty()) << setting.variable << "=" << value.text;
            }
        }
    }
    ::setenv("BRANTIS_SIM_ANTIBLOOMING", "1", 1);
    // The last refused text, "5 arcsec", is still in the environment here, so this read reports a
    // problem too; only the anti-blooming flag is checked.
    std::vector<std::string> problems;
    EXPECT_TRUE(ReadSimSettings(problems).antiBlooming);
}

TEST_F(SimSettingsTest, DefaultStateFileSitsBesideTheRegistryStore) {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // The copy is needed because setenv may change or free the string that getenv pointed to. The
    // pointer itself is used later only to tell a set variable from an unset one.
    const std::string saved = config ? config : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(DefaultStateFile(), "/tmp/cfg/corvane/brantis-sim-card.state");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the store does
    EXPECT_NE(DefaultStateFile().string().find("/.config/corvane/"), std::string::npos);
    // Clear does not cover XDG_CONFIG_HOME, so the test puts it back itself; a variable that was
    // unset is unset again rather than left empty.
    if (config) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
