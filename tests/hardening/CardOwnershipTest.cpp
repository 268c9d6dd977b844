// One process at a time drives a card: a second process is refused at initialisation and told
// who holds the card, until the holder ends the library or dies. Simulated cards with state
// files of their own never meet.
#include "SimulatorProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace hardening {
namespace {

using namespace std::chrono_literals;

// Initialises and opens the camera; reports the first failing step (0: init, 1: open).
ChildReport InitAndOpen(const kevra::Library &e) {
    ChildReport report;
    if (!e.pl_kevra_init()) {
        report.FailedStep = 0;
    } else {
        int16_t handle = 0;
        char name[] = KEVRA_CAMERA_NAME;
        if (!e.pl_cam_open(name, &handle, 0))
            report.FailedStep = 1;
    }
    report.ErrorCode = e.pl_error_code();
    return report;
}

class CardOwnership : public ::testing::Test {
protected:
    std::map<std::string, std::string> Environment(const TinyCameraHome &home) const {
        return {{"XDG_CONFIG_HOME", home.Path()},
                {"BRANTIS_SIM_STATE", home.Path() + "/card.state"},
                {"BRANTIS_SIM_SCENE", "ramp"},
                {"BRANTIS_SIM_TIME_FACTOR", "0"}};
    }

    // A process that tries the card, with its standard error kept in `errors`.
    ChildReport TryTheCard(const TinyCameraHome &home, std::string &errors) {
        const std::string log = home.Path() + "/second-process.log";
        const ChildOutcome outcome = RunInChild(
            Environment(home),
            [&](const kevra::Library &e) {
                std::freopen(log.c_str(), "w", stderr);
                return InitAndOpen(e);
            },
            60s);
        EXPECT_TRUE(outcome.Finished);
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        errors = text.str();
        return outcome.Report;
    }

    TinyCameraHome Home{32, 16};
};

TEST_F(CardOwnership, ASecondProcessIsToldWhoHoldsTheCardUntilTheHolderDies) {
    LingeringChild holder(Environment(Home), InitAndOpen);
    ASSERT_TRUE(holder.Outcome().Finished);
    ASSERT_EQ(holder.Outcome().Report.FailedStep, -1) << holder.Outcome().Report.ErrorCode;

    std::string errors;
    ChildReport second = TryTheCard(Home, errors);
    EXPECT_EQ(second.FailedStep, 0);
    EXPECT_EQ(second.ErrorCode, c0_cam_reserved);
    EXPECT_NE(errors.find("in use by process " + std::to_string(holder.Pid())), std::string::npos)
        << errors;

    holder.LetGo(); // dies holding the card, without pl_kevra_uninit
    second = TryTheCard(Home, errors);
    EXPECT_EQ(second.FailedStep, -1) << second.ErrorCode << ": " << errors;
}

TEST_F(CardOwnership, UninitLetsGoOfTheCard) {
    LingeringChild holder(Environment(Home), [](const kevra::Library &e) {
        ChildReport report = InitAndOpen(e);
        e.pl_kevra_uninit();
        return report;
    });
    ASSERT_EQ(holder.Outcome().Report.FailedStep, -1);
    std::string errors;
    const ChildReport second = TryTheCard(Home, errors);
    EXPECT_EQ(second.FailedStep, -1) << second.ErrorCode << ": " << errors;
}

TEST_F(CardOwnership, SimulatedCardsWithTheirOwnStateFilesNeverMeet) {
    LingeringChild holder(Environment(Home), InitAndOpen);
    ASSERT_EQ(holder.Outcome().Report.FailedStep, -1);
    TinyCameraHome other{32, 16};
    std::string errors;
    const ChildReport second = TryTheCard(other, errors);
    EXPECT_EQ(second.FailedStep, -1) << second.ErrorCode << ": " << errors;
}

} // namespace
} // namespace hardening
