// The sky scene through the driver, as an application takes its frames: the environment's
// settings reach the scene, and the frames of a sequence differ only by their noise.
#include "CameraFixture.h"
#include "Optics.h"
#include "SceneParameters.h"

#include <cmath>
#include <cstdlib>

namespace e2e {
namespace {

class SkySceneTest : public CameraFixture {
protected:
    void TearDown() override {
        CameraFixture::TearDown();
        for (const char *name :
             {"BRANTIS_SIM_SEED", "BRANTIS_SIM_SKY_BRIGHTNESS", "BRANTIS_SIM_LIMITING_MAGNITUDE"}) {
            unsetenv(name);
        }
    }
};

TEST_F(SkySceneTest, SettingsReachTheSceneAndFramesOfASequenceDifferOnlyByNoise) {
    // A starless sky of magnitude 17 a square arcsecond: 78 e-/s a pixel.
    home_ = std::make_unique<SimulatedCameraHome>(TestConfig{}, "0");
    setenv("BRANTIS_SIM_SCENE", "sky", 1);
    setenv("BRANTIS_SIM_SEED", "11", 1);
    setenv("BRANTIS_SIM_SKY_BRIGHTNESS", "17", 1);
    setenv("BRANTIS_SIM_LIMITING_MAGNITUDE", "0", 1);
    ASSERT_TRUE(Kevra().pl_kevra_init()) << "error " << Kevra().pl_error_code();
    int16_t handle = 0;
    ASSERT_TRUE(Kevra().pl_cam_open(KEVRA_CAMERA_NAME, &handle, 0));

    const TestCcd ccd;
    const ExposureRegion region{0, static_cast<uint16_t>(ccd.serialSize - 1),   1,
                                0, static_cast<uint16_t>(ccd.parallelSize - 1), 1};
    const double seconds = 2;
    std::vector<uint16_t> buffer;
    SetUpAndStart(region, 3, ExposureTimed, static_cast<uint32_t>(seconds * 1000), buffer);
    const PollResult poll = PollUntilComplete();
    ASSERT_TRUE(poll.complete) << "error " << poll.errorCode;
    const size_t pixels = size_t(ccd.serialSize) * ccd.parallelSize;
    auto pixel = [&](int frame, size_t index) { return double(buffer[frame * pixels + index]); };

    sim::SceneParameters sky;
    sky.skyBrightness = 17;
    const sim::ConverterResponse converter = sky.response;
    // The middle half in each direction: the optics pass 1 - (1 - corner)/12 of the light.
    double sum = 0;
    size_t count = 0;
    for (uint32_t row = ccd.parallelSize / 4; row < ccd.parallelSize * 3 / 4; ++row) {
        for (uint32_t column = ccd.serialSize / 4; column < ccd.serialSize * 3 / 4; ++column) {
            sum += pixel(0, size_t(row) * ccd.serialSize + column);
            ++count;
        }
    }
    const double transmission = 1 - (1 - sim::CornerTransmission) / 12;
    const double electrons =
        (sky.SkyElectronsPerSecond() * transmission + sky.darkElectronsPerSecond) * seconds;
    EXPECT_NEAR((sum / count - converter.biasCode) * converter.electronsPerCode, electrons,
                0.04 * electrons);

    // Every pixel of frames 2 and 3 within its shot and read noise of frame 1's.
    for (int frame : {1, 2}) {
        double squares = 0;
        for (size_t i = 0; i < pixels; ++i) {
            const double mean =
                std::max(0.0, (pixel(0, i) + pixel(frame, i)) / 2 - converter.biasCode) *
                converter.electronsPerCode;
            const double sigma = std::sqrt(2 * (mean + std::pow(converter.readNoiseElectrons, 2))) /
                                 converter.electronsPerCode;
            const double z = (pixel(frame, i) - pixel(0, i)) / sigma;
            squares += z * z;
            ASSERT_LT(std::fabs(z), 6) << "frame " << frame + 1 << " pixel " << i;
        }
        EXPECT_NEAR(std::sqrt(squares / pixels), 1.0, 0.06) << "frame " << frame + 1;
    }
    EXPECT_EQ(buffer.back(), GuardWord);
}

} // namespace
} // namespace e2e
