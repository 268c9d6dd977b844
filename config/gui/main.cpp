// BrantisConfiguration: creates the main window with the one configuration object and runs
// until the window closes by OK or Cancel.
#include "BrantisConfigMainFm.h"
#include "BrantisConfigMainLogic.h"
#include "BrantisConfigSystem.h"

#include <QApplication>
#include <QIcon>
#include <memory>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BrantisConfiguration"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/PellixCard.png")));

    TConfigForm form(std::make_unique<TBrantisConfig>(), CardPortsReachable);
    QObject::connect(&form, &QDialog::finished, &app, &QCoreApplication::quit);
    form.show();
    return app.exec();
}
