// The choice of the controller program image, the boot of the DSP from the host port and the
// handing over of the configuration's clocking and delay values.
#include "BrantisDSPCode.h"

#include "BrantisCode.h"
#include "BrantisExceptions.h"
#include "ConverterOptions.h"
#include "DSPProgramImages.h"
#include "KevraBrantisCode.h"

namespace brantis {

namespace {

uint16_t Port(CardRegister reg) {
    return static_cast<uint16_t>(CameraSetup.Address + reg);
}

void ChangeRegister(CardRegister reg, uint8_t clear, uint8_t set) {
    const uint8_t value = PortRead(Port(reg));
    PortWrite(Port(reg), static_cast<uint8_t>((value & ~clear) | set));
}

} // namespace

const ConverterOption &ConfiguredConverter() {
    const ConverterOption *option = FindConverterOption(CameraSetup.AdcSpeed, CameraSetup.AdcBits);
    if (option == nullptr)
        throw EBrantis(c0_open_mode_unavail);
    return *option;
}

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
    const ConverterOption &converter = ConfiguredConverter();
    // A build always embeds every image of the table (the firmware build checks it).
    const firmware::ProgramImage *program = firmware::EmbeddedProgram(converter.ProgramImage);
    if (program == nullptr)
        throw EBrantis(ccl_script_is_not_valid);
    LoadDSPProgram(program->Bytes, program->ByteCount);
    ChangeRegister(RegControl, ControlHalfFullInterrupt, 0);
    CloseGate();
    PortWrite(Port(RegAdc), converter.AdcRegister);
    WaitControllerIdle(); // the booted program is ready

    const TCameraSetup &c = CameraSetup;
    const ControllerConfiguration configuration{c.ParallelDelay, c.ParallelStates,
                                                c.ShutterCloseDelay, c.ShutterOpenDelay,
                                                c.PreampOnDelay};
    for (const ConfigurationCommand &command : ConfigurationCommands(configuration)) {
        SendHostCommand(command.Vector);
        if (command.Value)
            SendDSPWord(*command.Value);
    }
}

} // namespace brantis
