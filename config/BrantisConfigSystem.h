// TBrantisConfig: the whole camera configuration, its registry store and the card operations.
#pragma once

#include "BrantisConfigCCDList.h"
#include "BrantisConfigInterfaces.h"
#include "BrantisConfigRegistryStore.h"

// What the address page reports when no card answers in auto-address mode.
inline constexpr const char *CardNotFoundMessage =
    "Pellix card was not found! The interface card may not be in auto-address mode.";

class TBrantisConfig : public TBrantisConfigInterface {
public:
    // The current user's registry in this build's write mode.
    TBrantisConfig();
    // Another registry (tests, tools).
    TBrantisConfig(TRegistryOpener openRegistry, TRegistryWriteMode writeMode);

    std::string GetKey() const override { return Key; }
    void SetKey(const std::string &key) override;
    bool GetFlag() const override { return Flag; }
    void SetFlag(bool value) override { Flag = value; }
    int32_t GetAddress() const override { return Address; }
    TCCDListInterface *GetCCDList() override { return &CCDs; }
    std::string GetActiveCCD() const override { return ActiveCCD; }
    void SetActiveCCD(const std::string &name) override;
    uint8_t GetADCOption() const override { return ADCOption; }
    void SetADCOption(uint8_t value) override { ADCOption = value; }
    int32_t GetShutterOpenDelay() const override { return ShutterOpenDelay; }
    void SetShutterOpenDelay(int32_t value) override { ShutterOpenDelay = value; }
    int32_t GetShutterCloseDelay() const override { return ShutterCloseDelay; }
    void SetShutterCloseDelay(int32_t value) override { ShutterCloseDelay = value; }
    int32_t GetPreampOnDelay() const override { return PreampOnDelay; }
    void SetPreampOnDelay(int32_t value) override { PreampOnDelay = value; }
    int32_t GetPreampOffDelay() const override { return PreampOffDelay; }
    void SetPreampOffDelay(int32_t value) override { PreampOffDelay = value; }

    // Never fails for the store's content: every unusable value takes its default.
    void LoadFromRegistry() override;
    // Rewrites the whole key; on a failure the configuration stored before stays.
    void SaveToRegistry() override;
    void InstallBuiltInCCDs() override;
    void SetDefaults() override;

    bool DetectCard() override;
    void FixAddressAuto() override;
    void FixAddressManual(int32_t newAddress) override;
    void FixAddressAt(int32_t foundBase, int32_t newAddress) override;
    void CheckAddress(int32_t address) override;

    std::string GetLoadProblem() const override { return LoadProblem; }
    std::string GetSaveNotice() const override { return SaveNotice; }

private:
    void LoadMainValues(platform::RegistryKey &key);
    void LoadCCDs(platform::Registry &registry, platform::RegistryKey &key);
    void LoadActiveCCD(platform::RegistryKey *key);
    void WriteTree(platform::Registry &registry, const std::string &path);

    TRegistryOpener OpenRegistry;
    TRegistryWriteMode WriteMode;

    std::string Key;
    bool Flag = false;   // spare, neither loaded nor saved
    int32_t Address = 0; // card base port
    TCCDList CCDs;
    std::string ActiveCCD;
    uint8_t ADCOption = 0;         // converter option 0 ... 5
    int32_t ShutterOpenDelay = 0;  // milliseconds
    int32_t ShutterCloseDelay = 0; // milliseconds
    int32_t PreampOnDelay = 0;     // milliseconds
    int32_t PreampOffDelay = 0;    // milliseconds

    std::string LoadProblem; // of the last load, from the store
    std::string SaveNotice;  // of the last save, from the store
};
