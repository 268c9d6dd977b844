// Texts, added controls, fonts, shapes and modal runs of the Win32 windows.
#include "WinControls.h"

#include <vector>

// The buffer has one place more than the length for the terminator: "abc" needs 4. It starts
// zeroed and is read up to the first zero, so an empty text, or a length reported too large, still
// gives the right string.
std::string ControlText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(control, text.data(), length + 1);
    return Utf8(text.data());
}

void SetControlText(HWND control, const std::string &text) {
    SetWindowTextW(control, Wide(text).c_str());
}

// The position is converted from dialog units to pixels by the dialog's own font, and `origin` is
// added afterwards because it is already in pixels. The returned handle can serve as `after` for
// the next control, which is how callers build a tab order.
HWND AddControl(HWND dialog, HWND after, const wchar_t *className, const std::string &text,
                DWORD style, int id, int x, int y, int width, int height, POINT origin) {
    RECT area{x, y, x + width, y + height};
    MapDialogRect(dialog, &area);
    OffsetRect(&area, origin.x, origin.y);
    // The comparison is case-sensitive: the class has to be spelled "Edit" to get the sunken edge.
    const DWORD extended = wcscmp(className, L"Edit") == 0 ? WS_EX_CLIENTEDGE : 0;
    HWND control = CreateWindowExW(
        extended, className, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, area.left, area.top,
        area.right - area.left, area.bottom - area.top, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // A control made with CreateWindowExW starts with the system font, so it is given the
    // dialog's.
    SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    // Tab order follows the z-order of the children, so this call moves the control without
    // changing its place or size.
    SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
}

HFONT BoldDialogFont(HWND dialog, int percent) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    // The height is usually negative (character height); scaling keeps the sign, so -12 at 150
    // percent becomes -18.
    font.lfHeight = MulDiv(font.lfHeight, percent, 100);
    return CreateFontIndirectW(&font);
}

void DrawShape(const DRAWITEMSTRUCT &item) {
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
    HBRUSH border = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
    // FrameRect draws a line one pixel wide, so two nested frames make the border.
    for (int i = 0; i < 2; ++i) {
        FrameRect(item.hDC, &area, border);
        InflateRect(&area, -1, -1);
    }
    DeleteObject(border);
}

// Without an owner the window is centred in the work area. An owner from 100 to 500 and a window
// 200 wide give a left edge of 100 + (400 - 200) / 2 = 200.
void CentreOver(HWND window, HWND owner) {
    RECT outer{}, inner{};
    if (owner)
        GetWindowRect(owner, &outer);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &outer, 0);
    GetWindowRect(window, &inner);
    const int width = inner.right - inner.left, height = inner.bottom - inner.top;
    SetWindowPos(window, nullptr, outer.left + (outer.right - outer.left - width) / 2,
                 outer.top + (outer.bottom - outer.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FocusAndSelect(HWND dialog, HWND edit) {
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    // 0 and -1 select the whole text, so typing replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

// By now the derived part is gone and DialogMessage is pure again. A derived class therefore
// destroys its window in its own destructor and sets Window to null, as TWinEditCCDForm does.
TModalDialog::~TModalDialog() {
    if (Window)
        DestroyWindow(Window);
}

// The returned handle is not needed: Procedure stores it in Window during WM_INITDIALOG.
void TModalDialog::CreateFromResource(HINSTANCE instance, int resource, HWND owner) {
    CreateDialogParamW(instance, MAKEINTRESOURCEW(resource), owner, Procedure,
                       reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK TModalDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        reinterpret_cast<TModalDialog *>(lParam)->Window = window;
    }
    auto *dialog = reinterpret_cast<TModalDialog *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return dialog ? dialog->DialogMessage(message, wParam, lParam) : FALSE;
}

// Needs a dialog already created. The loop serves the whole thread, so the disabled owner still
// repaints but takes no mouse or keyboard input.
int TModalDialog::ShowModal(HWND owner) {
    CentreOver(Window, owner);
    EnableWindow(owner, FALSE);
    ShowWindow(Window, SW_SHOW);
    SetForegroundWindow(Window);
    Running = true;
    // Preset, so that a run cut short by the quit message counts as cancelled.
    Result = IDCANCEL;
    MSG message;
    while (Running) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: the main loop takes the quit message again.
            PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 1);
            break;
        }
        if (!IsDialogMessageW(Window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The owner comes back before the dialog goes, so that Windows activates it.
    EnableWindow(owner, TRUE);
    ShowWindow(Window, SW_HIDE);
    SetActiveWindow(owner);
    return Result;
}

// Sets the outcome alone; ShowModal leaves its loop once the current message has been handled,
// then hides the dialog.
void TModalDialog::EndModal(int result) {
    Result = result;
    Running = false;
}
