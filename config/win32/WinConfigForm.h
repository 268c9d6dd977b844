// TWinConfigForm, the Win32 configuration program's main window: the pages "Configure
// Address" and "Configure Camera" in a page control above the button panel. What its handlers
// do is TConfigFormLogic's; the window shows it.
#pragma once

#include "BrantisConfigMainLogic.h"
#include "WinControls.h"
#include "WinEditCCDForm.h"
#include "WinNewCCDForm.h"

class TWinConfigForm : private TConfigFormView {
public:
    // `cardPortsReachable`: CardPortsReachable() of this build's port layer.
    TWinConfigForm(HINSTANCE instance, bool cardPortsReachable);
    ~TWinConfigForm() override;

    // Creates the window (FormCreate: TheConfig is loaded and shown), then the new-CCD and the
    // edit dialog; shows the window and runs until OK or Cancel closes it.
    int Run();

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreatePages();
    void ShowCurrentPage();
    void Command(int id, int code);
    void EditBtnClick();
    void NewCCDBtnClick();
    void Close();
    HWND Item(int id) const;

    // TConfigFormView
    void ShowMessage(TMessageKind kind, const std::string &text) override;
    bool AskQuestion(const std::string &text) override;
    void ShowPage(TConfigPage page) override;
    void SetAddressLabel(const std::string &text) override;
    void FillAddressCombo(const std::vector<std::string> &items) override;
    int32_t SelectedAddress() const override;
    void FillConverterCombo(const std::vector<std::string> &items) override;
    void SelectConverter(int32_t index) override;
    void FillCCDCombo(const std::vector<std::string> &names, int32_t selected) override;
    int32_t SelectedCCD() const override;
    void FocusCCDCombo() override;
    void SetCCDValue(const TCCDField &field, const std::string &text) override;
    std::string DelayText(const TElectronicsDelay &delay) const override;
    void SetDelayText(const TElectronicsDelay &delay, const std::string &text) override;
    void FocusDelay(const TElectronicsDelay &delay) override;

    HINSTANCE Instance;
    TConfigFormLogic Logic;
    TWinNewCCDForm NewCCDForm;
    TWinEditCCDForm EditCCDForm;
    HWND Window = nullptr;
    HWND AddressPage = nullptr;
    HWND CameraPage = nullptr;
    HFONT BoldFont = nullptr;
    bool Closed = false;
};
