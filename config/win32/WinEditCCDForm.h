// TWinEditCCDForm, the Win32 CCD edit dialog: the fields of the CCD field table in four group
// boxes; what it does with them is TEditCCDLogic's.
#pragma once

#include "BrantisConfigDialogLogic.h"
#include "WinControls.h"

class TWinEditCCDForm : public TModalDialog, private TEditCCDView {
public:
    // Creates the dialog, hidden, owned by the main window.
    void Create(HINSTANCE instance, HWND owner);
    ~TWinEditCCDForm() override;

    void LoadCCD(const std::string &name);

private:
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void AddFieldRows();
    HWND Field(const TCCDField &field) const;

    // TEditCCDView
    void SetHeading(const std::string &name) override;
    std::string FieldText(const TCCDField &field) const override;
    void SetFieldText(const TCCDField &field, const std::string &text) override;
    bool FieldChecked(const TCCDField &field) const override;
    void SetFieldChecked(const TCCDField &field, bool checked) override;
    void FocusField(const TCCDField &field) override;

    TEditCCDLogic Logic;
    HFONT HeadingFont = nullptr;
    HFONT BoldFont = nullptr;
};
