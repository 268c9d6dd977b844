// What the window tests share.
#include "GuiTestSupport.h"

#include "BrantisConfigSystem.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

// Qt allows one application object per process, so it is created at the first call and shared by
// the tests. It keeps referring to argc and argv, which therefore have to be static. A platform
// already chosen in the environment is kept, and the choice must be made before the object is
// built.
QApplication &App() {
    static int argc = 1;
    static char name[] = "brantis_gui_tests";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform cannot size windows by their hints and says so for each one.
    static const QtMessageHandler defaultHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.contains(QLatin1String("propagateSizeHints")))
                defaultHandler(type, context, message);
        });
    static QApplication app(argc, argv);
    return app;
}

constexpr int ModalWaitMs = 3000;     // for the dialog to come up
constexpr int ModalLeftOpenMs = 3000; // before a dialog the action left open is rejected

} // namespace

// Handling one event can post others, such as a layout after a show, hence several rounds.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void GuiTest::SetUp() {
    App();
    Home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(Home->isValid());
    // Each test keeps its configuration and the simulated card's state apart.
    qputenv("XDG_CONFIG_HOME", Home->path().toLocal8Bit());
    qputenv("BRANTIS_SIM_STATE", (Home->path() + QStringLiteral("/sim-card.state")).toLocal8Bit());
    // The hook reads AnswerYes when a message is shown, so a test can change the answer up to that
    // moment.
    SetMessageHook([this](TMessageKind kind, const QString &title, const QString &text) {
        Messages.push_back({kind, title, text});
        return AnswerYes;
    });
    platform::SetPorts(&Card);
}

// The window goes first, while the hook and the ports it may use are still there. Both refer to
// members of this fixture and must not outlive it.
void GuiTest::TearDown() {
    Window.reset();
    SetMessageHook({});
    platform::SetPorts(nullptr);
}

TConfigForm *GuiTest::OpenWindow(bool cardPortsReachable) {
    return OpenWindowOn(
        std::make_unique<TBrantisConfig>(Store.Opener(), TRegistryWriteMode::Transactional),
        cardPortsReachable);
}

TConfigForm *GuiTest::OpenWindowOn(std::unique_ptr<TBrantisConfigInterface> config,
                                   bool cardPortsReachable) {
    Window.reset(); // one configuration object at a time
    Window = std::make_unique<TConfigForm>(std::move(config),
                                           [cardPortsReachable] { return cardPortsReachable; });
    Window->show();
    Settle();
    return Window.get();
}

std::vector<std::string> GuiTest::TakeMessages() {
    std::vector<std::string> texts;
    for (const ShownMessage &message : Messages)
        texts.push_back(message.Text.toStdString());
    Messages.clear();
    return texts;
}

// Polls from a timer, because the caller is about to block in the dialog's own event loop, where
// timers still run.
void WhenModal(std::function<void(QDialog *)> action) {
    auto *poll = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [poll, waited, action] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog && waited->elapsed() < ModalWaitMs)
            return;
        // Stopped before the action runs, since the action may process events and would otherwise
        // be started again.
        poll->stop();
        poll->deleteLater();
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        // The same dialog object may be opened again before the later check fires. This flag
        // belongs to one opening, so a later one is not mistaken for it.
        auto closed = std::make_shared<bool>(false);
        QObject::connect(
            dialog, &QDialog::finished, dialog, [closed] { *closed = true; },
            Qt::SingleShotConnection);
        action(dialog);
        // Rejecting the dialog ends its event loop, so a forgotten close fails the test instead of
        // hanging it.
        QTimer::singleShot(ModalLeftOpenMs, dialog, [closed, guarded = QPointer<QDialog>(dialog)] {
            if (!*closed && guarded && guarded->isVisible()) {
                ADD_FAILURE() << "dialog left open: " << guarded->objectName().toStdString();
                guarded->reject();
            }
        });
    });
    poll->start(5);
}
