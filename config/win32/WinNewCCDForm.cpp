// TWinNewCCDForm, the Win32 new-CCD dialog.
#include "WinNewCCDForm.h"

#include "BrantisConfigCaptions.h"
#include "BrantisConfigDialogLogic.h"
#include "BrantisConfigMainLogic.h"
#include "WinMessages.h"
#include "WinResourceIds.h"

void TWinNewCCDForm::Create(HINSTANCE instance, HWND owner) {
    CreateFromResource(instance, IDD_NEWCCDFORM, owner);
}

void TWinNewCCDForm::FillCCDCombo() {
    HWND combo = GetDlgItem(Window, IDC_NEWCCDCOMBO);
    // Emptied first, since CB_ADDSTRING appends: a second fill would otherwise list every CCD
    // twice.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string &name : TConfigFormLogic::CCDNames())
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
    // Selects by position, so the entries must stand in the order CCDNames returns them.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(TConfigFormLogic::ActiveCCDIndex()), 0);
}

// Sets both buttons on each call, so that checking one clears the other.
void TWinNewCCDForm::Choose(int radio) {
    CheckDlgButton(Window, IDC_TEMPLATERADIO,
                   radio == IDC_TEMPLATERADIO ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(Window, IDC_BLANKRADIO, radio == IDC_BLANKRADIO ? BST_CHECKED : BST_UNCHECKED);
}

// When CreateCCD throws, RunHandler shows the error and returns false: the dialog stays open with
// its entries, and CreatedIndex keeps its former value.
void TWinNewCCDForm::OKBtnClick() {
    const bool created = RunHandler(Window, [this] {
        const bool fromTemplate = IsDlgButtonChecked(Window, IDC_TEMPLATERADIO) == BST_CHECKED;
        const auto selected =
            static_cast<int32_t>(SendDlgItemMessageW(Window, IDC_NEWCCDCOMBO, CB_GETCURSEL, 0, 0));
        // The second argument is the template's position in the combo, so the third entry gives 2;
        // a blank CCD gives -1.
        CreatedIndex = CreateCCD(ControlText(GetDlgItem(Window, IDC_NEWNAMEEDIT)),
                                 fromTemplate ? selected : -1);
    });
    if (created)
        EndModal(IDOK);
}

INT_PTR TWinNewCCDForm::DialogMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // The name and radio defaults are set here only, not by FillCCDCombo, so refilling the
        // list keeps the user's entries.
        SetControlText(GetDlgItem(Window, IDC_NEWNAMEEDIT), CAPTION_FIRST_NEW_NAME);
        Choose(IDC_TEMPLATERADIO);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TEMPLATERADIO:
        case IDC_BLANKRADIO:
            if (HIWORD(wParam) == BN_CLICKED)
                Choose(LOWORD(wParam));
            return TRUE;
        case IDOK:
            OKBtnClick();
            return TRUE;
        case IDCANCEL:
            // Clears the index an earlier OK may have left, which NewIndex would otherwise still
            // report after this cancel.
            CreatedIndex = -1;
            EndModal(IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        // Closing the window counts as Cancel, with the same reset.
        CreatedIndex = -1;
        EndModal(IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}
