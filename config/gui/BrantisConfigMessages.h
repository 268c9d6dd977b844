// The program's message boxes: the default error display, the information and warning boxes
// and the questions before a save, all titled with the application title, with a hook that
// tests use instead of boxes.
#pragma once

#include "BrantisConfigView.h"

#include <QString>
#include <exception>
#include <functional>

class QWidget;

// What a message box would show; tests install one so that no box ever blocks them. The
// result answers a question (true for Yes) and counts for nothing else.
using TMessageHook =
    std::function<bool(TMessageKind kind, const QString &title, const QString &text)>;

// An empty hook brings the real message boxes back.
void SetMessageHook(TMessageHook hook);

// "Brantis Camera Configuration": the application title and every box's title.
QString ApplicationTitle();

// The error display's text (::ErrorDisplayText of the model, for a QString).
QString ErrorDisplayText(const QString &message);

// A box with one OK button; `parent` centres it and may be null.
void ShowMessage(QWidget *parent, TMessageKind kind, const QString &text);

// A warning box with Yes and No, No being the default; true when the user picks Yes.
bool AskQuestion(QWidget *parent, const QString &text);

// The default error display: shows an error caught at a handler's boundary. The silent abort
// (EAbort) shows nothing.
void ShowError(QWidget *parent, std::exception_ptr error);

// Runs one event handler and sends anything it raises to the default error display, so that
// no exception ever crosses Qt's event loop. Returns whether the handler completed.
template <typename Handler> bool RunHandler(QWidget *parent, Handler &&handler) {
    try {
        handler();
        return true;
    } catch (...) {
        ShowError(parent, std::current_exception());
        return false;
    }
}
