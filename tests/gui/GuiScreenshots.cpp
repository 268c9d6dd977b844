// brantis_gui_screenshots <folder>: renders both pages of the main window and both dialogs
// into PNG files for the user guide, on a fresh configuration and a card found at 0x220.
#include "BrantisConfigEditFm.h"
#include "BrantisConfigMainFm.h"
#include "BrantisConfigMessages.h"
#include "BrantisConfigNewCCDFm.h"
#include "BrantisConfigSystem.h"
#include "FakePellixCard.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool Save(QWidget *widget, const QDir &folder, const char *file) {
    widget->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const bool saved = widget->grab().save(folder.filePath(QString::fromLatin1(file)));
    if (!saved)
        std::fprintf(stderr, "cannot write %s\n", file);
    return saved;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: brantis_gui_screenshots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // A configuration of its own, so the pictures show the defaults.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    FakePellixCard card;
    card.AutoAddressBase = 0x220;
    platform::SetPorts(&card);
    SetMessageHook([](TMessageKind, const QString &, const QString &) { return false; });

    TConfigForm window(std::make_unique<TBrantisConfig>(), [] { return true; });
    window.findChild<QPushButton *>(QStringLiteral("AutoTestBtn"))->click();
    auto *pages = window.findChild<QTabWidget *>(QStringLiteral("PageControl"));
    bool saved = Save(&window, folder, "address-page.png");
    pages->setCurrentIndex(1);
    saved &= Save(&window, folder, "camera-page.png");

    TEditCCDForm *editor = window.EditCCDForm();
    editor->LoadCCD("KAF 1400");
    saved &= Save(editor, folder, "edit-ccd-dialog.png");
    editor->hide();

    TNewCCDForm *creator = window.NewCCDForm();
    creator->FillCCDCombo();
    saved &= Save(creator, folder, "new-ccd-dialog.png");
    creator->hide();

    platform::SetPorts(nullptr);
    return saved ? 0 : 1;
}
