// A test's own simulated camera, initialised and opened through the exports.
#pragma once

#include "SimulatedCamera.h"

#include <gtest/gtest.h>

#include <memory>

namespace e2e {

class CameraFixture : public ::testing::Test {
protected:
    // Writes `config` and initialises the driver on it; the camera is opened on success.
    void Start(const TestConfig &config, const char *timeFactor) {
        home_ = std::make_unique<SimulatedCameraHome>(config, timeFactor);
        ASSERT_TRUE(Kevra().pl_kevra_init()) << "error " << Kevra().pl_error_code();
        int16_t handle = 0;
        ASSERT_TRUE(Kevra().pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0));
        ASSERT_EQ(handle, KEVRA_CAMERA_HANDLE);
    }

    void TearDown() override {
        Kevra().pl_cam_close(KEVRA_CAMERA_HANDLE);
        Kevra().pl_kevra_uninit();
    }

    void SetEnumParam(uint32_t id, int32_t value) {
        ASSERT_TRUE(Kevra().pl_set_param(KEVRA_CAMERA_HANDLE, id, &value));
    }
    void SetUns16Param(uint32_t id, uint16_t value) {
        ASSERT_TRUE(Kevra().pl_set_param(KEVRA_CAMERA_HANDLE, id, &value));
    }

    // Sets up `frames` frames of `region` and starts them into `buffer`, sized here with
    // a guard word after the sequence to catch writes past its end.
    void SetUpAndStart(const ExposureRegion &region, uint16_t frames, int16_t mode,
                       uint32_t exposureMs, std::vector<uint16_t> &buffer) {
        uint32_t bytes = 0;
        ASSERT_TRUE(Kevra().pl_exp_setup_seq(KEVRA_CAMERA_HANDLE, frames, 1, &region, mode,
                                             exposureMs, &bytes))
            << "error " << Kevra().pl_error_code();
        buffer.assign(bytes / 2 + 1, GuardWord);
        ASSERT_TRUE(Kevra().pl_exp_start_seq(KEVRA_CAMERA_HANDLE, buffer.data()))
            << "error " << Kevra().pl_error_code();
    }

    // Every pixel of every frame is the ramp; the guard word is untouched.
    static void ExpectRampFrames(const std::vector<uint16_t> &buffer, const ExposureRegion &region,
                                 uint16_t frames, int bits) {
        const std::vector<uint16_t> expected = RampFrame(region, bits);
        ASSERT_EQ(buffer.size(), expected.size() * frames + 1);
        for (uint16_t frame = 0; frame < frames; ++frame) {
            const auto first = buffer.begin() + static_cast<long>(frame * expected.size());
            const std::vector<uint16_t> got(first, first + static_cast<long>(expected.size()));
            const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin());
            EXPECT_TRUE(mismatch.first == got.end())
                << "frame " << frame + 1 << " word " << (mismatch.first - got.begin()) << ": got "
                << *mismatch.first << ", ramp " << *mismatch.second;
        }
        EXPECT_EQ(buffer.back(), GuardWord) << "written past the sequence";
    }

    static constexpr uint16_t GuardWord = 0xBEEF;

    std::unique_ptr<SimulatedCameraHome> home_;
};

} // namespace e2e
