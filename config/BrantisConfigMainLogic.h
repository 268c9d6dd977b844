// TConfigFormLogic: what the main window does, whichever toolkit draws it: loading at start,
// the card's address test and methods, the CCD and converter picks, and OK, which takes the
// delays, asks before saving a configuration that could not work, and saves.
#pragma once

#include "BrantisConfigView.h"
#include "ConfigurationKey.h"

#include <cstdint>

// The registry key of the whole configuration, below the current user's root.
inline constexpr const char *ConfigurationKey = platform::ConfigurationKeyPath;

class TConfigFormLogic {
public:
    // `cardPortsReachable`: whether this process reaches the card's I/O ports
    // (CardPortsReachable()); when it does not, the address page says so and its buttons
    // refuse with the reason instead of searching an empty bus.
    explicit TConfigFormLogic(bool cardPortsReachable) : PortsReachable(cardPortsReachable) {}

    // TheConfig is set: gives it the key, loads it and fills the window.
    void FormCreate(TConfigFormView &view);
    // Once, when the window is first on screen: a store that could not be read, and ports
    // that cannot be reached, are reported.
    void FormShow(TConfigFormView &view);

    // The handlers raise what the default error display shows.
    void AutoTestBtnClick(TConfigFormView &view);
    void Method1SetBtnClick(TConfigFormView &view);
    void Method2SetBtnClick(TConfigFormView &view);
    void CCDComboChange(TConfigFormView &view);
    void ADCComboChange(int32_t index);
    // After the edit dialog closed with OK.
    void CCDEdited(TConfigFormView &view);
    // After the new-CCD dialog created the CCD at `newIndex`: listed, shown and made the
    // camera head's CCD.
    void CCDCreated(TConfigFormView &view, int32_t newIndex);
    // True when the configuration was saved and the window may close.
    bool OKBtnClick(TConfigFormView &view);

    // The CCD list's names in list order, and the index of the active CCD (-1 if absent).
    static std::vector<std::string> CCDNames();
    static int32_t ActiveCCDIndex();

private:
    void RequireReachablePorts() const;
    void ShowCCDValues(TConfigFormView &view);
    void ShowElectronicsValues(TConfigFormView &view);
    void ShowCurrentAddress(TConfigFormView &view);
    void ShowAddressFixed(TConfigFormView &view);
    void TakeElectronicsDelays(TConfigFormView &view);
    bool ConfirmActiveCCD(TConfigFormView &view);
    bool ConfirmCardAddress(TConfigFormView &view);

    bool PortsReachable;
    // The card answered in auto-address mode during this run, and no method fixed its
    // address since: the driver will not reach it there.
    bool CardFoundInAutoAddressMode = false;
    bool CardAddressFixed = false;
};

// Whether this process reaches the card's I/O ports through its port layer: the simulated
// card always, real ports where the system lets the program use them.
bool CardPortsReachable();
