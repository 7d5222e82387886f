// The program's entry: answers the Screen Recording probe, then builds the main queue, the
// simulated desktop, the standard user defaults and the shell, and runs the event loop.
#include "base/NotificationCenter.h"
#include "base/QtScheduler.h"
#include "base/UserDefaults.h"
#include "common/SetupPermissions.h"
#include "platform/Permissions.h"
#include "platform/sim/SimDesktop.h"
#include "shell/QuilloraApp.h"

#include <QApplication>
#include <QUrl>

#include <cstring>

namespace {

QString defaultScenarioPath()
{
    const QString env = qEnvironmentVariable("QUILLORA_SCENARIO");
    if (!env.isEmpty())
        return env;
    return QStringLiteral(QUILLORA_SOURCE_DIR "/resources/demo/scenario.json");
}

QString scenarioPathFromArguments(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--scenario") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return defaultScenarioPath();
}

// Links of the program's own scheme given on the command line reach the program the way the
// desktop would hand them over: as URLs to open once it has launched.
QList<QUrl> linksFromArguments(const QStringList& arguments)
{
    QList<QUrl> links;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(QLatin1String("quillora"), Qt::CaseInsensitive) == 0)
            links.append(url);
    }
    return links;
}

} // namespace

int main(int argc, char** argv)
{
    // The probe answers before any interface exists; only the desktop it asks is built.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto probeStatus = quillora::SetupPermissions::exitAfterProbeIfRequested(arguments, [&] {
        quillora::sim::SimDesktop desktop;
        desktop.loadScenario(scenarioPathFromArguments(argc, argv));
        return desktop.platform().permissions->canCaptureScreen();
    });
    if (probeStatus)
        return *probeStatus;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication::setOrganizationDomain(QStringLiteral("dravo.com"));
    // The program lives in its status item; closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    quillora::QtScheduler scheduler;
    quillora::NotificationCenter notifications(scheduler);
    quillora::UserDefaults defaults(quillora::UserDefaults::standardFilePath());

    quillora::sim::SimDesktop desktop;
    QString error;
    const QString scenario = scenarioPathFromArguments(argc, argv);
    if (!desktop.loadScenario(scenario, &error))
        qWarning("Quillora: could not load the desktop scenario %s: %s", qPrintable(scenario), qPrintable(error));
    desktop.setMirrorsToHost(true);
    desktop.processes().setTerminateHandler([] { QCoreApplication::quit(); });

    // The program runs from its build folder, not from an installed bundle: it has no update
    // feed and never updates itself.
    const QVariantMap bundleInfo{
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.dravo.quillora")},
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(QUILLORA_VERSION)},
        {QStringLiteral("CFBundleVersion"), QStringLiteral(QUILLORA_VERSION)},
        {QStringLiteral("QuilloraLocalDevelopment"), true},
    };
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    quillora::QuilloraApp quillora({desktop.platform(), scheduler, scheduler, notifications, defaults,
                                    quillora::WorkQueue::Mode::Threads, bundleInfo});

    // The desktop finishes launching the program once its event loop runs, then hands over links.
    const QList<QUrl> links = linksFromArguments(arguments);
    scheduler.post([&desktop, links] {
        desktop.application().finishLaunching();
        if (!links.isEmpty())
            desktop.application().openUrls(links);
    });

    return app.exec();
}
