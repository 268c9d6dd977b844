// Booting the DSP with a program image and configuring it: image choice, the boot sequence
// on the wire, the configuration host commands and the refusals.
#include "LinkFixture.h"

#include "BrantisDSPCode.h"
#include "DSPProgramImages.h"

#include <gmock/gmock.h>

#include <string>

namespace brantis::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Packs an image's bytes, three to a word with the high byte first, into the program words
// expected on the wire; the tests below boot the DSP through the recording ports and compare the
// decoded traffic with such words. LoadDSPProgram is called directly for the reset, the size
// limits and the time-out, and InitController for the choice of image and the configuration that
// follows the load. Where the order of single accesses matters, the raw access list is indexed as
// well. Refusals must leave that list empty, which shows that the settings are checked before the
// card is reset.
std::vector<TrafficEvent> ProgramWordsOf(const firmware::ProgramImage &image) {
    std::vector<TrafficEvent> words;
    for (size_t i = 0; i + 2 < image.ByteCount; i += 3)
        words.push_back(ProgramWord(uint32_t{image.Bytes[i]} << 16 |
                                    uint32_t{image.Bytes[i + 1]} << 8 | image.Bytes[i + 2]));
    return words;
}

TEST_F(LinkTest, LoadResetsTheDspSendsEveryWordThenSetsHf0) {
    const uint8_t image[] = {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF};
    ports.Latch(Port(RegIcr), 0x01);
    // The ICR starts at 0x01 so that the final write, 0x01 | 0x08 = 0x09, shows HF0 being added to
    // the bits already there.
    LoadDSPProgram(image, sizeof image);
    EXPECT_THAT(Traffic(), ElementsAre(ControlWrite(InitialControl & ~0x04),
                                       ControlWrite(InitialControl | 0x04), ProgramWord(0x123456),
                                       ProgramWord(0xABCDEF), IcrWrite(0x01 | 0x08)));
    // The reset reads the control register afresh for its second write, and each word waits
    // for TXDE right before its bytes.
    const auto &a = ports.Accesses();
    // Four accesses for the reset, four per word (one status read and three bytes) and a read and
    // a write of the ICR make 14. The count is asserted first because fixed indexes follow.
    ASSERT_EQ(a.size(), 4u + 2 * 4u + 2u);
    EXPECT_EQ(a[2], (PortAccess{PortAccessKind::Read, Port(RegControl), InitialControl & ~0x04}));
    EXPECT_EQ(a[4], (PortAccess{PortAccessKind::Read, Port(RegIsr), IsrTxde}));
    EXPECT_EQ(a[8], (PortAccess{PortAccessKind::Read, Port(RegIsr), IsrTxde}));
}

struct ImageSizeCase {
    size_t ByteCount;
    int32_t ExpectedCode;
};

class ImageSizeTest : public LinkTest, public ::testing::WithParamInterface<ImageSizeCase> {};

TEST_P(ImageSizeTest, OnlyWholeWordsUpTo512AreLoaded) {
    const std::vector<uint8_t> image(GetParam().ByteCount, 0x5A);
    EXPECT_EQ(ErrorCodeOf([&] { LoadDSPProgram(image.data(), image.size()); }),
              GetParam().ExpectedCode);
    const size_t programWords = OfKinds(Traffic(), {TrafficKind::ProgramWord}).size();
    if (GetParam().ExpectedCode == 0) {
        EXPECT_EQ(programWords, GetParam().ByteCount / 3);
    } else {
        // The size is refused before the reset, so a running DSP program is left undisturbed.
        EXPECT_TRUE(ports.Accesses().empty()) << "the card was touched";
    }
}

// 1536 bytes are exactly 512 words. 1539 is whole but one word too many, 1498 is short enough but
// leaves one byte over (499 x 3 + 1), and 1537 breaks both rules.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageSizeTest,
                         ::testing::Values(ImageSizeCase{3, 0}, ImageSizeCase{1500, 0},
                                           ImageSizeCase{1536, 0}, ImageSizeCase{1539, 32002},
                                           ImageSizeCase{1498, 32002}, ImageSizeCase{1537, 32002}));

TEST_F(LinkTest, LoadTimesOutWhenTheDspTakesNoWord) {
    const uint8_t image[] = {1, 2, 3};
    // TXDE stays clear, so the first word's wait runs into the fixture's 20 ms time-out.
    ports.SetSteadyValue(Port(RegIsr), 0x00);
    EXPECT_EQ(ErrorCodeOf([&] { LoadDSPProgram(image, sizeof image); }), 125);
    // The DSP was reset, no byte of the word went out, and HF0 was not set.
    EXPECT_THAT(Traffic(), ElementsAre(ControlWrite(InitialControl & ~0x04),
                                       ControlWrite(InitialControl | 0x04)));
}

struct ProgramChoiceCase {
    uint16_t AdcSpeed;
    uint16_t AdcBits;
    char Image; // DSPProgram<Image>; 0: no program for the pair
    size_t Words;
    uint8_t AdcRegister;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing row in place of a dump of its bytes.
void PrintTo(const ProgramChoiceCase &c, std::ostream *out) {
    *out << "speed " << c.AdcSpeed << ", " << c.AdcBits << " bits";
}

class ProgramChoiceTest : public LinkTest,
                          public ::testing::WithParamInterface<ProgramChoiceCase> {};

TEST_P(ProgramChoiceTest, ConverterSettingsPickImageAndAdcRegister) {
    const ProgramChoiceCase &c = GetParam();
    CameraSetup.AdcSpeed = c.AdcSpeed;
    CameraSetup.AdcBits = c.AdcBits;
    // The other columns of a refused row are unused, so the test returns before it looks for an
    // image.
    if (c.Image == 0) {
        EXPECT_EQ(ErrorCodeOf(InitController), 170);
        EXPECT_TRUE(ports.Accesses().empty()) << "the card was touched";
        return;
    }
    const firmware::ProgramImage *image = firmware::EmbeddedProgram(c.Image);
    ASSERT_NE(image, nullptr);
    // Pins the length of the embedded image, so that an exchanged or cut image shows even though
    // the comparison below takes its words from the same image.
    EXPECT_EQ(image->ByteCount, c.Words * 3);
    InitController();
    const auto events = Traffic();
    EXPECT_THAT(OfKinds(events, {TrafficKind::ProgramWord}),
                ElementsAreArray(ProgramWordsOf(*image)));
    EXPECT_THAT(OfKinds(events, {TrafficKind::Adc}), ElementsAre(AdcWrite(c.AdcRegister)));
}

// Speed 2 is the one speed with two images: 12 and 14 bits share C and 16 bits take D, all with
// the same ADC register value. The refused rows pair a known speed with a wrong bit depth, or use
// speed 4.
INSTANTIATE_TEST_SUITE_P(
    Converter, ProgramChoiceTest,
    ::testing::Values(ProgramChoiceCase{0, 16, 'A', 499, 0x3F},
                      ProgramChoiceCase{1, 14, 'B', 494, 0xFF},
                      ProgramChoiceCase{2, 12, 'C', 483, 0x20},
                      ProgramChoiceCase{2, 14, 'C', 483, 0x20},
                      ProgramChoiceCase{2, 16, 'D', 486, 0x20},
                      ProgramChoiceCase{3, 12, 'E', 500, 0x05}, ProgramChoiceCase{0, 14, 0, 0, 0},
                      ProgramChoiceCase{1, 16, 0, 0, 0}, ProgramChoiceCase{2, 10, 0, 0, 0},
                      ProgramChoiceCase{3, 14, 0, 0, 0}, ProgramChoiceCase{4, 12, 0, 0, 0}));

TEST_F(LinkTest, InitControllerConfiguresTheBootedProgramInOrder) {
    CameraSetup.ParallelDelay = 42;
    CameraSetup.ParallelStates = 6;
    // The two shutter delays differ so that exchanging them would show in the data words.
    CameraSetup.ShutterCloseDelay = 11;
    CameraSetup.ShutterOpenDelay = 12;
    CameraSetup.PreampOnDelay = 0xFFFF;
    ports.Latch(Port(RegIcr), 0x00);

    InitController();

    // Program words are left out because the image test covers them. OtherWrite and Malformed are
    // kept so that a stray write fails the comparison.
    auto events =
        OfKinds(Traffic(), {TrafficKind::HostCommand, TrafficKind::DataWord, TrafficKind::Control,
                            TrafficKind::Gate, TrafficKind::Adc, TrafficKind::Icr,
                            TrafficKind::OtherWrite, TrafficKind::Malformed});
    // Bits 5 and 3 are cleared one at a time by read-modify-write after the load.
    const uint8_t afterBoot = InitialControl | 0x04;
    // afterBoot is 0xF7, so clearing bit 5 gives 0xD7. Bit 3 is already clear in that value and
    // the second write is 0xD7 again, yet both writes are required. The DSP must be running before
    // the host commands, each of which precedes its own data word.
    EXPECT_THAT(events, ElementsAre(ControlWrite(InitialControl & ~0x04), ControlWrite(afterBoot),
                                    IcrWrite(0x08), ControlWrite(afterBoot & ~0x20),
                                    ControlWrite(afterBoot & ~0x20 & ~0x08), AdcWrite(0x20),
                                    Hc(hcParallelDelay), Data(42), Hc(hcParallelStates), Data(6),
                                    Hc(hcMppExposureOff), Hc(hcMppClockingOff),
                                    Hc(hcShutterCloseDelay), Data(11), Hc(hcShutterOpenDelay),
                                    Data(12), Hc(hcPreampOnDelay), Data(0xFFFF)));

    // The controller is idle before the first host command, and nothing waits after the last.
    const auto &a = ports.Accesses();
    const auto adcWrite =
        std::find(a.begin(), a.end(), PortAccess{PortAccessKind::Write, Port(RegAdc), 0x20});
    ASSERT_NE(adcWrite, a.end());
    // The first wait accepts IsrTxde because HF2 and HF3 are clear in it; the second is the wait
    // of the host command itself.
    EXPECT_EQ(*(adcWrite + 1), (PortAccess{PortAccessKind::Read, Port(RegIsr), IsrTxde}));
    EXPECT_EQ(*(adcWrite + 2), (PortAccess{PortAccessKind::Read, Port(RegCvr), 0x00}));
    // The last data word is 0x00FFFF, so its low byte 0xFF is the final access.
    EXPECT_EQ(a.back(), (PortAccess{PortAccessKind::Write, Port(RegTxl), 0xFF}));
}

} // namespace
} // namespace brantis::testing
