// TWinConfigForm, the Win32 configuration program's main window.
#include "WinConfigForm.h"

#include "BrantisConfigCaptions.h"
#include "WinCameraPage.h"
#include "WinMessages.h"
#include "WinResourceIds.h"

#include <commctrl.h>

namespace {
// Posted once the window is on screen, so that FormShow's boxes stand in front of it.
constexpr UINT WM_FORMSHOW = WM_APP + 1;

// CB_RESETCONTENT drops the old items together with the selection, so the selection is set last,
// once the new items exist. An index of -1, or one past the end, leaves nothing selected.
// CB_SETCURSEL sends no CBN_SELCHANGE, so filling a combo does not run its change handler. Indices
// match positions in `items` as long as the combo has no sorting style.
void FillCombo(HWND combo, const std::vector<std::string> &items, int32_t selected) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string &item : items)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// With nothing selected the result is -1, which callers have to expect before using it as an
// index.
int32_t Selected(HWND combo) {
    return static_cast<int32_t>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); // CB_ERR is -1
}
} // namespace

// No window exists yet: the handles stay null until Run creates the dialog.
TWinConfigForm::TWinConfigForm(HINSTANCE instance, bool cardPortsReachable)
    : Instance(instance), Logic(cardPortsReachable) {}

// The window goes first, while the members its messages use are still alive and before the font
// its labels draw with is deleted.
TWinConfigForm::~TWinConfigForm() {
    if (Window)
        DestroyWindow(Window);
    DeleteObject(BoldFont);
}

// CreateDialogParamW sends WM_INITDIALOG before it returns, so the pages are built and FormCreate
// has run by the next line. The result is 1 if the window could not be created, otherwise 0.
int TWinConfigForm::Run() {
    CreateDialogParamW(Instance, MAKEINTRESOURCEW(IDD_CONFIGFORM), nullptr, Procedure,
                       reinterpret_cast<LPARAM>(this));
    // Procedure sets Window during WM_INITDIALOG; null here means the dialog never got that far.
    if (!Window)
        return 1;
    // The dialogs exist once, created after the window, and are reused.
    NewCCDForm.Create(Instance, Window);
    EditCCDForm.Create(Instance, Window);
    ShowWindow(Window, SW_SHOW);
    // Posted, not sent: FormShow then runs from the loop below, when both dialogs exist.
    PostMessageW(Window, WM_FORMSHOW, 0, 0);
    MSG message;
    // Closed is tested first, so a Close from a handler ends the loop without another wait.
    // GetMessageW returning 0 (quit) or -1 (error) ends it too.
    while (!Closed && GetMessageW(&message, nullptr, 0, 0) > 0) {
        // IsDialogMessageW handles Tab, the arrow keys, Enter (IDOK) and Esc (IDCANCEL). A message
        // it has processed must not be dispatched a second time.
        if (!IsDialogMessageW(Window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

// Ties the window to its object: WM_INITDIALOG carries the `this` given by Run, which is kept in
// GWLP_USERDATA for later messages. Messages that arrive earlier, such as WM_SETFONT, find null
// there and go to the default handling.
INT_PTR CALLBACK TWinConfigForm::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        // Set before DialogMessage runs, because its WM_INITDIALOG branch already needs Window.
        reinterpret_cast<TWinConfigForm *>(lParam)->Window = window;
    }
    auto *form = reinterpret_cast<TWinConfigForm *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form ? form->DialogMessage(message, wParam, lParam) : FALSE;
}

// The pages pass their controls' commands to the main window, which handles them all.
INT_PTR CALLBACK TWinConfigForm::PageProcedure(HWND page, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // FALSE keeps the system from moving the focus into a page while it is being created.
        return FALSE;
    case WM_COMMAND:
        // wParam goes on unchanged, so Command still sees both the control id and the notification
        // code.
        SendMessageW(GetParent(page), WM_COMMAND, wParam, lParam);
        return TRUE;
    case WM_DRAWITEM:
        DrawShape(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// Runs before FormCreate, whose calls back into this view look up controls on the pages. The tab
// order fixed here, 0 for the address page and 1 for the camera page, is what ShowCurrentPage and
// ShowPage count on.
void TWinConfigForm::CreatePages() {
    HWND tabs = GetDlgItem(Window, IDC_PAGECONTROL);
    const char *captions[] = {CAPTION_ADDRESS_PAGE, CAPTION_CAMERA_PAGE};
    for (int i = 0; i < 2; ++i) {
        // A named, writable copy: pszText is not const, and the text has to live until the tab
        // control has taken the item.
        std::wstring caption = Wide(captions[i]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
    }
    AddressPage =
        CreateDialogParamW(Instance, MAKEINTRESOURCEW(IDD_ADDRESSPAGE), Window, PageProcedure, 0);
    CameraPage =
        CreateDialogParamW(Instance, MAKEINTRESOURCEW(IDD_CAMERAPAGE), Window, PageProcedure, 0);
    AddCameraPageRows(CameraPage);
    // The pages fill the page control's display area and follow it in the tab order.
    RECT area{};
    GetWindowRect(tabs, &area);
    // The pages are children of Window, not of the tab control, so the screen rectangle is
    // converted to Window's client coordinates.
    MapWindowPoints(nullptr, Window, reinterpret_cast<POINT *>(&area), 2);
    // FALSE turns the control's outer rectangle into the area below its tabs; TRUE would compute
    // the reverse.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    HWND after = tabs;
    for (HWND page : {AddressPage, CameraPage}) {
        SetWindowPos(page, after, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOACTIVATE);
        after = page;
    }
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page has to be shown explicitly afterwards.
    SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
    ShowCurrentPage();
}

// The tab control holds the current page; no copy is kept here. With no tab selected (-1) both
// pages are hidden.
void TWinConfigForm::ShowCurrentPage() {
    const auto current = SendDlgItemMessageW(Window, IDC_PAGECONTROL, TCM_GETCURSEL, 0, 0);
    ShowWindow(AddressPage, current == 0 ? SW_SHOW : SW_HIDE);
    ShowWindow(CameraPage, current == 1 ? SW_SHOW : SW_HIDE);
}

INT_PTR TWinConfigForm::DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Must come first: the Item lookup below and FormCreate both search the pages.
        CreatePages();
        // 100 percent keeps the dialog font's size and changes its weight alone. The destructor
        // deletes the font.
        BoldFont = BoldDialogFont(Window, 100);
        SendMessageW(Item(IDC_ADDRESSWARNTITLELABEL), WM_SETFONT,
                     reinterpret_cast<WPARAM>(BoldFont), FALSE);
        SendDlgItemMessageW(Window, IDC_LABEL2, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont),
                            FALSE);
        {
            // LoadIconW returns a shared icon, which must not be destroyed.
            HICON icon = LoadIconW(Instance, MAKEINTRESOURCEW(IDI_PELLIXCARD));
            SendMessageW(Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SendMessageW(Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
        // FormCreate: the configuration object, loaded, shown.
        RunHandler(Window, [this] { Logic.FormCreate(*this); });
        // TRUE lets the system give the focus to the first control that can take it.
        return TRUE;
    case WM_FORMSHOW:
        RunHandler(Window, [this] { Logic.FormShow(*this); });
        return TRUE;
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR *>(lParam)->code == TCN_SELCHANGE)
            ShowCurrentPage();
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        // The button panel's two labels in grey.
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        // FALSE leaves other static controls in their default colours.
        if (id != IDC_LABEL1 && id != IDC_LABEL2)
            return FALSE;
        HDC context = reinterpret_cast<HDC>(wParam);
        SetTextColor(context, GetSysColor(COLOR_GRAYTEXT));
        SetBkColor(context, GetSysColor(COLOR_BTNFACE));
        // For this message the dialog procedure returns the background brush itself instead of
        // TRUE. System colour brushes are not deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
        Close();
        return TRUE;
    default:
        return FALSE;
    }
}

// Receives the commands of the window's own controls and those forwarded by PageProcedure, so an
// id has to be unique across the window and both pages.
void TWinConfigForm::Command(int id, int code) {
    switch (id) {
    case IDC_AUTOTESTBTN:
        RunHandler(Window, [this] { Logic.AutoTestBtnClick(*this); });
        break;
    case IDC_METHOD1SETBTN:
        RunHandler(Window, [this] { Logic.Method1SetBtnClick(*this); });
        break;
    case IDC_METHOD2SETBTN:
        RunHandler(Window, [this] { Logic.Method2SetBtnClick(*this); });
        break;
    case IDC_CCDCOMBO:
        // Combos also report focus changes and opening or closing of the list; those must not run
        // the handler.
        if (code == CBN_SELCHANGE)
            RunHandler(Window, [this] { Logic.CCDComboChange(*this); });
        break;
    case IDC_ADCCOMBO:
        if (code == CBN_SELCHANGE)
            RunHandler(Window, [this] { Logic.ADCComboChange(Selected(Item(IDC_ADCCOMBO))); });
        break;
    case IDC_EDITBTN:
        EditBtnClick();
        break;
    case IDC_NEWCCDBTN:
        NewCCDBtnClick();
        break;
    case IDOK:
        RunHandler(Window, [this] {
            // A false result keeps the window open, so the entries can be corrected.
            if (Logic.OKBtnClick(*this))
                Close();
        });
        break;
    case IDCANCEL:
        Close();
        break;
    }
}

// The dialog still holds the fields of its previous opening, so it is loaded with the selected
// name before each run. After Cancel the logic is not told anything.
void TWinConfigForm::EditBtnClick() {
    RunHandler(Window, [this] {
        EditCCDForm.LoadCCD(ControlText(Item(IDC_CCDCOMBO)));
        if (EditCCDForm.ShowModal(Window) == IDOK)
            Logic.CCDEdited(*this);
    });
}

void TWinConfigForm::NewCCDBtnClick() {
    RunHandler(Window, [this] {
        // The list is refilled before each opening. NewIndex is read after IDOK alone, when a CCD
        // has been created.
        NewCCDForm.FillCCDCombo();
        if (NewCCDForm.ShowModal(Window) == IDOK)
            Logic.CCDCreated(*this, NewCCDForm.NewIndex());
    });
}

// Closed ends Run's loop, and the quit message also ends a ShowModal loop that may be running
// inside it. The window is just hidden here; the destructor destroys it.
void TWinConfigForm::Close() {
    Closed = true;
    ShowWindow(Window, SW_HIDE);
    PostQuitMessage(0);
}

// GetDlgItem searches direct children alone, so each page is asked as well as the window. An id
// found on a page wins over the same id in the window; an unknown id gives null.
HWND TWinConfigForm::Item(int id) const {
    for (HWND parent : {AddressPage, CameraPage, Window})
        if (HWND control = GetDlgItem(parent, id))
            return control;
    return nullptr;
}

// The leading :: is needed because this member hides the free function of the same name.
void TWinConfigForm::ShowMessage(TMessageKind kind, const std::string &text) {
    ::ShowMessage(Window, kind, text);
}

bool TWinConfigForm::AskQuestion(const std::string &text) {
    return ::AskQuestion(Window, text);
}

// Selecting a tab by message sends no TCN_SELCHANGE, hence the explicit call after it.
void TWinConfigForm::ShowPage(TConfigPage page) {
    SendDlgItemMessageW(Window, IDC_PAGECONTROL, TCM_SETCURSEL,
                        page == TConfigPage::Address ? 0 : 1, 0);
    ShowCurrentPage();
}

void TWinConfigForm::SetAddressLabel(const std::string &text) {
    SetControlText(Item(IDC_ADDRESSLABEL), text);
}

// Selects the first item; after an empty list SelectedAddress gives -1.
void TWinConfigForm::FillAddressCombo(const std::vector<std::string> &items) {
    FillCombo(Item(IDC_ADDRESSCOMBO), items, 0);
}

int32_t TWinConfigForm::SelectedAddress() const {
    return Selected(Item(IDC_ADDRESSCOMBO));
}

void TWinConfigForm::FillConverterCombo(const std::vector<std::string> &items) {
    FillCombo(Item(IDC_ADCCOMBO), items, 0);
}

// Does not trigger ADCComboChange, since a selection made by message sends no CBN_SELCHANGE.
void TWinConfigForm::SelectConverter(int32_t index) {
    SendMessageW(Item(IDC_ADCCOMBO), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TWinConfigForm::FillCCDCombo(const std::vector<std::string> &names, int32_t selected) {
    FillCombo(Item(IDC_CCDCOMBO), names, selected);
}

int32_t TWinConfigForm::SelectedCCD() const {
    return Selected(Item(IDC_CCDCOMBO));
}

// WM_NEXTDLGCTL, unlike a bare SetFocus, also keeps the dialog's default button in step; TRUE says
// that wParam is a handle. No page is switched, so the combo's page has to be showing already.
void TWinConfigForm::FocusCCDCombo() {
    SendMessageW(Window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_CCDCOMBO)), TRUE);
}

void TWinConfigForm::SetCCDValue(const TCCDField &field, const std::string &text) {
    SetControlText(CCDValueLabel(CameraPage, field), text);
}

// Returns the text as typed; nothing is checked or converted here.
std::string TWinConfigForm::DelayText(const TElectronicsDelay &delay) const {
    return ControlText(DelayEdit(CameraPage, delay));
}

void TWinConfigForm::SetDelayText(const TElectronicsDelay &delay, const std::string &text) {
    SetControlText(DelayEdit(CameraPage, delay), text);
}

// The page is switched first, so that the edit is visible when it receives the focus.
void TWinConfigForm::FocusDelay(const TElectronicsDelay &delay) {
    ShowPage(TConfigPage::Camera);
    FocusAndSelect(Window, DelayEdit(CameraPage, delay));
}
