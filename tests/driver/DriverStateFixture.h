// Test fixture that puts the driver's process-wide state into a known shape without touching
// the controller: defaults, an optional CCD, and the camera opened through the exports as
// after a successful initialisation.
#pragma once

#include "KevraBrantisCode.h"
#include "kevra/kevra.h"

#include <gtest/gtest.h>

class DriverStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        brantis::ResetDriverDefaults();
        brantis::LastError = 0;
        brantis::ControllerReady = true;
    }
    void OpenCamera() {
        int16_t handle = 0;
        ASSERT_TRUE(pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0));
        ASSERT_EQ(handle, KEVRA_CAMERA_HANDLE);
    }
};
