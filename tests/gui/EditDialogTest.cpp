// The CCD edit dialog opened from the main window: filling, every validation message and the
// silent abort, the accepted limits, OK without changes, Cancel.
#include "GuiTestSupport.h"

#include "BrantisConfigEditFm.h"
#include "BrantisConfigInterfaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

namespace {

// Runs test code inside the modal dialog and looks at the configuration from outside it. The CCDs
// are reached through TheConfig, so a window has to be open before CCD() is called.
class EditDialogTest : public GuiTest {
protected:
    // Opens the edit dialog on `ccd` with the main window's Edit button and runs `inDialog`
    // while it is up; `inDialog` must close it.
    void Edit(const char *ccd, std::function<void(QDialog *)> inDialog) {
        // An open window is used again, so the edits of one test build on each other.
        TConfigForm *window = Window ? Window.get() : OpenWindow();
        auto *combo = Get<QComboBox>(window, "CCDCombo");
        combo->setCurrentIndex(combo->findText(ccd));
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user, so it is emitted by hand.
        emit combo->activated(combo->currentIndex());
        // This has to be set up before the click below, which returns only once the dialog has
        // closed. For the same reason the callers' lambdas may capture local variables by
        // reference.
        WhenModal([inDialog](QDialog *dialog) {
            // A widget has the keyboard focus only in the active window, and the tests of refused
            // fields check the focus.
            dialog->activateWindow();
            QApplication::setActiveWindow(dialog);
            inDialog(dialog);
        });
        Get<QPushButton>(window, "EditBtn")->click();
    }

    // The name must be in the list, as the index is passed on unchecked.
    TCCDInterface *CCD(const char *name) {
        TCCDListInterface *list = TheConfig->GetCCDList();
        return list->GetItem(list->IndexOf(name));
    }
};

// The eleven properties of a CCD, for comparing before and after.
std::array<int32_t, 11> Properties(const TCCDInterface *ccd) {
    return {ccd->GetSerialSize(),    ccd->GetParallelSize(),  ccd->GetPreScan(),
            ccd->GetPostScan(),      ccd->GetParallelDelay(), ccd->GetParallelStates(),
            ccd->GetPreflashDelay(), ccd->GetClearCount(),    ccd->GetMPPClocking(),
            ccd->GetMPPExposure(),   ccd->GetFrameTransfer()};
}

// The two delays are shown with their units, the other numbers bare. The ampersands in the
// expected captions mark the shortcut letters and are part of the text that Qt returns.
TEST_F(EditDialogTest, OpensOnTheChosenCCD) {
    Edit("TH 7863", [this](QDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Edit CCD Properties");
        EXPECT_EQ(Get<QLabel>(dialog, "CCDNameLabel")->text(), "TH 7863");
        const std::pair<const char *, const char *> texts[] = {
            {"ColsEdit", "384"},
            {"RowsEdit", "580"},
            {"PreScanEdit", "7"},
            {"PostScanEdit", "14"},
            {"ParallelDelayEdit", "9 us"},
            {"ParallelStatesEdit", "6"},
            {"PreflashDelayEdit", "70 ms"},
            {"ClearCountEdit", "5"},
        };
        for (const auto &[name, text] : texts)
            EXPECT_EQ(Get<QLineEdit>(dialog, name)->text(), text) << name;
        EXPECT_FALSE(Get<QCheckBox>(dialog, "MPPClockingCheck")->isChecked());
        EXPECT_TRUE(Get<QCheckBox>(dialog, "FrameTransferCheck")->isChecked());
        EXPECT_EQ(Get<QCheckBox>(dialog, "MPPExposureCheck")->text(), "MPP E&xposure");
        EXPECT_EQ(Get<QLabel>(dialog, "PreflashDelayLabel")->text(), "Pre&flash Delay:");
        EXPECT_TRUE(Get<QPushButton>(dialog, "OKBtn")->isDefault());
        Get<QPushButton>(dialog, "CancelBtn")->click();
    });
}

// A text typed into one field that OK must refuse, with the other fields left as loaded.
struct RefusedField {
    const char *edit;
    const char *text;
    const char *message; // empty: refused without a message
};

TEST_F(EditDialogTest, EachRefusedFieldIsReportedAndFocused) {
    // Most limits are tried one past the end, at 65536 or -1. "2 min" is 120000 ms and so too
    // long. A bare "66" is refused as a parallel delay although "65535 us" is accepted elsewhere,
    // so a number without a unit is not read as microseconds there. A blank after the number is
    // refused, while one before it is accepted.
    const RefusedField cases[] = {
        {"ColsEdit", "65536", "Invalid number of columns."},
        {"ColsEdit", "-1", "Invalid number of columns."},
        {"ColsEdit", "12 ", "'12 ' is not a valid integer value."},
        {"RowsEdit", "65536", "Invalid number of rows."},
        {"PreScanEdit", "70000", "Invalid number of pre-scan columns."},
        {"PostScanEdit", "-5", "Invalid number of post-scan columns."},
        {"ParallelDelayEdit", "65536 us", "Invalid parallel delay."},
        {"ParallelDelayEdit", "66", "Invalid parallel delay."},
        {"ParallelDelayEdit", "abc", ""},
        {"ParallelDelayEdit", "5 x", ""},
        {"ParallelDelayEdit", "1.2.3 us", "'1.2.3' is not a valid floating point value."},
        {"ParallelStatesEdit", "65536", "Invalid number of parallel states."},
        {"PreflashDelayEdit", "65536 ms", "Invalid preflash delay."},
        {"PreflashDelayEdit", "2 min", "Invalid preflash delay."},
        {"PreflashDelayEdit", "-5 ms", ""},
        {"ClearCountEdit", "65536", "Invalid clear count."},
        {"ClearCountEdit", "five", "'five' is not a valid integer value."},
    };
    OpenWindow();
    // Every row must leave these values as they are, so one snapshot serves them all.
    const auto before = Properties(CCD("KAF 1400"));
    for (const RefusedField &row : cases) {
        SCOPED_TRACE(std::string(row.edit) + " = " + row.text);
        Edit("KAF 1400", [&](QDialog *dialog) {
            auto *edit = Get<QLineEdit>(dialog, row.edit);
            edit->setText(QString::fromUtf8(row.text));
            Get<QPushButton>(dialog, "OKBtn")->click();
            // For a silent refusal the list must be empty, which differs from a list holding one
            // empty text.
            const std::vector<std::string> expected =
                *row.message ? std::vector<std::string>{row.message} : std::vector<std::string>{};
            EXPECT_EQ(TakeMessages(), expected);
            // A refused OK keeps the dialog open, puts the focus on the field at fault and selects
            // its whole text, so that typing replaces it.
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(edit->hasFocus());
            EXPECT_EQ(edit->selectedText(), QString::fromUtf8(row.text));
            Get<QPushButton>(dialog, "CancelBtn")->click();
        });
        EXPECT_EQ(Properties(CCD("KAF 1400")), before);
    }
}

// Columns are checked before rows, and the check stops at the first bad field: two wrong values
// give one message.
TEST_F(EditDialogTest, OnlyTheFirstRefusedFieldIsReported) {
    Edit("KAF 1400", [this](QDialog *dialog) {
        Get<QLineEdit>(dialog, "ColsEdit")->setText("-1");
        Get<QLineEdit>(dialog, "RowsEdit")->setText("-1");
        Get<QPushButton>(dialog, "OKBtn")->click();
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Invalid number of columns."});
        EXPECT_TRUE(Get<QLineEdit>(dialog, "ColsEdit")->hasFocus());
        Get<QPushButton>(dialog, "CancelBtn")->click();
    });
}

// The getter is a member pointer, so each row can name the property that its field ends up in.
struct AcceptedField {
    const char *edit;
    const char *text;
    int32_t (TCCDInterface::*get)() const;
    int32_t stored;
};

TEST_F(EditDialogTest, AcceptedFieldsAreStoredAndShown) {
    // Delays are stored as whole microseconds for the parallel delay and whole milliseconds for
    // the preflash: "0.5 ms" gives 500, "1 min" gives 60000, and "1.5 ms" gives 2 rather than 1. A
    // bare "10" counts as milliseconds for the preflash. Whole numbers may be hexadecimal, with $
    // or 0x in front.
    const AcceptedField cases[] = {
        {"ColsEdit", "65535", &TCCDInterface::GetSerialSize, 65535},
        {"RowsEdit", " 12", &TCCDInterface::GetParallelSize, 12},
        {"PreScanEdit", "$FF", &TCCDInterface::GetPreScan, 255},
        {"PostScanEdit", "0x10", &TCCDInterface::GetPostScan, 16},
        {"ParallelDelayEdit", "65535 us", &TCCDInterface::GetParallelDelay, 65535},
        {"ParallelDelayEdit", "0.5 ms", &TCCDInterface::GetParallelDelay, 500},
        {"ParallelStatesEdit", "0", &TCCDInterface::GetParallelStates, 0},
        {"PreflashDelayEdit", "65535 ms", &TCCDInterface::GetPreflashDelay, 65535},
        {"PreflashDelayEdit", "1 min", &TCCDInterface::GetPreflashDelay, 60000},
        {"PreflashDelayEdit", "1.5 ms", &TCCDInterface::GetPreflashDelay, 2},
        {"PreflashDelayEdit", "10", &TCCDInterface::GetPreflashDelay, 10},
        {"ClearCountEdit", "7", &TCCDInterface::GetClearCount, 7},
    };
    // All rows edit the same CCD in this one window, so the values pile up and the labels checked
    // at the end show the last row for each field.
    OpenWindow();
    for (const AcceptedField &row : cases) {
        SCOPED_TRACE(std::string(row.edit) + " = " + row.text);
        Edit("KAF 1400", [&](QDialog *dialog) {
            Get<QLineEdit>(dialog, row.edit)->setText(QString::fromUtf8(row.text));
            Get<QPushButton>(dialog, "OKBtn")->click();
            EXPECT_FALSE(dialog->isVisible());
        });
        EXPECT_TRUE(Messages.empty());
        EXPECT_EQ((CCD("KAF 1400")->*row.get)(), row.stored);
    }
    // The main window shows what was stored last.
    EXPECT_EQ(Get<QLabel>(Window.get(), "ColsValueLabel")->text(), "65535");
    // The 500 comes from the "0.5 ms" row, which replaced the 65535 stored by the row before it.
    EXPECT_EQ(Get<QLabel>(Window.get(), "ParallelDelayValueLabel")->text(), "500 us");
    EXPECT_EQ(Get<QLabel>(Window.get(), "PreflashDelayValueLabel")->text(), "10 ms");
}

// The labels are those of the main window, so this also shows that it is refreshed after the
// dialog closes.
TEST_F(EditDialogTest, FeaturesFollowTheirCheckBoxes) {
    Edit("KAF 1400", [this](QDialog *dialog) {
        for (const char *check : {"MPPClockingCheck", "MPPExposureCheck", "FrameTransferCheck"})
            Get<QCheckBox>(dialog, check)->setChecked(true);
        Get<QPushButton>(dialog, "OKBtn")->click();
    });
    for (const char *label :
         {"MPPClockingValueLabel", "MPPExposureValueLabel", "FrameTransferValueLabel"})
        EXPECT_EQ(Get<QLabel>(Window.get(), label)->text(), "Yes") << label;
    EXPECT_TRUE(CCD("KAF 1400")->GetMPPExposure());
}

// Each value goes out as text and is read back, so the format shown must be one the dialog accepts
// and must lose nothing: "9 us" has to come back as 9.
TEST_F(EditDialogTest, OKWithoutChangesKeepsEveryValue) {
    OpenWindow();
    for (const char *name : {"KAF 1400", "TH 7863", "SI 502"}) {
        SCOPED_TRACE(name);
        const auto before = Properties(CCD(name));
        Edit(name, [this](QDialog *dialog) { Get<QPushButton>(dialog, "OKBtn")->click(); });
        EXPECT_EQ(Properties(CCD(name)), before);
    }
    EXPECT_TRUE(Messages.empty());
}

// The text for the rows is invalid on purpose: Cancel must close without checking the fields, and
// must drop the valid changes as well.
TEST_F(EditDialogTest, CancelStoresNothingAndReportsNothing) {
    OpenWindow();
    const auto before = Properties(CCD("KAF 1400"));
    Edit("KAF 1400", [this](QDialog *dialog) {
        Get<QLineEdit>(dialog, "ColsEdit")->setText("2048");
        Get<QLineEdit>(dialog, "RowsEdit")->setText("nonsense");
        Get<QCheckBox>(dialog, "MPPClockingCheck")->setChecked(true);
        Get<QPushButton>(dialog, "CancelBtn")->click();
    });
    EXPECT_EQ(Properties(CCD("KAF 1400")), before);
    EXPECT_TRUE(Messages.empty());
}

// Calls the form directly, without a modal dialog. A failed load leaves the texts alone, so the
// form may still show the CCD loaded before.
TEST_F(EditDialogTest, NameNotInTheListKeepsThePreviousTextsAndStoresNothing) {
    OpenWindow();
    TEditCCDForm *editor = Window->EditCCDForm();
    editor->LoadCCD("No such CCD");
    EXPECT_EQ(editor->CCDIndex(), -1);
    // Nothing has been loaded yet, so these are the texts the form starts with.
    EXPECT_EQ(Get<QLabel>(editor, "CCDNameLabel")->text(), "CCD Name");
    EXPECT_EQ(Get<QLineEdit>(editor, "ColsEdit")->text(), "0");
    EXPECT_EQ(Get<QLineEdit>(editor, "ParallelDelayEdit")->text(), "0");

    editor->LoadCCD("KAF 1400");
    editor->LoadCCD("No such CCD");
    EXPECT_EQ(Get<QLabel>(editor, "CCDNameLabel")->text(), "KAF 1400");
    EXPECT_EQ(Get<QLineEdit>(editor, "ColsEdit")->text(), "1317");
    // The form still shows KAF 1400, yet storing must not write this 99 to it, because the last
    // name loaded was not found.
    Get<QLineEdit>(editor, "ColsEdit")->setText("99");
    const auto before = Properties(CCD("KAF 1400"));
    EXPECT_NO_THROW(editor->StoreCCD());
    EXPECT_EQ(Properties(CCD("KAF 1400")), before);
}

} // namespace
