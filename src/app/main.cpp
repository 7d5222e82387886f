// The program's entry: reads the command line, answers the Screen Recording probe, hands links to
// a copy that runs already, then builds the main queue, the simulated desktop (with this machine's
// own clip playback), the standard user defaults and the shell, and runs the event loop.
#include "app/HostKeyPlaces.h"
#include "app/SimWebTransport.h"
#include "base/NotificationCenter.h"
#include "base/QtScheduler.h"
#include "base/UserDefaults.h"
#include "base/WorkQueue.h"
#include "common/SetupPermissions.h"
#include "platform/native/NativeVideoPlayback.h"
#include "platform/Permissions.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimHostKeyboard.h"
#include "shell/AppState.h"
#include "shell/CommandLine.h"
#include "shell/QuilloraApp.h"
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QMutex>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Exit statuses: a mistake on the command line or in the scenario is 2, a missing display 1.
constexpr int kUsageStatus = 2;
constexpr int kNoDisplayStatus = 1;

void fail(const QString& message)
{
    std::fprintf(stderr, "Quillora: %s\n", qPrintable(message));
}

// Qt's platform on this system is xcb unless told otherwise; without an X display it aborts.
std::optional<QString> missingDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool xcb =
        platform.isEmpty() || platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("xcb:"));
    if (!xcb || !qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    return QStringLiteral("no display (DISPLAY is not set): start it with `make run`, which makes a virtual display, "
                          "or set QT_QPA_PLATFORM=offscreen.");
}

// While the platform plugin starts, a display it cannot open shows as a few warnings and then an
// abort. Hold the messages back; on the abort say so in one line and end with status 1, else pass
// them on.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler g_previousHandler = nullptr;
QMutex g_heldMessagesMutex;
QList<HeldMessage> g_heldMessages;

void holdPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QMutexLocker locker(&g_heldMessagesMutex);
    if (type != QtFatalMsg) {
        g_heldMessages.append({type, QByteArray(context.category), text});
        return;
    }
    QString reason = text.section(u'\n', 0, 0);
    for (const HeldMessage& held : std::as_const(g_heldMessages))
        if (held.category.startsWith("qt.qpa") && held.type >= QtWarningMsg) {
            reason = held.text;
            break;
        }
    fail(QStringLiteral("no display: %1").arg(reason));
    std::fflush(stderr);
    std::_Exit(kNoDisplayStatus);
}

void passHeldMessagesOn()
{
    qInstallMessageHandler(g_previousHandler);
    const QMutexLocker locker(&g_heldMessagesMutex);
    for (const HeldMessage& held : std::as_const(g_heldMessages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        qt_message_output(held.type, context, held.text);
    }
    g_heldMessages.clear();
}

// A later start ends once the running copy took its links; it fails when that copy does not answer.
std::optional<int> statusWhenAnotherCopyRuns(const quillora::SingleInstance& instance,
                                             quillora::SingleInstance::Handover handover)
{
    switch (handover) {
    case quillora::SingleInstance::Handover::Delivered:
        qCInfo(quillora::lcShell, "Quillora is running already: the running copy took over.");
        return 0;
    case quillora::SingleInstance::Handover::NotAnswered:
        fail(QStringLiteral("Quillora is running already but did not answer on %1.").arg(instance.serverName()));
        return 1;
    case quillora::SingleInstance::Handover::NoRunningCopy:
        break;
    }
    return std::nullopt;
}

// Whether a window of the program is on screen, as the desktop tells a reopened application. The
// tray's icon window does not count: the tray host places it, not the window manager.
bool showsAWindow()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.cbegin(), widgets.cend(), [](const QWidget* widget) {
        const Qt::WindowType type = widget->windowType();
        return widget->isVisible() && !widget->isMinimized() && (type == Qt::Window || type == Qt::Dialog)
            && !widget->windowFlags().testFlag(Qt::BypassWindowManagerHint);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("dravo.com"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const quillora::CommandLine commandLine = quillora::CommandLine::parse(arguments);
    switch (commandLine.action) {
    case quillora::CommandLine::Action::ShowHelp:
        std::fputs(qPrintable(commandLine.helpText), stdout);
        return 0;
    case quillora::CommandLine::Action::ShowVersion:
        std::printf("Quillora %s\n", QUILLORA_VERSION);
        return 0;
    case quillora::CommandLine::Action::Fail:
        fail(QStringLiteral("%1 (see --help)").arg(commandLine.error));
        return kUsageStatus;
    case quillora::CommandLine::Action::Run:
        break;
    }

    const QString scenario =
        commandLine.scenarioPath(QStringLiteral(QUILLORA_SOURCE_DIR "/resources/demo/scenario.json"));
    if (const auto problem = quillora::CommandLine::scenarioProblem(scenario)) {
        fail(*problem);
        return kUsageStatus;
    }

    // The probe answers before any interface exists; only the desktop it asks is built.
    const auto probeStatus = quillora::SetupPermissions::exitAfterProbeIfRequested(arguments, [&] {
        quillora::sim::SimDesktop desktop;
        desktop.loadScenario(scenario);
        return desktop.platform().permissions->canCaptureScreen();
    });
    if (probeStatus)
        return *probeStatus;

    for (const QString& link : commandLine.invalidLinks)
        qCWarning(quillora::lcShell, "Ignored the link %s: it is not a valid link.", qPrintable(link));

    // One copy runs per user: a later start hands its links, or a request to come forward, to it.
    quillora::SingleInstance singleInstance;
    if (const auto status = statusWhenAnotherCopyRuns(singleInstance, singleInstance.handOver(commandLine.links)))
        return *status;

    if (const auto problem = missingDisplay()) {
        fail(*problem);
        return kNoDisplayStatus;
    }
    g_previousHandler = qInstallMessageHandler(holdPlatformMessages);
    QApplication app(argc, argv);
    passHeldMessagesOn();
    // The program lives in its status item; closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    if (const auto status =
            statusWhenAnotherCopyRuns(singleInstance, singleInstance.becomeRunningCopy(commandLine.links)))
        return *status;

    quillora::QtScheduler scheduler;
    quillora::NotificationCenter notifications(scheduler);
    // Settings reach the disk on their own queue, never on the main thread; the queue outlives
    // the settings, which write what is left when they go.
    quillora::WorkQueue defaultsWriter(QStringLiteral("Quillora.Defaults"), 1, scheduler);
    quillora::UserDefaults defaults(quillora::UserDefaults::standardFilePath(), scheduler, defaultsWriter);

    quillora::sim::SimDesktop desktop;
    QString error;
    if (!desktop.loadScenario(scenario, &error))
        qWarning("Quillora: could not load the desktop scenario %s: %s", qPrintable(scenario), qPrintable(error));
    desktop.setMirrorsToHost(true);
    // The host keyboard presses the program's hot keys (Ctrl+Alt+Tab for Control-Option-Tab) and
    // reaches the desktop's event taps (Control-Command, Option-Tab, the keyboard controls).
    quillora::sim::SimHostKeyboard hostKeyboard(desktop, scheduler,
                                                quillora::hostKeyPlaces(*desktop.platform().inputSources));
    desktop.processes().setTerminateHandler([] { QCoreApplication::quit(); });
    // The tour's clips play for real, on this machine's own media framework.
    quillora::native::NativeVideoPlayback videoPlayback;
    desktop.platform().videoPlayback = &videoPlayback;

    // The program runs from its build folder, not from an installed bundle: it has no update
    // feed and never updates itself.
    const QVariantMap bundleInfo{
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.dravo.quillora")},
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(QUILLORA_VERSION)},
        {QStringLiteral("CFBundleVersion"), QStringLiteral(QUILLORA_VERSION)},
        {QStringLiteral("QuilloraLocalDevelopment"), true},
    };

    // The demo browsers' pages and icons come from the simulated desktop, never the network.
    quillora::SimWebTransport web(desktop.webServer(), scheduler);
    quillora::QuilloraApp quillora({desktop.platform(), scheduler, scheduler, notifications, defaults,
                                    quillora::WorkQueue::Mode::Threads, bundleInfo, &web});

    // The desktop finishes launching the program once its event loop runs, then hands over links;
    // later starts hand theirs over the same way.
    const QList<QUrl> links = commandLine.links;
    scheduler.post([&desktop, links] {
        desktop.application().finishLaunching();
        if (!links.isEmpty())
            desktop.application().openUrls(links);
    });
    QObject::connect(&singleInstance, &quillora::SingleInstance::handedOver, &app,
                     [&desktop](const QList<QUrl>& links) {
                         if (links.isEmpty())
                             desktop.application().reopen(showsAWindow());
                         else
                             desktop.application().openUrls(links);
                     });

    return app.exec();
}
