// The driver's process-wide state, its built-in defaults and the loading of the configuration
// that the configuration program keeps in the registry (read only, never created).
#include "KevraBrantisCode.h"

#include "Registry.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace brantis {

TCameraSetup CameraSetup{};
TSequenceState SequenceState{};
bool ControllerReady = false;
std::atomic<uint32_t> PendingSequenceEnds{0};

namespace {

constexpr const char *DefaultActiveCCD = "KAF 1400";
constexpr size_t ActiveCCDMaxLength = sizeof(TCameraSetup::ActiveCCD) - 1; // 16 characters

struct AdcOption {
    uint16_t Speed; // 0..3: 40, 50, 200, 500 kHz
    uint16_t Bits;
};

// The configuration program's converter options, by their stored number.
constexpr AdcOption AdcOptions[] = {
    {0, 16}, // 40 kHz, 16 bits
    {1, 14}, // 50 kHz, 14 bits
    {2, 12}, // 200 kHz, 12 bits
    {2, 14}, // 200 kHz, 14 bits (the configuration program's default)
    {2, 16}, // 200 kHz, 16 bits
    {3, 12}, // 500 kHz, 12 bits
};

void SetActiveCCD(const std::string &name) {
    std::memset(CameraSetup.ActiveCCD, 0, sizeof CameraSetup.ActiveCCD);
    std::memcpy(CameraSetup.ActiveCCD, name.data(), std::min(name.size(), ActiveCCDMaxLength));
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
        return key.ReadString(name);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::unique_ptr<platform::RegistryKey> OpenExistingKey(platform::Registry &registry,
                                                       const std::string &path) {
    try {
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
    field = (value && test(*value)) ? static_cast<Field>(*value) : fallback;
}

bool Any(int32_t) {
    return true;
}
bool Word(int32_t value) {
    return InRange(value, 0, 65535);
}
bool NotNegative(int32_t value) {
    return value >= 0;
}
bool Positive(int32_t value) {
    return value >= 1;
}

// Removes leading and trailing characters whose code is 32 or less.
std::string Trimmed(const std::string &text) {
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The first 16 bytes of a name, without splitting a UTF-8 character at the cut.
std::string CutToActiveCCDLength(const std::string &name) {
    if (name.size() <= ActiveCCDMaxLength)
        return name;
    size_t length = ActiveCCDMaxLength;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return name.substr(0, length);
}

void LoadMainValues(platform::RegistryKey &key) {
    LoadInteger<uint16_t>(key, "Address", CameraSetup.Address, Any, 0x220);

    const auto option = ReadInteger(key, "ADCOption");
    const AdcOption adc = (option && InRange(*option, 0, 5)) ? AdcOptions[*option] : AdcOptions[3];
    CameraSetup.AdcSpeed = adc.Speed;
    CameraSetup.AdcBits = adc.Bits;

    LoadInteger<uint16_t>(key, "ShutterOpenDelay", CameraSetup.ShutterOpenDelay, Word, 10);
    LoadInteger<uint16_t>(key, "ShutterCloseDelay", CameraSetup.ShutterCloseDelay, Word, 10);
    LoadInteger<uint16_t>(key, "PreampOnDelay", CameraSetup.PreampOnDelay, Word, 0);
    LoadInteger<uint32_t>(key, "PreampOffDelay", CameraSetup.PreampOffDelay, NotNegative, 5000);

    const std::string name = Trimmed(ReadText(key, "ActiveCCD").value_or(""));
    SetActiveCCD(name.empty() ? DefaultActiveCCD : CutToActiveCCDLength(name));
}

void LoadCCDValues(platform::RegistryKey &key) {
    LoadInteger<uint16_t>(key, "SerialSize", CameraSetup.SerialSize, Positive, 1);
    LoadInteger<uint16_t>(key, "ParallelSize", CameraSetup.ParallelSize, Positive, 1);
    // The overscan columns must lie inside the serial register as just loaded.
    auto insideSerialRegister = [](int32_t value) {
        return value >= 0 && value < CameraSetup.SerialSize;
    };
    LoadInteger<uint16_t>(key, "PreScan", CameraSetup.PreScan, insideSerialRegister, 0);
    LoadInteger<uint16_t>(key, "PostScan", CameraSetup.PostScan, insideSerialRegister, 0);
    LoadInteger<uint16_t>(key, "ParallelDelay", CameraSetup.ParallelDelay, Word, 0);
    LoadInteger<uint16_t>(key, "ParallelStates", CameraSetup.ParallelStates, Word, 0);
    LoadInteger<uint16_t>(key, "PreflashDelay", CameraSetup.PreflashDelay, Word, 0);
    LoadInteger<uint16_t>(key, "ClearCount", CameraSetup.ClearCount, Word, 0);
    CameraSetup.MPPClocking = ReadInteger(key, "MPPClocking").value_or(0) != 0;
    CameraSetup.MPPExposure = ReadInteger(key, "MPPExposure").value_or(0) != 0;
    CameraSetup.FrameTransfer = ReadInteger(key, "FrameTransfer").value_or(0) != 0;
}

} // namespace

void ResetDriverDefaults() {
    CameraSetup = TCameraSetup{};
    CameraSetup.Address = 0x220;
    CameraSetup.AdcSpeed = 2;
    CameraSetup.AdcBits = 14;
    CameraSetup.ShutterOpenDelay = 10;
    CameraSetup.ShutterCloseDelay = 10;
    CameraSetup.PreampOnDelay = 0;
    CameraSetup.PreampOffDelay = 5000;
    SetActiveCCD(DefaultActiveCCD);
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
    CameraSetup.ClearMode = 1;
    CameraSetup.ClockMode = 0;
    CameraSetup.ShutterMode = 1;
    CameraSetup.GainIndex = 1;
    CameraSetup.RetryCount = 5;
    CameraSetup.Timeout = 5000;
    CameraSetup.DriverVersion = 512;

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
    std::unique_ptr<platform::Registry> registry;
    try {
        registry = platform::OpenCurrentUserRegistry();
    } catch (const std::exception &) {
        return; // no store: every default stays
    }
    if (!registry)
        return;

    const std::string mainPath = ConfigurationKeyPath;
    auto mainKey = OpenExistingKey(*registry, mainPath);
    if (!mainKey)
        return;
    LoadMainValues(*mainKey);

    // A registry key name cannot hold a backslash, so such a name never names a CCD subkey;
    // it must not reach the path, where it would open a key further down instead.
    if (std::strchr(CameraSetup.ActiveCCD, '\\') != nullptr)
        return;
    auto ccdKey = OpenExistingKey(*registry, mainPath + "\\" + CameraSetup.ActiveCCD);
    if (!ccdKey)
        return;
    LoadCCDValues(*ccdKey);
}

} // namespace brantis
