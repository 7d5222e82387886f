// The program's entry: reads the command line, answers the Screen Recording probe, hands links to
// a copy that runs already, then runs the event loop, on whose first turns the program is built:
// the simulated desktop (with this machine's own clip playback), the standard user defaults and
// the shell.
#include "app/Program.h"
#include "base/FreedMemory.h"
#include "base/QtScheduler.h"
#include "base/UserDefaults.h"
#include "common/SetupPermissions.h"
#include "platform/native/NativeVideoPlayback.h"
#include "platform/Permissions.h"
#include "platform/sim/SimDesktop.h"
#include "shell/AppState.h"
#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QMutex>
#include <QUrl>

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
    case quillora::SingleInstance::Handover::NotAnswered: {
        // Say how to get out of it: a copy that hangs holds the socket until it ends.
        const auto process = instance.runningCopyProcess();
        const QString copy = process ? QStringLiteral(" (process %1)").arg(*process) : QString();
        const QString end = process ? QStringLiteral("end it with `kill %1`").arg(*process)
                                    : QStringLiteral("end it (it listens on %1)").arg(instance.serverName());
        fail(QStringLiteral("Quillora is running already%1 but did not answer within %2 s. Try again once it has "
                            "started; if it still does not answer, %3 and start Quillora again.")
                 .arg(copy)
                 .arg(quillora::SingleInstance::answerMilliseconds / 1000)
                 .arg(end));
        return 1;
    }
    case quillora::SingleInstance::Handover::NoRunningCopy:
        break;
    }
    return std::nullopt;
}

// The program runs from its build folder, not from an installed bundle: it has no update feed and
// never updates itself.
QVariantMap bundleInfo()
{
    return {
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.dravo.quillora")},
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(QUILLORA_VERSION)},
        {QStringLiteral("CFBundleVersion"), QStringLiteral(QUILLORA_VERSION)},
        {QStringLiteral("QuilloraLocalDevelopment"), true},
    };
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: a thread's first allocation picks its heap.
    quillora::FreedMemory::limitRetainedHeaps();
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

    // The program is built on the first turns of the event loop, which answers later starts
    // from its first turn on.
    quillora::QtScheduler scheduler;
    quillora::native::NativeVideoPlayback videoPlayback;
    quillora::Program program(scheduler, scheduler,
                              {scenario, quillora::UserDefaults::standardFilePath(), bundleInfo(), &videoPlayback});
    QObject::connect(&singleInstance, &quillora::SingleInstance::handedOver, &program,
                     &quillora::Program::takeHandover);
    program.start(commandLine.links);

    return app.exec();
}
