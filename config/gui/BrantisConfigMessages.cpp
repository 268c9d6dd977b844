// The program's message boxes and its default error display.
#include "BrantisConfigMessages.h"

#include "BrantisConfigExceptions.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <stdexcept>

namespace {
TMessageHook &Hook() {
    static TMessageHook hook;
    return hook;
}
} // namespace

void SetMessageHook(TMessageHook hook) {
    Hook() = std::move(hook);
}

QString ApplicationTitle() {
    return QCoreApplication::translate("BrantisConfiguration", "Brantis Camera Configuration");
}

QString ErrorDisplayText(const QString &message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowMessage(QWidget *parent, TMessageKind kind, const QString &text) {
    const QString title = ApplicationTitle();
    if (Hook()) {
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
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

void ShowError(QWidget *parent, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        // A rejection without a message: whoever raised it has already shown the user where.
    } catch (const std::exception &e) {
        ShowMessage(parent, TMessageKind::Error, ErrorDisplayText(QString::fromUtf8(e.what())));
    }
}
