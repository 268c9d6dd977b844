// TWinNewCCDForm, the Win32 dialog that creates a CCD definition under a new name, blank or
// as a copy of another (CreateCCD).
#pragma once

#include "WinControls.h"

#include <cstdint>

class TWinNewCCDForm : public TModalDialog {
public:
    void Create(HINSTANCE instance, HWND owner);
    // Lists the CCDs with the active one selected; the name and the radio choice stay.
    void FillCCDCombo();
    // The list index of the CCD the last OK created; -1 after Cancel.
    int32_t NewIndex() const { return CreatedIndex; }

private:
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Choose(int radio);
    void OKBtnClick();

    int32_t CreatedIndex = -1;
};
