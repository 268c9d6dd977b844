// The Win32 program's message boxes and its default error display, titled with the
// application title.
#pragma once

#include "BrantisConfigView.h"
#include "WinControls.h"

#include <exception>
#include <string>

void ShowMessage(HWND owner, TMessageKind kind, const std::string &text);
// Yes and No, No being the default; true for Yes.
bool AskQuestion(HWND owner, const std::string &text);
// The default error display: an error box with the error's message; nothing for the silent
// abort.
void ShowError(HWND owner, std::exception_ptr error);

// Runs an event handler; what it raises goes to the default error display. True when it ran
// through.
template <typename Handler> bool RunHandler(HWND owner, Handler &&handler) {
    try {
        handler();
        return true;
    } catch (...) {
        ShowError(owner, std::current_exception());
        return false;
    }
}
