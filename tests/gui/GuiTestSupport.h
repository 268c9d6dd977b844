// What the window tests share: an offscreen application, a private configuration folder per
// test, recorded message boxes, the fake card, and the driving of modal dialogs.
#pragma once

#include "BrantisConfigMainFm.h"
#include "BrantisConfigMessages.h"
#include "FakePellixCard.h"
#include "MemoryRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QTemporaryDir>
#include <QWidget>
#include "ConfigurationKey.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

inline const std::string ConfigKey = platform::ConfigurationKeyPath;

struct ShownMessage {
    TMessageKind Kind;
    QString Title;
    QString Text;
};

// The control of that name that belongs to `window` itself, not to one of the dialogs the
// window owns (the three windows share names such as OKBtn and CCDCombo).
template <typename Control> Control *FindControl(QWidget *window, const char *name) {
    for (Control *control : window->findChildren<Control *>(QString::fromLatin1(name)))
        if (control->window() == window)
            return control;
    return nullptr;
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The main window over a configuration in the in-memory store; shown and settled.
    TConfigForm *OpenWindow(bool cardPortsReachable = true);
    // The main window over the given configuration object (the program's own: the user's
    // store below this test's XDG_CONFIG_HOME).
    TConfigForm *OpenWindowOn(std::unique_ptr<TBrantisConfigInterface> config,
                              bool cardPortsReachable = true);

    template <typename Control> Control *Get(QWidget *window, const char *name) {
        Control *control = FindControl<Control>(window, name);
        EXPECT_NE(control, nullptr) << name;
        if (!control)
            throw std::runtime_error(std::string("no control ") + name);
        return control;
    }

    // Texts of the messages shown so far, then forgotten.
    std::vector<std::string> TakeMessages();

    std::unique_ptr<QTemporaryDir> Home;
    MemoryRegistryStore Store;
    FakePellixCard Card;
    std::vector<ShownMessage> Messages;
    bool AnswerYes = false; // to every question, which Messages records too
    std::unique_ptr<TConfigForm> Window;
};

// Runs `action` on the next modal dialog once it is shown; a dialog that the action leaves
// open is rejected after a few seconds (and the test fails), so no test can hang on it.
void WhenModal(std::function<void(QDialog *)> action);

// Lets queued events (posted handlers, the first-show warning) run.
void Settle();
