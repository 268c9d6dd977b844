// The new-CCD dialog opened from the main window: a CCD from a template and a blank one, the
// names it refuses, Cancel, and what the second opening remembers.
#include "GuiTestSupport.h"

#include "BrantisConfigInterfaces.h"
#include "BrantisConfigNewCCDFm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Opens the new-CCD dialog with the main window's own button and works it while it is modal, then
// checks the main window, TheConfig and the store. CreateCCD arms the action first and clicks
// afterwards, because the click returns only when the dialog has closed. Actions therefore have to
// end with OK or Cancel. An accepted CCD is appended to the list and becomes the active one at
// once, but is stored only by the main window's OK.
class NewCCDDialogTest : public GuiTest {
protected:
    // Opens the dialog with the main window's button and runs `inDialog` while it is up.
    void CreateCCD(std::function<void(QDialog *)> inDialog) {
        // An open window is used again, so several calls in one test work on the same list of CCDs
        // and the same dialog; otherwise a window on the defaults is opened.
        TConfigForm *window = Window ? Window.get() : OpenWindow();
        WhenModal(inDialog);
        Get<QPushButton>(window, "NewCCDBtn")->click();
    }
    // Needs an open window, so it can be used only after CreateCCD or OpenWindow.
    QString Shown(const char *label) { return Get<QLabel>(Window.get(), label)->text(); }
};

TEST_F(NewCCDDialogTest, FromTheActiveCCDAsTemplate) {
    CreateCCD([this](QDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "New CCD Definition");
        EXPECT_EQ(Get<QLineEdit>(dialog, "NewNameEdit")->text(), "My CCD");
        EXPECT_TRUE(Get<QRadioButton>(dialog, "TemplateRadio")->isChecked());
        auto *templates = Get<QComboBox>(dialog, "CCDCombo");
        EXPECT_EQ(templates->count(), 17);
        // The template offered is the active CCD, here the default one.
        EXPECT_EQ(templates->currentText(), "KAF 1400");
        Get<QPushButton>(dialog, "OKBtn")->click();
    });
    auto *ccds = Get<QComboBox>(Window.get(), "CCDCombo");
    EXPECT_EQ(ccds->count(), 18);
    EXPECT_EQ(ccds->currentText(), "My CCD");
    // The 17 built-in CCDs have the indices 0 to 16, so the appended one is 17 and the count
    // becomes 18.
    EXPECT_EQ(Window->NewCCDForm()->NewIndex(), 17);
    EXPECT_EQ(Shown("ColsValueLabel"), "1317");
    EXPECT_EQ(Shown("ParallelDelayValueLabel"), "42 us");
    EXPECT_EQ(Shown("ClearCountValueLabel"), "5");
    // The CCD the window shows is the one stored as the camera head's.
    EXPECT_EQ(TheConfig->GetActiveCCD(), "My CCD");
    Get<QPushButton>(Window.get(), "OKBtn")->click();
    EXPECT_EQ(Store.String(ConfigKey, "ActiveCCD"), "My CCD");
    // The copied column count, shown as 1317 in the window, is stored as SerialSize in a subkey
    // with the new CCD's name.
    EXPECT_EQ(Store.Dword(ConfigKey + "\\My CCD", "SerialSize"), 1317u);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(NewCCDDialogTest, FromAnotherTemplate) {
    CreateCCD([this](QDialog *dialog) {
        Get<QLineEdit>(dialog, "NewNameEdit")->setText("Copy of TH 7863");
        auto *templates = Get<QComboBox>(dialog, "CCDCombo");
        // Changes the box without the activated signal, so OK has to work from the entry that is
        // current at that moment.
        templates->setCurrentIndex(templates->findText("TH 7863"));
        Get<QPushButton>(dialog, "OKBtn")->click();
    });
    EXPECT_EQ(Get<QComboBox>(Window.get(), "CCDCombo")->currentText(), "Copy of TH 7863");
    // The active CCD is still KAF 1400 with a preflash delay of 0 ms, so 70 ms proves that the
    // chosen template was copied and not the active CCD.
    EXPECT_EQ(Shown("PreflashDelayValueLabel"), "70 ms");
    EXPECT_EQ(Shown("FrameTransferValueLabel"), "Yes");
}

TEST_F(NewCCDDialogTest, BlankCCDHasNoParameters) {
    CreateCCD([this](QDialog *dialog) {
        // The blanks around the name must be gone in the list, while the one inside it stays.
        Get<QLineEdit>(dialog, "NewNameEdit")->setText("  Blank one  ");
        Get<QRadioButton>(dialog, "BlankRadio")->setChecked(true);
        Get<QPushButton>(dialog, "OKBtn")->click();
    });
    EXPECT_EQ(Get<QComboBox>(Window.get(), "CCDCombo")->currentText(), "Blank one");
    const std::pair<const char *, const char *> shown[] = {
        {"ColsValueLabel", "0"},
        {"RowsValueLabel", "0"},
        {"PreScanValueLabel", "0"},
        {"PostScanValueLabel", "0"},
        {"ParallelDelayValueLabel", "0 us"},
        {"ParallelStatesValueLabel", "0"},
        {"PreflashDelayValueLabel", "0 ms"},
        {"ClearCountValueLabel", "0"},
        {"MPPClockingValueLabel", "No"},
        {"MPPExposureValueLabel", "No"},
        {"FrameTransferValueLabel", "No"},
    };
    for (const auto &[label, text] : shown)
        EXPECT_EQ(Shown(label), text) << label;
    EXPECT_EQ(TheConfig->GetActiveCCD(), "Blank one");
}

TEST_F(NewCCDDialogTest, RefusedNamesLeaveTheListAsItWas) {
    // A backslash is refused as it separates keys in the store, where a CCD's name becomes a
    // subkey. The long name has only 15 characters but 17 bytes: 7 for its first word with two
    // letters of 2 bytes, 1 for the space and 9 for the digits. Its literal is split because the
    // following e would be read as part of the hexadecimal escape. The last two cases show that
    // names are compared without regard to case and after trimming.
    const std::pair<const char *, const char *> cases[] = {
        {"", "The CCD name is invalid."},
        {"   ", "The CCD name is invalid."},
        {"Pellix\\Head", "The CCD name is invalid."},
        {"Gr\xC3\xB6\xC3\x9F"
         "e 123456789",
         "The CCD name is too long: the camera reads at most 16 bytes of it, and this one takes "
         "17 (letters such as \xC3\xA4, \xC3\xA9 or \xC3\x9F take 2 bytes each)."},
        {"kaf 1400", "A CCD of that name already exists."},
        {" TH 7863 ", "A CCD of that name already exists."},
    };
    OpenWindow();
    for (const auto &[name, message] : cases) {
        SCOPED_TRACE(name);
        // The parts of the pair are copied into captures of their own, since not every compiler
        // lets a lambda capture a structured binding directly.
        CreateCCD([&, name = name, message = message](QDialog *dialog) {
            auto *edit = Get<QLineEdit>(dialog, "NewNameEdit");
            edit->setText(QString::fromUtf8(name));
            Get<QPushButton>(dialog, "OKBtn")->click();
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages[0].Kind, TMessageKind::Error);
            EXPECT_EQ(Messages[0].Text.toStdString(), message);
            // Without this the next case would find two messages and fail its count.
            Messages.clear();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(edit->text(), QString::fromUtf8(name)); // as typed
            EXPECT_EQ(TheConfig->GetCCDList()->GetCount(), 17);
            // A refusal leaves the dialog open, so it has to be closed here; otherwise WhenModal
            // would reject it after some seconds and fail the test.
            Get<QPushButton>(dialog, "CancelBtn")->click();
        });
    }
    EXPECT_EQ(Get<QComboBox>(Window.get(), "CCDCombo")->count(), 17);
}

TEST_F(NewCCDDialogTest, CancelAddsNothingAndKeepsTheSelection) {
    TConfigForm *window = OpenWindow();
    auto *ccds = Get<QComboBox>(window, "CCDCombo");
    ccds->setCurrentIndex(ccds->findText("TK 512"));
    // Makes the change count as the user's pick, so that TK 512 is the active CCD before the
    // dialog opens.
    emit ccds->activated(ccds->currentIndex());
    CreateCCD([this](QDialog *dialog) {
        Get<QLineEdit>(dialog, "NewNameEdit")->setText("Never made");
        Get<QPushButton>(dialog, "CancelBtn")->click();
    });
    // After Cancel there is no new entry, which the dialog reports as -1.
    EXPECT_EQ(Window->NewCCDForm()->NewIndex(), -1);
    EXPECT_EQ(ccds->count(), 17);
    EXPECT_EQ(ccds->currentText(), "TK 512");
    EXPECT_EQ(TheConfig->GetActiveCCD(), "TK 512");
}

// The main window keeps one dialog object, so the name and the choice between template and blank
// are still there at the second opening, while the list of templates is built anew.
TEST_F(NewCCDDialogTest, SecondOpeningShowsTheFirstOnesChoices) {
    CreateCCD([this](QDialog *dialog) {
        Get<QLineEdit>(dialog, "NewNameEdit")->setText("Alpha");
        Get<QRadioButton>(dialog, "BlankRadio")->setChecked(true);
        Get<QPushButton>(dialog, "OKBtn")->click();
    });
    CreateCCD([this](QDialog *dialog) {
        EXPECT_EQ(Get<QLineEdit>(dialog, "NewNameEdit")->text(), "Alpha");
        EXPECT_TRUE(Get<QRadioButton>(dialog, "BlankRadio")->isChecked());
        auto *templates = Get<QComboBox>(dialog, "CCDCombo");
        EXPECT_EQ(templates->count(), 18); // refilled, with the new CCD
        // Alpha became the active CCD when it was created, and so it is now the template offered.
        EXPECT_EQ(templates->currentText(), "Alpha");
        // The same name again is refused.
        Get<QPushButton>(dialog, "OKBtn")->click();
        // Taking the message also removes it from the record. The dialog is still open after the
        // refusal and is closed by Cancel.
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"A CCD of that name already exists."});
        Get<QPushButton>(dialog, "CancelBtn")->click();
    });
}

} // namespace
