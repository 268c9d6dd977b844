// The default error display: the full-stop rule, the silent abort, and the real message box
// with its title, icon and text (closed by the test, so it never blocks).
#include "GuiTestSupport.h"

#include "BrantisConfigExceptions.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace {

using MessagesTest = GuiTest;

// Checks how errors and questions reach the user, first through the hook that records them in
// Messages and then as real message boxes. RunHandler runs a piece of code and turns an exception
// into a displayed error, whose text passes through the full-stop rule. The last two tests remove
// the hook; there WhenModal has to be armed before the call that opens the box, because that call
// returns only once the box is closed.
TEST_F(MessagesTest, FullStopIsAddedAfterCharactersAboveIt) {
    // The last character is compared by its code with the full stop, which is 46. A digit 7 is 55
    // and letters lie higher, so they get one; a closing bracket is 41 and does not, nor does a
    // text already ending in a full stop. An empty text stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"Invalid clear count.", "Invalid clear count."},
        {"'12 ' is not a valid integer value", "'12 ' is not a valid integer value."},
        {"Pellix card was not found!", "Pellix card was not found!"}, // '!' is below '.'
        {"List index out of bounds (5)", "List index out of bounds (5)"},
        {"Failed to set data for 'ActiveCCD'", "Failed to set data for 'ActiveCCD'"}, // quote
        {"ends in a digit 7", "ends in a digit 7."},
        {"", ""},
    };
    for (const auto &[message, shown] : cases)
        EXPECT_EQ(ErrorDisplayText(QString::fromUtf8(message)).toStdString(), shown) << message;
}

TEST_F(MessagesTest, HandlerErrorsAreShownAndTheSilentAbortIsNot) {
    // False means that the code was cut short by an exception, even if nothing was shown.
    EXPECT_FALSE(RunHandler(nullptr, [] { throw EAbort(); }));
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(
        RunHandler(nullptr, [] { throw EConvertError("'x' is not a valid integer value"); }));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, TMessageKind::Error);
    EXPECT_EQ(Messages[0].Title, "Brantis Camera Configuration");
    // The exception's text ends in a letter, so the full stop has been added on the way.
    EXPECT_EQ(Messages[0].Text, "'x' is not a valid integer value.");
    EXPECT_TRUE(RunHandler(nullptr, [] {}));
    // Still the one message from before: a run without an error shows nothing.
    EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(MessagesTest, WithoutTheHookTheErrorIsACriticalMessageBox) {
    SetMessageHook({});
    QString title, text;
    // Starts with a value different from the expected one, so the test fails if the action never
    // sees a box.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The captured variables are filled while RunHandler waits for the box, since the box need not
    // exist any more once it returns.
    WhenModal([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    RunHandler(nullptr, [] { throw EBrantisConfig("A CCD of that name already exists."); });
    EXPECT_EQ(title, "Brantis Camera Configuration");
    EXPECT_EQ(text, "A CCD of that name already exists.");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(MessagesTest, WithoutTheHookAQuestionIsAWarningWithYesAndNoDefaultingToNo) {
    SetMessageHook({});
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        // Declared inside the loop, so the second round cannot pass on what the first one read.
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        WhenModal([&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            ASSERT_NE(box, nullptr);
            buttons = box->standardButtons();
            defaultButton = box->standardButton(box->defaultButton());
            icon = box->icon();
            title = box->windowTitle();
            // Clicking the real button closes the box and decides the answer, so both results of
            // AskQuestion are covered.
            box->button(answer)->click();
        });
        EXPECT_EQ(AskQuestion(nullptr, QStringLiteral("Save the configuration anyway?")),
                  answer == QMessageBox::Yes);
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(defaultButton, QMessageBox::No);
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_EQ(title, "Brantis Camera Configuration");
    }
}

} // namespace
