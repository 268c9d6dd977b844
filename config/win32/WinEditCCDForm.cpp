// TWinEditCCDForm, the Win32 dialog that edits one CCD definition.
#include "WinEditCCDForm.h"

#include "WinMessages.h"
#include "WinResourceIds.h"

namespace {

// The group boxes in tab order.
struct TGroupBox {
    // Fields of this group get their rows inside the box.
    TCCDFieldGroup Group;
    // The group box's control id in the dialog resource.
    int Id;
};
// A field whose group has no entry here gets no controls, and Field then finds nothing for it.
constexpr TGroupBox Groups[] = {
    {TCCDFieldGroup::Geometry, IDC_GEOMGRP},
    {TCCDFieldGroup::Clocking, IDC_CLOCKGRP},
    {TCCDFieldGroup::Features, IDC_FEATUREGRP},
    {TCCDFieldGroup::Other, IDC_OTHERGRP},
};
constexpr int RowsTop = 13; // below the group box's top edge
// The row measures are in dialog units; AddControl scales them. The third number row starts at 13
// + 14 * 2 = 41, a third check box row at 13 + 13 * 2 = 39.
constexpr int NumberRowHeight = 14;
constexpr int FlagRowHeight = 13;
constexpr int LabelWidth = 58;
constexpr int EditWidth = 46;

} // namespace

// The field rows exist when this returns, because WM_INITDIALOG is handled during creation. Call
// it before LoadCCD or ShowModal.
void TWinEditCCDForm::Create(HINSTANCE instance, HWND owner) {
    CreateFromResource(instance, IDD_EDITCCDFORM, owner);
}

// The window is destroyed here, while its messages can still reach this class's DialogMessage; the
// null then stops the base destructor from doing it again. The fonts go last, since the labels use
// them until the window is gone.
TWinEditCCDForm::~TWinEditCCDForm() {
    if (Window)
        DestroyWindow(Window);
    Window = nullptr;
    DeleteObject(HeadingFont);
    DeleteObject(BoldFont);
}

// Goes through the whole field table once per group box and takes the matching fields in table
// order. `row` and `after` start afresh for each box, so the rows begin at its top and follow it
// directly in the tab order.
void TWinEditCCDForm::AddFieldRows() {
    for (const TGroupBox &box : Groups) {
        HWND group = GetDlgItem(Window, box.Id);
        // The rows are placed from the group box's top left corner.
        RECT area{};
        GetWindowRect(group, &area);
        MapWindowPoints(nullptr, Window, reinterpret_cast<POINT *>(&area), 2);
        // In pixels of the dialog's client area, as AddControl expects.
        const POINT origin{area.left, area.top};
        HWND after = group;
        int row = 0;
        for (const TCCDField &field : CCDFields()) {
            if (field.Group != box.Group)
                continue;
            // A flag is a single check box with its own caption, as wide as label and edit
            // together: 58 + 46 = 104.
            if (field.Kind == TCCDFieldKind::Flag) {
                const int y = RowsTop + FlagRowHeight * row++;
                after = AddControl(Window, after, L"Button", field.EditCaption,
                                   BS_AUTOCHECKBOX | WS_TABSTOP, IDC_EDITFIELD + IndexOf(field), 7,
                                   y, LabelWidth + EditWidth, 10, origin);
                continue;
            }
            const int y = RowsTop + NumberRowHeight * row++;
            // The label comes right before its edit, so that an & shortcut in the caption leads to
            // the edit. It sits 2 units lower to line up with the edit's text.
            after =
                AddControl(Window, after, L"Static", field.EditCaption, SS_LEFT,
                           IDC_EDITFIELDLABEL + IndexOf(field), 7, y + 2, LabelWidth, 9, origin);
            after = AddControl(Window, after, L"Edit", "0", ES_AUTOHSCROLL | WS_TABSTOP,
                               IDC_EDITFIELD + IndexOf(field), 7 + LabelWidth, y, EditWidth, 12,
                               origin);
        }
    }
}

INT_PTR TWinEditCCDForm::DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // The rows take the dialog's font as they are created; the two bold fonts below are for
        // single labels.
        AddFieldRows();
        HeadingFont = BoldDialogFont(Window, 150);
        BoldFont = BoldDialogFont(Window, 100);
        SendDlgItemMessageW(Window, IDC_CCDNAMELABEL, WM_SETFONT,
                            reinterpret_cast<WPARAM>(HeadingFont), FALSE);
        SendDlgItemMessageW(Window, IDC_CAUTIONTITLELABEL, WM_SETFONT,
                            reinterpret_cast<WPARAM>(BoldFont), FALSE);
        return TRUE;
    case WM_DRAWITEM:
        DrawShape(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The dialog closes if RunHandler reports success; otherwise it stays open with the
            // entries as they are.
            if (RunHandler(Window, [this] { Logic.StoreCCD(*this); }))
                EndModal(IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndModal(IDCANCEL);
            return TRUE;
        }
        return FALSE;
    // The close button acts as Cancel: nothing is stored, and the dialog is hidden, not destroyed,
    // ready for the next opening.
    case WM_CLOSE:
        EndModal(IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// Hands itself to the logic as the view to fill. Call it before each ShowModal, or the fields of
// the previous opening remain.
void TWinEditCCDForm::LoadCCD(const std::string &name) {
    Logic.LoadCCD(*this, name);
}

// Works because AddFieldRows gave the edit or check box the id IDC_EDITFIELD plus the field's
// index. Both places must keep the same rule.
HWND TWinEditCCDForm::Field(const TCCDField &field) const {
    return GetDlgItem(Window, IDC_EDITFIELD + IndexOf(field));
}

void TWinEditCCDForm::SetHeading(const std::string &name) {
    SetControlText(GetDlgItem(Window, IDC_CCDNAMELABEL), name);
}

// For number fields: the text as typed, not converted.
std::string TWinEditCCDForm::FieldText(const TCCDField &field) const {
    return ControlText(Field(field));
}

void TWinEditCCDForm::SetFieldText(const TCCDField &field, const std::string &text) {
    SetControlText(Field(field), text);
}

// Meaningful for Flag fields, whose control is a check box.
bool TWinEditCCDForm::FieldChecked(const TCCDField &field) const {
    return SendMessageW(Field(field), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWinEditCCDForm::SetFieldChecked(const TCCDField &field, bool checked) {
    SendMessageW(Field(field), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Selects the whole text as well, so a new entry replaces the old one.
void TWinEditCCDForm::FocusField(const TCCDField &field) {
    FocusAndSelect(Window, Field(field));
}
