// Message boxes of the Win32 program.
#include "WinMessages.h"

#include "BrantisConfigCaptions.h"

namespace {
// Returns the identifier of the button pressed, or 0 when the box could not be shown.
int Show(HWND owner, const std::string &text, UINT style) {
    return MessageBoxW(owner, Wide(text).c_str(), Wide(CAPTION_APPLICATION).c_str(),
                       style | MB_APPLMODAL);
}
} // namespace

void ShowMessage(HWND owner, TMessageKind kind, const std::string &text) {
    UINT icon = MB_ICONINFORMATION;
    // A kind not tested here keeps the information icon.
    if (kind == TMessageKind::Error)
        icon = MB_ICONERROR;
    else if (kind == TMessageKind::Warning)
        icon = MB_ICONWARNING;
    else if (kind == TMessageKind::Question)
        icon = MB_ICONQUESTION;
    Show(owner, text, MB_OK | icon);
}

bool AskQuestion(HWND owner, const std::string &text) {
    // Only IDYES counts as consent, so a box that fails to open reads as No.
    return Show(owner, text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void ShowError(HWND owner, std::exception_ptr error) {
    // The test is on the optional, not on its text: an empty message would still open a box.
    if (const std::optional<std::string> message = ErrorDisplayMessage(error))
        ShowMessage(owner, TMessageKind::Error, *message);
}
