// What the main window tells before and after saving: the questions OK asks when the saved
// configuration could not work, a store it could not read, a copy kept of it, and the
// footer that must stay readable.
#include "GuiTestSupport.h"

#include "BrantisConfigInterfaces.h"
#include "BrantisConfigSystem.h"
#include "BrantisConfigWidgets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

using SaveChecksTest = GuiTest;

// Both numbers are tab positions in PageControl. The tests use them to choose a page and to check
// where OK has moved the window, so they must change if the tabs are reordered.
constexpr int AddressPage = 0;
constexpr int CameraPage = 1;

// Creates a CCD with no parameters through the New CCD dialog; it becomes the active one.
void CreateBlankCCD(TConfigForm *window, const char *name) {
    // The handler has to be in place before the click below, because that click opens the dialog
    // and the callers read the new active CCD as soon as this function returns. The lambda
    // captures the bare pointer, so the name must outlive the dialog; the callers pass literals.
    WhenModal([name](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("NewNameEdit"))->setText(name);
        dialog->findChild<QRadioButton *>(QStringLiteral("BlankRadio"))->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    FindControl<QPushButton>(window, "NewCCDBtn")->click();
}

TEST_F(SaveChecksTest, OKAsksBeforeSavingAnActiveCCDThatCannotWork) {
    TConfigForm *window = OpenWindow();
    CreateBlankCCD(window, "Blank");
    ASSERT_EQ(TheConfig->GetActiveCCD(), "Blank");
    // Starting on the other page gives the last check of the refused save its meaning: the window
    // can be on CameraPage by then only if OK moved it there.
    Get<QTabWidget>(window, "PageControl")->setCurrentIndex(AddressPage);
    const std::string question =
        "The active CCD \"Blank\" cannot work: it has 0 columns and 0 rows, and the camera needs "
        "at least one of each. Edit it, or choose another CCD, on the Configure Camera "
        "page.\n\nSave the configuration anyway?";

    Get<QPushButton>(window, "OKBtn")->click(); // answered No
    // A fatal assertion, since the next line indexes Messages[0]. The kind is read before
    // TakeMessages, which empties the list; that is also why exactly one question can be expected
    // again after the second click.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, TMessageKind::Question);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{question});
    EXPECT_TRUE(window->isVisible());
    // After No, the whole key must be absent: nothing may be written before the answer is known.
    EXPECT_FALSE(Store.HasKey(ConfigKey));
    EXPECT_EQ(Get<QTabWidget>(window, "PageControl")->currentIndex(), CameraPage);

    // Only the answer differs from the first click. The question must come again, and the save
    // then goes through with the blank CCD's zero SerialSize under its own subkey.
    AnswerYes = true;
    Get<QPushButton>(window, "OKBtn")->click();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{question});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Store.String(ConfigKey, "ActiveCCD"), "Blank");
    EXPECT_EQ(Store.Dword(ConfigKey + "\\Blank", "SerialSize"), 0u);
}

TEST_F(SaveChecksTest, OKSavesAWorkingCCDWithoutAQuestion) {
    TConfigForm *window = OpenWindow();
    CreateBlankCCD(window, "Blank");
    auto *ccds = Get<QComboBox>(window, "CCDCombo");
    ccds->setCurrentIndex(ccds->findText("TK 512"));
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the test emits it
    // itself to make the window take TK 512 as the active CCD.
    emit ccds->activated(ccds->currentIndex());
    Get<QPushButton>(window, "OKBtn")->click();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Store.String(ConfigKey, "ActiveCCD"), "TK 512");
}

TEST_F(SaveChecksTest, OKAsksWhileTheCardFoundInAutoAddressModeIsNotFixed) {
    Card.AutoAddressBase = 0x300;
    TConfigForm *window = OpenWindow();
    Get<QPushButton>(window, "AutoTestBtn")->click();
    // Drops what the test button reported, so that the count below covers only what OK raises.
    Messages.clear();
    Get<QTabWidget>(window, "PageControl")->setCurrentIndex(CameraPage);

    Get<QPushButton>(window, "OKBtn")->click(); // answered No
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, TMessageKind::Question);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{
                  "The Pellix card was found in auto-address mode at port address 0x0300 (0768), "
                  "but its address has not been fixed, and the camera cannot reach the card "
                  "until it is. Fix it with Method 1 or Method 2 on the Configure Address page, "
                  "then cycle power to the computer.\n\nSave the configuration anyway?"});
    EXPECT_FALSE(Store.HasKey(ConfigKey));
    EXPECT_EQ(Get<QTabWidget>(window, "PageControl")->currentIndex(), AddressPage);

    // Once an address is fixed, OK saves at once.
    auto *addresses = Get<QComboBox>(window, "AddressCombo");
    addresses->setCurrentIndex(addresses->findText("0x0350"));
    Get<QPushButton>(window, "Method2SetBtn")->click();
    Messages.clear();
    Get<QPushButton>(window, "OKBtn")->click();
    EXPECT_TRUE(Messages.empty());
    // The stored address is the one just fixed, 0x350, and not 0x300, where the card was found.
    EXPECT_EQ(Store.Dword(ConfigKey, "Address"), 0x350u);
}

// A store file the program cannot read: reported at the first show, the defaults shown, and
// OK keeps the file beside the new one and says where.
TEST_F(SaveChecksTest, UnreadableStoreIsReportedAndKeptWhenSaving) {
    const QString folder = Home->path() + QStringLiteral("/corvane");
    const QString file = folder + QStringLiteral("/registry.reg");
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray nested = "REGEDIT4\r\n[HKEY_CURRENT_USER";
    for (int i = 0; i < 600; ++i)
        nested += "\\k";
    nested += "]\r\n";
    {
        // The inner block ends the life of the QFile, which flushes and closes it before the
        // configuration is loaded. Without the Text flag the line endings are written as they
        // stand, so the copy can be compared byte for byte at the end.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(nested);
    }
    TConfigForm *window = OpenWindowOn(std::make_unique<TBrantisConfig>());
    const std::string problem = "The registry file '" + file.toStdString() +
                                "' could not be read: line 2 nests keys 600 levels deep, and "
                                "this program reads at most 512.";
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, TMessageKind::Warning);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{problem + "\nThe window shows the default configuration."});
    EXPECT_EQ(Get<QComboBox>(window, "CCDCombo")->currentText(), "KAF 1400");

    Get<QPushButton>(window, "OKBtn")->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, TMessageKind::Information);
    // The end of the backup's name is not known in advance, so only the start of the notice is
    // compared. If the notice is shorter than that, substr returns what there is and the
    // comparison fails with the notice printed.
    const std::string notice = Messages[0].Text.toStdString();
    const std::string kept = " The file as it was is kept as '" + file.toStdString() + ".backup-";
    EXPECT_EQ(notice.substr(0, problem.size() + kept.size()), problem + kept) << notice;
    EXPECT_FALSE(window->isVisible());
    // The search includes ".backup-" because the plain path already occurs earlier, in the problem
    // text. A notice ending in registry.reg.backup-1'. would give a path ending in
    // registry.reg.backup-1.
    const QString backup =
        QString::fromStdString(notice.substr(notice.find(file.toStdString() + ".backup-")))
            .chopped(2); // "'."
    QFile copy(backup);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << backup.toStdString();
    EXPECT_EQ(copy.readAll(), nested);
}

TEST_F(SaveChecksTest, FooterReadsClearlyInItsPlace) {
    // The measure first: the WCAG ratio's fixed points and the colours that were unreadable.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // This grey falls just short of the 4.5 demanded below, so the measure is shown to tell a near
    // miss from a pass.
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_LT(ContrastRatio(QColor(0xBE, 0xBE, 0xBE), QColor(0xEF, 0xEF, 0xEF)), 1.7);

    TConfigForm *window = OpenWindow();
    auto *panel = Get<QWidget>(window, "ButtonPanel");
    auto *ok = Get<QPushButton>(window, "OKBtn");
    const QColor background = window->palette().color(QPalette::Window);
    const std::pair<const char *, const char *> footer[] = {
        {"Label1", "Saved settings take effect when the camera driver is next initialised."},
        {"Label2", "Brantis Camera Configuration"},
    };
    for (const auto &[name, text] : footer) {
        SCOPED_TRACE(name);
        auto *label = Get<QLabel>(window, name);
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->parentWidget(), panel);
        // Positions are relative to a widget's own parent, so both corners are mapped to the
        // window before they are compared.
        EXPECT_LT(label->mapTo(window, QPoint()).x(), ok->mapTo(window, QPoint()).x());
        const QColor ink = label->palette().color(QPalette::WindowText);
        EXPECT_GE(ContrastRatio(ink, background), 4.5) << ink.name().toStdString();
        // Still set apart from the window's ordinary text.
        EXPECT_NE(ink, window->palette().color(QPalette::WindowText));
        // As drawn: the darkest pixel of the text against the background.
        const QImage image = label->grab().toImage();
        // If nothing darker than the background is drawn, this stays the background colour, the
        // ratio is 1 and the check fails.
        QColor darkest = background;
        // Antialiased edge pixels are blends of ink and background, so the darkest pixel comes
        // closest to the colour of the strokes themselves.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < qGray(darkest.rgb()))
                    darkest = image.pixelColor(x, y);
        EXPECT_GE(ContrastRatio(darkest, background), 4.5) << darkest.name().toStdString();
    }
}

} // namespace
