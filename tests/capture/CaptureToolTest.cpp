// The capture tool's own logic: the command line and the file names.
#include "CaptureOptions.h"
#include "FileNaming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace capture;

namespace {
CaptureOptions Parse(std::vector<std::string> arguments) {
    return ParseCommandLine(arguments);
}
} // namespace

TEST(CaptureOptions, ReadsExposureTextsRegionsAndBinning) {
    const CaptureOptions o = Parse({"-n", "3", "-e", "1.5 s", "--region", "10:19,20:39", "--bin",
                                    "2x4", "--mode=gated", "--clear-mode", "4"});
    EXPECT_EQ(o.frames, 3u);
    EXPECT_EQ(o.exposureMs, 1500u);
    ASSERT_TRUE(o.region);
    EXPECT_EQ(o.region->serialStart, 10);
    EXPECT_EQ(o.region->serialEnd, 19);
    EXPECT_EQ(o.region->parallelStart, 20);
    EXPECT_EQ(o.region->parallelEnd, 39);
    EXPECT_EQ(o.serialBin, 2);
    EXPECT_EQ(o.parallelBin, 4);
    EXPECT_TRUE(o.gated);
    EXPECT_EQ(o.clearMode, 4);
    EXPECT_EQ(Parse({"-e", "200 ms"}).exposureMs, 200u);
    EXPECT_EQ(Parse({"-e", "2 min"}).exposureMs, 120000u);
    EXPECT_EQ(Parse({"--type", "bias"}).exposureMs, 0u);
}

TEST(CaptureOptions, RefusesBadInputWithTheOptionNamed) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-e", "soon"}, "--exposure"},
        {{"-e", "1.5 ms"}, "whole milliseconds"},
        {{"-e", "25 d"}, "longer than"},
        {{"-n", "0"}, "--frames"},
        {{"-n"}, "needs a value"},
        {{"--bin", "0"}, "--bin"},
        {{"--region", "5:4,0:1"}, "--region"},
        {{"--region", "0:4"}, "--region"},
        {{"--clear-mode", "6"}, "--clear-mode"},
        {{"--type", "flat"}, "--type"},
        {{"--type", "bias", "-e", "1 s"}, "bias"},
        {{"--type", "dark", "--shutter-mode", "1"}, "shutter"},
        {{"--name", "a/b"}, "--name"},
        {{"--frobnicate"}, "unknown option"},
    };
    for (const auto &[arguments, expected] : cases) {
        try {
            Parse(arguments);
            ADD_FAILURE() << "accepted " << arguments[0];
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
    }
}

TEST(FileNaming, FillsTheFieldsAndKeepsNamesInsideTheFolder) {
    const NameFields fields{"NGC 1976/../x", "light", 1500, 2, 3, 0, 7};
    EXPECT_EQ(ExpandNameTemplate("{object}_{type}_{exposure}_{binning}_{utc}_{seq}", fields),
              "NGC_1976_.._x_light_1500ms_2x3_19700101T000000_0007");
    EXPECT_EQ(ExpandNameTemplate("{exposure}", NameFields{"", "", 2000, 1, 1, 0, 1}), "2s");
    EXPECT_EQ(ExpandNameTemplate("{unknown}-{seq}", fields), "_unknown_-0007");
    EXPECT_EQ(ExpandNameTemplate("..", fields), "_..");
}

TEST(FileNaming, PublishingNeverReplacesAFile) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("capture-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 3; ++i) {
        const auto temporary = folder / ".tmp";
        std::ofstream(temporary) << i;
        PublishWithoutOverwrite(temporary.string(), folder.string(), "frame", ".fits");
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
    for (const auto &[name, content] :
         {std::pair{"frame.fits", "0"}, {"frame-2.fits", "1"}, {"frame-3.fits", "2"}}) {
        std::ifstream in(folder / name);
        std::string text;
        in >> text;
        EXPECT_EQ(text, content) << name;
    }
    std::filesystem::remove_all(folder);
}
