// The driver's process-wide state, its built-in defaults and the loading of the configuration
// that the configuration program keeps in the registry (read only, never created).
#include "KevraBrantisCode.h"

#include "ConfigurationKey.h"
#include "ConverterOptions.h"
#include "Registry.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace brantis {

// Holds the process-wide camera setup and sequence state, fills both with built-in defaults and
// overlays the camera setup with values from the registry. The load runs in two stages: the main
// key first, then the key of the CCD that the main key names. A stage whose key cannot be opened
// leaves its fields as they were, so ResetDriverDefaults has to run before LoadDriverConfiguration
// for the defaults to show through. Once a key is open, a missing or refused value takes the
// loader's own fallback instead, which can differ from the reset value.
TCameraSetup CameraSetup{};
TSequenceState SequenceState{};
bool ControllerReady = false;
std::atomic<uint32_t> PendingSequenceEnds{0};

namespace {

// SetActiveCCD copies up to ActiveCCDMaxLength bytes and relies on one more byte that stays zero.
static_assert(sizeof(TCameraSetup::ActiveCCD) == platform::ActiveCCDMaxLength + 1);

void SetActiveCCD(const std::string &name) {
    // Clearing the whole array removes the tail of a longer earlier name and leaves the closing
    // NUL that strlen needs; a 20-character name keeps its first 16.
    std::memset(CameraSetup.ActiveCCD, 0, sizeof CameraSetup.ActiveCCD);
    std::memcpy(CameraSetup.ActiveCCD, name.data(),
                std::min(name.size(), platform::ActiveCCDMaxLength));
}

// A registry value as the driver takes it: a 32-bit integer read as signed, so that a stored
// -1 fails a "0 or more" test. Any failure of the store reads as a missing value.
std::optional<int32_t> ReadInteger(platform::RegistryKey &key, const char *name) {
    try {
        if (auto value = key.ReadDword(name))
            return static_cast<int32_t>(*value);
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

std::optional<std::string> ReadText(platform::RegistryKey &key, const char *name) {
    try {
        // An exception becomes an empty optional, which LoadMainValues hands on to ActiveCCDName
        // like any other result.
        return key.ReadString(name);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::unique_ptr<platform::RegistryKey> OpenExistingKey(platform::Registry &registry,
                                                       const std::string &path) {
    try {
        // A failed open becomes null, so LoadDriverConfiguration has a single test for a key it
        // cannot use.
        return registry.OpenKey(path, false);
    } catch (const std::exception &) {
        return nullptr;
    }
}

bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// Reads one integer value: stores it when present and passing the test, else the fallback.
template <typename Field>
void LoadInteger(platform::RegistryKey &key, const char *name, Field &field,
                 const std::function<bool(int32_t)> &test, Field fallback) {
    const auto value = ReadInteger(key, name);
    // The test sees the full signed value before the cast narrows it: under Word, 65536 is refused
    // and gives the fallback instead of wrapping to 0.
    field = (value && test(*value)) ? static_cast<Field>(*value) : fallback;
}

bool Any(int32_t) {
    return true;
}
bool Word(int32_t value) {
    return InRange(value, 0, 65535);
}
// For the 32-bit delay: a stored 0xFFFFFFFF arrives as -1, is refused and gives 5000.
bool NotNegative(int32_t value) {
    return value >= 0;
}
bool Positive(int32_t value) {
    return value >= 1;
}

void LoadMainValues(platform::RegistryKey &key) {
    // The field type is spelled out because deduction would find uint16_t in the field and int in
    // the fallback, and fail.
    LoadInteger<uint16_t>(key, "Address", CameraSetup.Address, Any, 0x220);

    // The stored option numbers the rows of the converter table.
    const auto option = ReadInteger(key, "ADCOption");
    // With six rows the valid options are 0 to 5: option 4 gives speed 2 at 16 bits, while 6, -1
    // or no value gives row 3, speed 2 at 14 bits.
    const ConverterOption &adc =
        (option && InRange(*option, 0, static_cast<int32_t>(ConverterOptions.size()) - 1))
            ? ConverterOptions[static_cast<size_t>(*option)]
            : ConverterOptions[DefaultConverterOption];
    CameraSetup.AdcSpeed = adc.AdcSpeed;
    CameraSetup.AdcBits = adc.AdcBits;

    LoadInteger<uint16_t>(key, "ShutterOpenDelay", CameraSetup.ShutterOpenDelay, Word, 10);
    LoadInteger<uint16_t>(key, "ShutterCloseDelay", CameraSetup.ShutterCloseDelay, Word, 10);
    LoadInteger<uint16_t>(key, "PreampOnDelay", CameraSetup.PreampOnDelay, Word, 0);
    LoadInteger<uint32_t>(key, "PreampOffDelay", CameraSetup.PreampOffDelay, NotNegative, 5000);

    SetActiveCCD(platform::ActiveCCDName(ReadText(key, "ActiveCCD")));
}

// These fallbacks are not those of ResetDriverDefaults: with the CCD key open, a missing
// ParallelDelay becomes 0 rather than 42, and a missing ClearCount 0 rather than 5.
void LoadCCDValues(platform::RegistryKey &key) {
    LoadInteger<uint16_t>(key, "SerialSize", CameraSetup.SerialSize, Positive, 1);
    LoadInteger<uint16_t>(key, "ParallelSize", CameraSetup.ParallelSize, Positive, 1);
    // The overscan columns must lie inside the serial register as just loaded.
    auto insideSerialRegister = [](int32_t value) {
        // Reads the global at call time, so SerialSize has to be loaded before PreScan and
        // PostScan. With a SerialSize of 1024 it accepts 0 to 1023; with the fallback size of 1,
        // only 0.
        return value >= 0 && value < CameraSetup.SerialSize;
    };
    LoadInteger<uint16_t>(key, "PreScan", CameraSetup.PreScan, insideSerialRegister, 0);
    LoadInteger<uint16_t>(key, "PostScan", CameraSetup.PostScan, insideSerialRegister, 0);
    LoadInteger<uint16_t>(key, "ParallelDelay", CameraSetup.ParallelDelay, Word, 0);
    LoadInteger<uint16_t>(key, "ParallelStates", CameraSetup.ParallelStates, Word, 0);
    LoadInteger<uint16_t>(key, "PreflashDelay", CameraSetup.PreflashDelay, Word, 0);
    LoadInteger<uint16_t>(key, "ClearCount", CameraSetup.ClearCount, Word, 0);
    // Any nonzero number, -1 included, counts as true; a missing one as false.
    CameraSetup.MPPClocking = ReadInteger(key, "MPPClocking").value_or(0) != 0;
    CameraSetup.MPPExposure = ReadInteger(key, "MPPExposure").value_or(0) != 0;
    CameraSetup.FrameTransfer = ReadInteger(key, "FrameTransfer").value_or(0) != 0;
}

} // namespace

void ResetDriverDefaults() {
    CameraSetup = TCameraSetup{};
    CameraSetup.Address = 0x220;
    CameraSetup.AdcSpeed = ConverterOptions[DefaultConverterOption].AdcSpeed;
    CameraSetup.AdcBits = ConverterOptions[DefaultConverterOption].AdcBits;
    CameraSetup.ShutterOpenDelay = 10;
    CameraSetup.ShutterCloseDelay = 10;
    CameraSetup.PreampOnDelay = 0;
    CameraSetup.PreampOffDelay = 5000;
    SetActiveCCD(platform::DefaultActiveCCD);
    CameraSetup.SerialSize = 0;
    CameraSetup.ParallelSize = 0;
    CameraSetup.PreScan = 0;
    CameraSetup.PostScan = 0;
    CameraSetup.ParallelDelay = 42;
    CameraSetup.ParallelStates = 6;
    CameraSetup.PreflashDelay = 0;
    CameraSetup.ClearCount = 5;
    CameraSetup.MPPClocking = false;
    CameraSetup.MPPExposure = false;
    CameraSetup.FrameTransfer = false;
    // The loader has no registry value for the modes, gain, retry count and timeout, so these
    // stand until SetParameter changes them.
    CameraSetup.ClearMode = 1;
    CameraSetup.ClockMode = 0;
    CameraSetup.ShutterMode = 1;
    CameraSetup.GainIndex = 1;
    CameraSetup.RetryCount = 5;
    CameraSetup.Timeout = 5000;
    CameraSetup.DriverVersion = 512;

    // The start and count fields, FrameStartedAt and FrameTimeLimit get their zero here, as no
    // line below sets them.
    SequenceState = TSequenceState{};
    SequenceState.CameraOpen = false;
    SequenceState.ExposureTime = 200;
    SequenceState.ExposureMode = 0;
    SequenceState.FrameCount = 1;
    SequenceState.CurrentFrame = 0;
    SequenceState.FrameBytes = 0;
    SequenceState.FrameBuffer = nullptr;
    SequenceState.FrameOffset = 0;
    SequenceState.SerialBin = 1;
    SequenceState.ParallelBin = 1;
    SequenceState.Phase = SequencePhase::NotStarted;
    SequenceState.EndCode = 0;
}

void LoadDriverConfiguration() {
    // Declared before the keys so that it is destroyed after them.
    std::unique_ptr<platform::Registry> registry;
    try {
        registry = platform::OpenCurrentUserRegistry();
    } catch (const std::exception &) {
        return; // no store: every default stays
    }
    if (!registry)
        return;

    auto mainKey = OpenExistingKey(*registry, platform::ConfigurationKeyPath);
    if (!mainKey)
        return;
    // Has to come before the CCD path is built, since it sets ActiveCCD.
    LoadMainValues(*mainKey);

    // The active CCD as stored, so at most 16 bytes: a longer name opens no subkey.
    const auto ccdPath = platform::CCDKeyPath(CameraSetup.ActiveCCD);
    if (!ccdPath)
        return;
    auto ccdKey = OpenExistingKey(*registry, *ccdPath);
    if (!ccdKey)
        return;
    LoadCCDValues(*ccdKey);
}

} // namespace brantis
