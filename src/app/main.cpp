// The program's entry: answers the Screen Recording probe, builds the simulated desktop and
// starts the menu-bar application.
#include "common/MenuBarIcon.h"
#include "common/SetupPermissions.h"
#include "platform/Permissions.h"
#include "platform/sim/SimDesktop.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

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
    QApplication::setQuitOnLastWindowClosed(false);

    quillora::sim::SimDesktop desktop;
    QString error;
    const QString scenario = scenarioPathFromArguments(argc, argv);
    if (!desktop.loadScenario(scenario, &error))
        qWarning("Quillora: could not load the desktop scenario %s: %s", qPrintable(scenario), qPrintable(error));

    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &app, &QCoreApplication::quit);

    QSystemTrayIcon tray(quillora::MenuBarIcon::image());
    tray.setToolTip(quillora::MenuBarIcon::accessibilityDescription());
    tray.setContextMenu(&menu);
    tray.show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qInfo("Quillora: this desktop has no tray; the menu-bar icon is not visible.");

    return app.exec();
}
