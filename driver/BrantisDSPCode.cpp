// The five controller program images, the boot of the DSP from the host port and the handing
// over of the configuration's clocking and delay values.
#include "BrantisDSPCode.h"

#include "BrantisCode.h"
#include "BrantisExceptions.h"
#include "DSPProgramImages.h"
#include "KevraBrantisCode.h"

#include <array>

namespace brantis {

const DSPProgramImage DSPProgramA{firmware::ProgramA, firmware::ProgramASize, 0x3F};
const DSPProgramImage DSPProgramB{firmware::ProgramB, firmware::ProgramBSize, 0xFF};
const DSPProgramImage DSPProgramC{firmware::ProgramC, firmware::ProgramCSize, 0x20};
const DSPProgramImage DSPProgramD{firmware::ProgramD, firmware::ProgramDSize, 0x20};
const DSPProgramImage DSPProgramE{firmware::ProgramE, firmware::ProgramESize, 0x05};

namespace {

constexpr int32_t c0_open_mode_unavail = 170;
constexpr int32_t ccl_script_is_not_valid = 32002;

// The DSP's bootstrap takes at most its internal program RAM.
constexpr size_t MaxProgramWords = 512;

struct ProgramChoice {
    uint16_t AdcSpeed;
    uint16_t AdcBits;
    const DSPProgramImage *Image;
};

constexpr std::array<ProgramChoice, 6> ProgramChoices{{
    {0, 16, &DSPProgramA}, // 40 kHz
    {1, 14, &DSPProgramB}, // 50 kHz
    {2, 12, &DSPProgramC}, // 200 kHz
    {2, 14, &DSPProgramC},
    {2, 16, &DSPProgramD},
    {3, 12, &DSPProgramE}, // 500 kHz
}};

const DSPProgramImage &ChooseProgram() {
    for (const ProgramChoice &choice : ProgramChoices)
        if (choice.AdcSpeed == CameraSetup.AdcSpeed && choice.AdcBits == CameraSetup.AdcBits)
            return *choice.Image;
    throw EBrantis(c0_open_mode_unavail);
}

uint16_t Port(CardRegister reg) {
    return static_cast<uint16_t>(CameraSetup.Address + reg);
}

void ChangeRegister(CardRegister reg, uint8_t clear, uint8_t set) {
    const uint8_t value = PortRead(Port(reg));
    PortWrite(Port(reg), static_cast<uint8_t>((value & ~clear) | set));
}

void SendConfiguration(HostCommand vector, uint16_t value) {
    SendHostCommand(vector);
    SendDSPWord(value);
}

} // namespace

void LoadDSPProgram(const uint8_t *image, size_t byteCount) {
    const size_t wordCount = byteCount / 3;
    if (wordCount * 3 != byteCount || wordCount > MaxProgramWords)
        throw EBrantis(ccl_script_is_not_valid);

    // The rising edge of the reset line starts the DSP's bootstrap from the host port.
    ChangeRegister(RegControl, ControlDspRun, 0);
    ChangeRegister(RegControl, 0, ControlDspRun);
    for (size_t word = 0; word < wordCount; ++word) {
        const uint8_t *bytes = image + word * 3;
        SendDSPWord(uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | bytes[2]);
    }
    // HF0 ends the load early; a full 512-word program starts on its own.
    ChangeRegister(RegIcr, 0, IcrHf0);
}

void InitController() {
    const DSPProgramImage &program = ChooseProgram();
    LoadDSPProgram(program.Bytes, program.ByteCount);
    ChangeRegister(RegControl, ControlHalfFullInterrupt, 0);
    CloseGate();
    PortWrite(Port(RegAdc), program.AdcRegisterValue);
    WaitControllerIdle(); // the booted program is ready

    const TCameraSetup &c = CameraSetup;
    SendConfiguration(hcParallelDelay, c.ParallelDelay);
    SendConfiguration(hcParallelStates, c.ParallelStates);
    SendHostCommand(hcMppExposureOff);
    SendHostCommand(hcMppClockingOff);
    SendConfiguration(hcShutterCloseDelay, c.ShutterCloseDelay);
    SendConfiguration(hcShutterOpenDelay, c.ShutterOpenDelay);
    SendConfiguration(hcPreampOnDelay, c.PreampOnDelay);
}

} // namespace brantis
