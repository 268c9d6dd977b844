// What the Win32 windows share: UTF-8 texts through the wide API, controls added at positions
// in dialog units, fonts, the framed shapes, and a dialog that lives on between modal runs.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "WideText.h"

#include <string>

std::string ControlText(HWND control);
void SetControlText(HWND control, const std::string &text);

// A child control of `dialog` in its font at x, y, width, height in the dialog's units from
// `origin` (pixels of the dialog's client area), placed after `after` in the tab order.
HWND AddControl(HWND dialog, HWND after, const wchar_t *className, const std::string &text,
                DWORD style, int id, int x, int y, int width, int height, POINT origin = {});

// The dialog's font in bold, `percent` of its size; the caller deletes it (DeleteObject).
HFONT BoldDialogFont(HWND dialog, int percent);

// A framed rectangle (SS_OWNERDRAW static): a 2-pixel border in the active caption's colour
// around the button face.
void DrawShape(const DRAWITEMSTRUCT &item);

void CentreOver(HWND window, HWND owner);
// Gives the edit the focus with all of its text selected.
void FocusAndSelect(HWND dialog, HWND edit);

// A dialog created once, hidden, and shown modally for each opening, so that its controls keep
// what the previous opening left.
class TModalDialog {
public:
    virtual ~TModalDialog();
    HWND Handle() const { return Window; }
    // Disables the owner, shows the dialog centred over it and runs until EndModal; IDOK or
    // IDCANCEL.
    int ShowModal(HWND owner);

protected:
    // Creates the dialog from its resource; WM_INITDIALOG reaches DialogMessage first.
    void CreateFromResource(HINSTANCE instance, int resource, HWND owner);
    void EndModal(int result);
    // The dialog's messages; FALSE for those it leaves to the system.
    virtual INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    HWND Window = nullptr;

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool Running = false;
    int Result = IDCANCEL;
};
