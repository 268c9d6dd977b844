// The main window: start-up on defaults, captions and tab order, picking a CCD and the
// converter, the four delay edits, saving on OK only, the port warning.
#include "GuiTestSupport.h"

#include "BrantisConfigEditFm.h"
#include "BrantisConfigInterfaces.h"
#include "BrantisConfigMainLogic.h"
#include "BrantisConfigNewCCDFm.h"
#include "BrantisConfigSystem.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <set>

namespace {

using MainWindowTest = GuiTest;

// Drives the main window through controls found by object name and compares three places: what the
// window displays, what TheConfig holds, and what reached the store. Picks in the combo boxes go
// to TheConfig at once, the delay edits are read only when OK is clicked, and the store changes
// only when a save commits. Store, Card, Messages and Window belong to the fixture and last for a
// whole test, so tests that loop over cases reset Store or empty Messages between rounds. The
// helpers at the top read a control's text whatever its class, and imitate a pick by the user.
QString Caption(QWidget *control) {
    // qobject_cast gives null for a control of another class, so the branch that fits the real
    // class answers. This lets one table mix value labels, edits, buttons and group boxes.
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    // A control of another class yields an empty text, which fails against the non-empty texts in
    // the tables instead of passing unnoticed.
    return QString();
}

// Fusion as the KDE platform theme makes any style: with icons on button box buttons.
class IconsInButtonBoxes : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style created here, so nobody else has to
    // delete it.
    IconsInButtonBoxes() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override {
        // Only this hint is forced on; the rest is passed to Fusion, so a difference in button
        // height between the two styles can only come from the icons.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Selects the entry with exactly this text. Qt sends activated only for a user's choice and not
// for setCurrentIndex, so it is emitted by hand; without it, handlers connected to that signal
// would not run. An unknown text gives index -1 and fails, but that assertion leaves only this
// helper and not the calling test.
void Pick(QComboBox *combo, const QString &text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index); // as a pick by the user
}

TEST_F(MainWindowTest, StartsWithoutConfigurationOnTheDefaults) {
    TConfigForm *window = OpenWindow();
    EXPECT_EQ(window->windowTitle(), "Brantis Camera Configuration");
    EXPECT_EQ(Get<QTabWidget>(window, "PageControl")->currentIndex(), 0);
    auto *addresses = Get<QComboBox>(window, "AddressCombo");
    // Asserted and not merely expected, because the lines below read entries 7 and 11 by index.
    ASSERT_EQ(addresses->count(), 12);
    EXPECT_EQ(addresses->currentText(), "0x0220");
    EXPECT_EQ(addresses->itemText(7), "0x02A0");
    EXPECT_EQ(addresses->itemText(11), "0x0350");
    EXPECT_EQ(Get<QLabel>(window, "AddressLabel")->text(), "");

    auto *ccds = Get<QComboBox>(window, "CCDCombo");
    EXPECT_EQ(ccds->count(), 17);
    EXPECT_EQ(ccds->itemText(0), "EEV CCD05-10");
    EXPECT_EQ(ccds->currentText(), "KAF 1400");
    // The delays at the end of this table are line edits and the others are labels, which is why
    // the comparison goes through Caption and looks the controls up as plain QWidget.
    const std::pair<const char *, const char *> shown[] = {
        {"ColsValueLabel", "1317"},           {"RowsValueLabel", "1035"},
        {"PreScanValueLabel", "26"},          {"PostScanValueLabel", "5"},
        {"ParallelDelayValueLabel", "42 us"}, {"ParallelStatesValueLabel", "6"},
        {"PreflashDelayValueLabel", "0 ms"},  {"ClearCountValueLabel", "5"},
        {"MPPClockingValueLabel", "No"},      {"MPPExposureValueLabel", "No"},
        {"FrameTransferValueLabel", "No"},    {"ShutterOpenDelayEdit", "10 ms"},
        {"ShutterCloseDelayEdit", "10 ms"},   {"PreampOnDelayEdit", "0 ms"},
        {"PreampOffDelayEdit", "5000 ms"},
    };
    for (const auto &[name, text] : shown)
        EXPECT_EQ(Caption(Get<QWidget>(window, name)), text) << name;
    EXPECT_EQ(Get<QComboBox>(window, "ADCCombo")->currentText(), "200 kHz, 14 bits per pixel");
    EXPECT_EQ(Get<QComboBox>(window, "ADCCombo")->count(), 6);
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Store.HasKey(ConfigKey)); // nothing written before OK
}

// Runs three windows over the program's own store: the first is cancelled and must leave no file,
// the second is accepted and must create it, the third must read the saved values back.
TEST_F(MainWindowTest, ConfigurationLivesInTheUsersStore) {
    const QString file = Home->path() + QStringLiteral("/corvane/registry.reg");
    TConfigForm *window = OpenWindowOn(std::make_unique<TBrantisConfig>());
    EXPECT_EQ(Get<QComboBox>(window, "CCDCombo")->currentText(), "KAF 1400");
    Pick(Get<QComboBox>(window, "CCDCombo"), "TK 512");
    Get<QLineEdit>(window, "ShutterOpenDelayEdit")->setText("25 ms");
    Get<QPushButton>(window, "CancelBtn")->click();
    // The pick and the edit were both made before Cancel, so this shows that neither reaches the
    // disk by itself.
    EXPECT_FALSE(QFile::exists(file));

    window = OpenWindowOn(std::make_unique<TBrantisConfig>());
    Pick(Get<QComboBox>(window, "CCDCombo"), "TK 512");
    Get<QLineEdit>(window, "ShutterOpenDelayEdit")->setText("25 ms");
    Get<QPushButton>(window, "OKBtn")->click();
    ASSERT_TRUE(QFile::exists(file));

    // A new configuration object is built for this window, so the values can only have come from
    // the file and not from the object that saved them.
    window = OpenWindowOn(std::make_unique<TBrantisConfig>());
    EXPECT_EQ(Get<QComboBox>(window, "CCDCombo")->currentText(), "TK 512");
    EXPECT_EQ(Get<QLabel>(window, "ColsValueLabel")->text(), "512");
    EXPECT_EQ(Get<QLineEdit>(window, "ShutterOpenDelayEdit")->text(), "25 ms");
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainWindowTest, ControlsCarryTheirCaptionsAndAccessKeys) {
    TConfigForm *window = OpenWindow();
    // Qt marks the access key with an ampersand and text() returns it unchanged. "S&hutter Open
    // Delay:" therefore checks both the wording and that the key is H.
    const std::pair<const char *, const char *> captions[] = {
        {"AutoTestBtn", "&Test Auto Address Mode"},
        {"Method1Grp", "Method 1: Full Auto-Addressing (Recommended)"},
        {"Method1SetBtn", "&Set Address"},
        {"Method2Grp", "Method 2: Manual Addressing"},
        {"Method2SetBtn", "Set &Address"},
        {"AddressWarnTitleLabel", "Important:"},
        {"AddressWarnLabel", "The Pellix interface card must be in auto-address mode."},
        {"CCDGrp", "Camera Head"},
        {"EditBtn", "Edit..."},
        {"NewCCDBtn", "&New CCD Definition..."},
        {"ColsLabel", "&Columns:"},
        {"PreScanLabel", "Pr&e-Scan:"},
        {"PreflashDelayLabel", "Pre&flash Delay:"},
        {"ClearCountLabel", "C&lear Count:"},
        {"FrameTransferLabel", "Frame Transfer:"},
        {"CameraGrp", "Camera Electronics Unit"},
        {"ADCInfoLabel", "Select the appropriate ADC speed and resolution from the list."},
        {"ShutterOpenDelayLabel", "S&hutter Open Delay:"},
        {"ShutterCloseDelayLabel", "Sh&utter Close Delay:"},
        {"PreampOnLabel", "Prea&mp. On Delay:"},
        {"PreampOffLabel", "&Preamp. Off Delay:"},
        {"Label2", "Brantis Camera Configuration"},
        {"OKBtn", "OK"},
        {"CancelBtn", "Cancel"},
    };
    for (const auto &[name, caption] : captions)
        EXPECT_EQ(Caption(Get<QWidget>(window, name)), caption) << name;
    auto *pages = Get<QTabWidget>(window, "PageControl");
    EXPECT_EQ(pages->tabText(0), "Configure Address");
    EXPECT_EQ(pages->tabText(1), "Configure Camera");
    // A label without a picture returns a null pixmap of size 0 by 0, so the size check also
    // proves that the picture was loaded.
    for (const char *logo : {"PellixLogo", "CameraLogo", "CEULogo"}) {
        const QPixmap picture = Get<QLabel>(window, logo)->pixmap();
        EXPECT_EQ(picture.size(), QSize(32, 32)) << logo;
    }
    EXPECT_TRUE(Get<QPushButton>(window, "OKBtn")->isDefault());
}

// Walks Qt's focus chain from control to control instead of sending key presses. Visibility is not
// looked at, so the controls of both pages can be checked in one pass although only one page is in
// front.
TEST_F(MainWindowTest, TabKeyVisitsTheInputControlsInOrder) {
    TConfigForm *window = OpenWindow();
    const char *order[] = {"AutoTestBtn",
                           "Method1SetBtn",
                           "AddressCombo",
                           "Method2SetBtn",
                           "CCDCombo",
                           "EditBtn",
                           "NewCCDBtn",
                           "ADCCombo",
                           "ShutterOpenDelayEdit",
                           "ShutterCloseDelayEdit",
                           "PreampOnDelayEdit",
                           "PreampOffDelayEdit",
                           "OKBtn",
                           "CancelBtn"};
    QWidget *at = Get<QWidget>(window, order[0]);
    for (size_t i = 1; i < std::size(order); ++i) {
        QWidget *expected = Get<QWidget>(window, order[i]);
        // The next control that takes Tab focus after the previous one.
        QWidget *next = at->nextInFocusChain();
        // Steps over widgets that do not take Tab focus or that belong to another window. It stops
        // at the expected control, at any other Tab stop of this window, which then fails the
        // check below, or back at the start, since the chain is a ring and would otherwise never
        // end.
        while (next != expected && next != at &&
               !(next->focusPolicy() & Qt::TabFocus && next->window() == window))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, expected) << "after " << order[i - 1];
        // Continues from the expected control even after a mismatch, so one misplaced control does
        // not make all the later steps fail.
        at = expected;
    }
}

TEST_F(MainWindowTest, OKAndCancelStandInAButtonBoxAsTallAsTheOtherButtons) {
    // Puts the application's style back when the test ends, also when an ASSERT returns early. The
    // name is kept and not the pointer, because setStyle deletes the style it replaces.
    struct StyleRestored {
        QString Name = QApplication::style()->name();
        ~StyleRestored() { QApplication::setStyle(Name); }
    } restored;
    for (const bool icons : {false, true}) {
        SCOPED_TRACE(icons ? "icons on button box buttons" : "no icons on button box buttons");
        // The style is set before the window is opened, so that its buttons are created and laid
        // out under it. The application takes ownership of the new style.
        QApplication::setStyle(icons ? new IconsInButtonBoxes
                                     : QStyleFactory::create(QStringLiteral("Fusion")));
        TConfigForm *window = OpenWindow();
        auto *pages = Get<QTabWidget>(window, "PageControl");
        for (QDialog *dialog : std::initializer_list<QDialog *>{window, window->EditCCDForm(),
                                                                window->NewCCDForm()}) {
            SCOPED_TRACE(dialog->objectName().toStdString());
            auto *ok = Get<QPushButton>(dialog, "OKBtn");
            // A QDialogButtonBox is the parent of the buttons it holds, so the cast gives null if
            // OK stands in the window by itself.
            auto *box = qobject_cast<QDialogButtonBox *>(ok->parentWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->buttonRole(ok), QDialogButtonBox::AcceptRole);
            EXPECT_EQ(box->buttonRole(Get<QPushButton>(dialog, "CancelBtn")),
                      QDialogButtonBox::RejectRole);
            // As laid out on screen; the main window page by page.
            dialog->show();
            // Collects the distinct heights: one element means that all visible buttons are
            // equally tall. The set is sorted, so its first and last elements give the range for
            // the failure text.
            std::set<int> heights;
            // The page count is the main window's. The two other dialogs have no page to switch
            // here and are simply measured once per page, which adds nothing new to the set.
            for (int page = 0; page < pages->count(); ++page) {
                if (dialog == window)
                    pages->setCurrentIndex(page);
                // Lets the pending events of the show and the page change run before heights are
                // read.
                Settle();
                // The search from the main window also finds buttons of dialogs it owns, and
                // buttons of the page behind. The visibility test leaves those out, which relies
                // on the main window coming first in the list and on each other dialog being
                // hidden after its turn.
                for (QPushButton *button : dialog->findChildren<QPushButton *>())
                    if (button->isVisible())
                        heights.insert(button->height());
            }
            ASSERT_FALSE(heights.empty());
            EXPECT_EQ(heights.size(), 1u) << *heights.begin() << " to " << *heights.rbegin();
            if (dialog != window)
                dialog->hide();
        }
    }
}

TEST_F(MainWindowTest, PickedCCDAndConverterAreStoredByOKAndDiscardedByCancel) {
    for (const char *button : {"CancelBtn", "OKBtn"}) {
        SCOPED_TRACE(button);
        // Empties the store so that the second round starts from the defaults again.
        Store = MemoryRegistryStore{};
        TConfigForm *window = OpenWindow();
        Pick(Get<QComboBox>(window, "CCDCombo"), "TH 7863");
        EXPECT_EQ(Get<QLabel>(window, "ColsValueLabel")->text(), "384");
        EXPECT_EQ(Get<QLabel>(window, "ParallelDelayValueLabel")->text(), "9 us");
        EXPECT_EQ(Get<QLabel>(window, "PreflashDelayValueLabel")->text(), "70 ms");
        EXPECT_EQ(Get<QLabel>(window, "FrameTransferValueLabel")->text(), "Yes");
        // The pick has already changed TheConfig before any button is clicked. Cancel therefore
        // has to keep the change out of the store; it is not enough that the edits are left
        // unread.
        EXPECT_EQ(TheConfig->GetActiveCCD(), "TH 7863");
        Pick(Get<QComboBox>(window, "ADCCombo"), "500 kHz, 12 bits per pixel");
        EXPECT_EQ(TheConfig->GetADCOption(), 5);

        Get<QPushButton>(window, button)->click();
        EXPECT_FALSE(window->isVisible());
        if (std::string(button) == "OKBtn") {
            EXPECT_EQ(window->result(), QDialog::Accepted);
            EXPECT_EQ(Store.String(ConfigKey, "ActiveCCD"), "TH 7863");
            EXPECT_EQ(Store.Dword(ConfigKey, "ADCOption"), 5u);
            // Each CCD has a subkey named after it below the configuration key. The 70 is the same
            // value that the window showed as "70 ms".
            EXPECT_EQ(Store.Dword(ConfigKey + "\\TH 7863", "PreflashDelay"), 70u);
        } else {
            EXPECT_EQ(window->result(), QDialog::Rejected);
            EXPECT_FALSE(Store.HasKey(ConfigKey));
        }
        EXPECT_TRUE(Messages.empty());
    }
}

TEST_F(MainWindowTest, CancelKeepsWhatTheRegistryHeld) {
    TConfigForm *window = OpenWindow();
    // Gives the store something to lose: without a saved configuration the check after Cancel
    // could not tell an old value from a missing one.
    Get<QPushButton>(window, "OKBtn")->click(); // stores the defaults
    ASSERT_EQ(Store.String(ConfigKey, "ActiveCCD"), "KAF 1400");
    window = OpenWindow();
    EXPECT_EQ(Get<QComboBox>(window, "CCDCombo")->currentText(), "KAF 1400");
    Pick(Get<QComboBox>(window, "CCDCombo"), "TK 512");
    Get<QPushButton>(window, "CancelBtn")->click();
    EXPECT_EQ(Store.String(ConfigKey, "ActiveCCD"), "KAF 1400");
    // The single commit is the first window's OK, so the cancelled window did not even write back
    // the same data.
    EXPECT_EQ(Store.Commits, 1);
}

// One text typed into a delay edit and its outcome. The message tells three cases apart, and a
// null pointer is not the same as an empty string here.
struct DelayCase {
    const char *edit;
    const char *text;
    const char *message;   // null: accepted; empty: refused without a message
    const char *value;     // the stored value's name when accepted
    uint32_t milliseconds; // stored when accepted
};

TEST_F(MainWindowTest, DelayEditsAreReadBackOnOK) {
    // The shutter delays end at 65535 ms, so "1 min 6 s", which is 66000 ms, is refused. A number
    // without a unit counts as milliseconds and fractions are rounded: 1.5 is stored as 2, and 250
    // us, or 0.25 ms, as 0. For the preamplifier 24 days are 2073600000 ms and fit in a signed
    // 32-bit integer, whose maximum is 2147483647, while 25 days are 2160000000 and do not.
    const DelayCase cases[] = {
        {"ShutterOpenDelayEdit", "65535 ms", nullptr, "ShutterOpenDelay", 65535},
        {"ShutterOpenDelayEdit", "65536 ms", "Invalid shutter open delay.", "", 0},
        {"ShutterCloseDelayEdit", "1.5", nullptr, "ShutterCloseDelay", 2},
        {"ShutterCloseDelayEdit", "1 min 6 s", "Invalid shutter close delay.", "", 0},
        {"PreampOnDelayEdit", "250 us", nullptr, "PreampOnDelay", 0},
        {"PreampOnDelayEdit", "-1 ms", "", "", 0},
        {"PreampOnDelayEdit", "abc", "", "", 0},
        {"PreampOffDelayEdit", "1 hr", nullptr, "PreampOffDelay", 3600000},
        {"PreampOffDelayEdit", "24 day", nullptr, "PreampOffDelay", 2073600000},
        {"PreampOffDelayEdit", "25 day", "Invalid preamplifier off delay.", "", 0},
        {"PreampOffDelayEdit", "1.2.3 ms", "'1.2.3' is not a valid floating point value.", "", 0},
    };
    for (const DelayCase &row : cases) {
        SCOPED_TRACE(std::string(row.edit) + " = " + row.text);
        Store = MemoryRegistryStore{};
        TConfigForm *window = OpenWindow();
        // A widget has the keyboard focus only while its window is the active one, so without this
        // the hasFocus check further down could fail for a reason unrelated to the edit.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        auto *edit = Get<QLineEdit>(window, row.edit);
        edit->setText(QString::fromUtf8(row.text));
        Get<QPushButton>(window, "OKBtn")->click();
        // The null pointer has to be handled first, because the code after this block reads the
        // first character of the message.
        if (!row.message) {
            EXPECT_TRUE(Messages.empty());
            EXPECT_EQ(Store.Dword(ConfigKey, row.value), row.milliseconds);
            continue;
        }
        // An empty message has the terminating zero as its first character, which counts as false
        // and gives an empty list: refused, but with nothing shown.
        const std::vector<std::string> expected =
            *row.message ? std::vector<std::string>{row.message} : std::vector<std::string>{};
        // TakeMessages also empties the record, so the next row starts without messages.
        EXPECT_EQ(TakeMessages(), expected);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(Store.HasKey(ConfigKey));
        // The window opens on page 0, so a refused delay must bring the camera page with the edit
        // to the front before the edit can be given the focus.
        EXPECT_EQ(Get<QTabWidget>(window, "PageControl")->currentIndex(), 1);
        EXPECT_TRUE(edit->hasFocus());
        // The whole text is selected as it was typed, ready to be overwritten.
        EXPECT_EQ(edit->selectedText(), QString::fromUtf8(row.text));
    }
}

// Checks that the delays are taken over all together or not at all: a valid shutter delay is
// entered along with an unreadable preamplifier delay.
TEST_F(MainWindowTest, RefusedDelayChangesNoDelay) {
    TConfigForm *window = OpenWindow();
    Get<QLineEdit>(window, "ShutterOpenDelayEdit")->setText("20 ms");
    Get<QLineEdit>(window, "PreampOffDelayEdit")->setText("x");
    Get<QPushButton>(window, "OKBtn")->click();
    // Still the default of 10, although "20 ms" is valid by itself. Storing each edit as soon as
    // it was read would already have made this 20.
    EXPECT_EQ(TheConfig->GetShutterOpenDelay(), 10);
    // Only the faulty edit is corrected. The shutter edit still holds "20 ms", so the next OK
    // stores both, with 2 s as 2000.
    Get<QLineEdit>(window, "PreampOffDelayEdit")->setText("2 s");
    Get<QPushButton>(window, "OKBtn")->click();
    EXPECT_EQ(Store.Dword(ConfigKey, "ShutterOpenDelay"), 20u);
    EXPECT_EQ(Store.Dword(ConfigKey, "PreampOffDelay"), 2000u);
}

TEST_F(MainWindowTest, FailedSaveKeepsTheWindowOpenForAnotherTry) {
    TConfigForm *window = OpenWindow();
    // Makes the session's Commit throw, which stands for a registry that refuses the write.
    Store.RefuseCommit = true;
    Get<QPushButton>(window, "OKBtn")->click();
    // The text comes from the exception thrown in MemorySession::Commit. It ends in a quote, after
    // which the error display adds no full stop.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Failed to set data for 'ActiveCCD'"});
    EXPECT_EQ(Messages.size(), 0u);
    EXPECT_TRUE(window->isVisible());
    // The second click uses the same window with nothing entered again, so the failed save must
    // have left the configuration fit to be saved.
    Store.RefuseCommit = false;
    Get<QPushButton>(window, "OKBtn")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Store.String(ConfigKey, "ActiveCCD"), "KAF 1400");
}

TEST_F(MainWindowTest, UnreachablePortsAreReportedOnceAtFirstShow) {
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable);
        TConfigForm *window = OpenWindow(reachable);
        // OpenWindow has already shown the window once. Hiding and showing it again would bring a
        // second warning if the warning belonged to every show and not just to the first.
        window->hide();
        window->show();
        Settle();
        if (reachable) {
            EXPECT_TRUE(Messages.empty());
            continue;
        }
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Kind, TMessageKind::Warning);
        EXPECT_EQ(Messages[0].Title, "Brantis Camera Configuration");
        EXPECT_TRUE(Messages[0].Text.contains("I/O ports"));
        // The warning is removed from the record once it has been checked.
        Messages.clear();
        // The window works normally afterwards.
        Get<QPushButton>(window, "OKBtn")->click();
        // The reachable round ends without a click on OK, so the key can only come from the save
        // just made.
        EXPECT_TRUE(Store.HasKey(ConfigKey));
    }
}

// Where the system keeps the program from the card's ports, the port layer says so: the
// address page tells it from the start, and its buttons give the reason without searching.
TEST_F(MainWindowTest, CardOutOfReachIsToldOnTheAddressPage) {
    Card.AutoAddressBase = 0x220;
    Card.Refused = true;
    ASSERT_FALSE(CardPortsReachable());
    // The window is built here directly because it must ask the real CardPortsReachable function,
    // which depends on the fake card, and not receive a fixed answer as through OpenWindow.
    Window = std::make_unique<TConfigForm>(
        std::make_unique<TBrantisConfig>(Store.Opener(), TRegistryWriteMode::Transactional),
        CardPortsReachable);
    Window->show();
    Settle();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, TMessageKind::Warning);
    // Clears the warning of the first show, so that each button below can be held to exactly one
    // message of its own.
    Messages.clear();
    EXPECT_EQ(Get<QLabel>(Window.get(), "AddressLabel")->text(),
              "The Pellix card cannot be reached from this system.");
    for (const char *button : {"AutoTestBtn", "Method1SetBtn", "Method2SetBtn"}) {
        SCOPED_TRACE(button);
        Get<QPushButton>(Window.get(), button)->click();
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Kind, TMessageKind::Error);
        EXPECT_TRUE(Messages[0].Text.startsWith("The Pellix card cannot be reached: "));
        Messages.clear();
    }
    // No port was read or written in the three clicks, so the refusal is noticed before any search
    // for the card begins.
    EXPECT_EQ(Card.Reads, 0);
    EXPECT_TRUE(Card.Writes.empty());
    // The failed attempts leave the address at its default.
    EXPECT_EQ(TheConfig->GetAddress(), 0x220);

    Card.Refused = false;
    // The answer follows the card's present state and is not remembered from the first call.
    EXPECT_TRUE(CardPortsReachable());
}

} // namespace
