// The program's message boxes and its default error display.
#include "BrantisConfigMessages.h"

#include "BrantisConfigCaptions.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
// Shows messages, questions and errors in message boxes, or passes them to an installed hook
// instead. ShowMessage and AskQuestion look at the one shared hook on each call, and ShowError
// goes through ShowMessage, so the hook receives errors too. The hook is a function-local static,
// created on first use and therefore ready however early SetMessageHook is called.
TMessageHook &Hook() {
    static TMessageHook hook;
    return hook;
}
} // namespace

void SetMessageHook(TMessageHook hook) {
    Hook() = std::move(hook);
}

QString ApplicationTitle() {
    return QCoreApplication::translate("BrantisConfiguration", CAPTION_APPLICATION);
}

QString ErrorDisplayText(const QString &message) {
    // The std::string argument selects the model's overload, so this is no recursion.
    return QString::fromStdString(ErrorDisplayText(message.toStdString()));
}

void ShowMessage(QWidget *parent, TMessageKind kind, const QString &text) {
    const QString title = ApplicationTitle();
    if (Hook()) {
        // The hook's answer is dropped here; only AskQuestion uses it.
        Hook()(kind, title, text);
        return;
    }
    switch (kind) {
    case TMessageKind::Error:
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
        break;
    case TMessageKind::Warning:
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
        break;
    case TMessageKind::Information:
    case TMessageKind::Question: // questions are asked by AskQuestion
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
        break;
    }
}

bool AskQuestion(QWidget *parent, const QString &text) {
    const QString title = ApplicationTitle();
    if (Hook())
        return Hook()(TMessageKind::Question, title, text);
    // With No as the default button, pressing Enter without reading does not confirm.
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

void ShowError(QWidget *parent, std::exception_ptr error) {
    // Nothing for the silent abort: whoever raised it has already shown the user where.
    if (const std::optional<std::string> message = ErrorDisplayMessage(error))
        ShowMessage(parent, TMessageKind::Error, QString::fromStdString(*message));
}
