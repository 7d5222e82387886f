#include "app/Program.h"

#include "app/HostKeyPlaces.h"
#include "app/SimWebTransport.h"
#include "base/NotificationCenter.h"
#include "base/Scheduler.h"
#include "base/UserDefaults.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimHostKeyboard.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace quillora {

namespace {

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

Program::Program(Scheduler& scheduler, Clock& clock, Options options, QObject* parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_clock(clock),
      m_options(std::move(options))
{ }

Program::~Program()
{
    // The shell goes before the desktop and the services it was handed.
    m_app.reset();
    m_web.reset();
    m_hostKeyboard.reset();
}

// Each step is one turn of the event loop; between them the loop reads the single-copy socket.
// The shell's own start-up work follows on later turns (`AppState::start` and what it queues).
const std::vector<Program::Step>& Program::steps()
{
    static const std::vector<Step> table{
        {QStringLiteral("desktop"), &Program::buildDesktop},
        {QStringLiteral("services"), &Program::buildServices},
        {QStringLiteral("shell"), &Program::buildShell},
    };
    return table;
}

QStringList Program::stepNames()
{
    QStringList names;
    for (const Step& step : steps())
        names << step.name;
    return names;
}

void Program::start(const QList<QUrl>& links)
{
    if (m_started)
        return;
    m_started = true;
    m_launchLinks = links;
    runStep(0);
}

void Program::runStep(std::size_t index)
{
    if (index >= steps().size())
        return;
    QPointer<Program> self(this);
    m_scheduler.post([self, index] {
        if (!self)
            return;
        const Step& step = steps()[index];
        (self->*step.run)();
        Q_EMIT self->stepDone(step.name);
        if (self)
            self->runStep(index + 1);
    });
}

void Program::buildDesktop()
{
    m_notifications = std::make_unique<NotificationCenter>(m_scheduler);
    // Settings reach the disk on their own queue, never on the main thread; the queue outlives
    // the settings, which write what is left when they go.
    m_defaultsWriter = std::make_unique<WorkQueue>(QStringLiteral("Quillora.Defaults"), 1, m_scheduler,
                                                   m_options.workQueueMode);
    m_defaults = std::make_unique<UserDefaults>(m_options.defaultsPath, m_scheduler, *m_defaultsWriter);
    m_desktop = std::make_unique<sim::SimDesktop>();
    QString error;
    if (!m_desktop->loadScenario(m_options.scenarioPath, &error))
        qWarning("Quillora: could not load the desktop scenario %s: %s", qPrintable(m_options.scenarioPath),
                 qPrintable(error));
}

void Program::buildServices()
{
    m_desktop->setMirrorsToHost(m_options.mirrorsToHost);
    // Nothing on this machine draws the desktop's windows, volume or brightness: the log tells
    // what the program changed.
    m_desktop->runAsDemo(m_scheduler);
    // The host keyboard presses the program's hot keys (Ctrl+Alt+Tab for Control-Option-Tab) and
    // reaches the desktop's event taps (Control-Command, Option-Tab, the keyboard controls).
    if (m_options.mirrorsToHost)
        m_hostKeyboard = std::make_unique<sim::SimHostKeyboard>(*m_desktop, m_scheduler,
                                                                 hostKeyPlaces(*m_desktop->platform().inputSources));
    m_desktop->processes().setTerminateHandler([] { QCoreApplication::quit(); });
    if (m_options.videoPlayback)
        m_desktop->platform().videoPlayback = m_options.videoPlayback;
    // The demo browsers' pages and icons come from the simulated desktop, never the network.
    m_web = std::make_unique<SimWebTransport>(m_desktop->webServer(), m_scheduler);
}

void Program::buildShell()
{
    m_app = std::make_unique<QuilloraApp>(ShellEnvironment{m_desktop->platform(), m_scheduler, m_clock, *m_notifications,
                                                           *m_defaults, m_options.workQueueMode, m_options.bundleInfo,
                                                           m_web.get()});
    // The desktop finishes launching the program on the next turn, then hands over the links of
    // the command line and those of later starts that came meanwhile.
    QPointer<Program> self(this);
    m_scheduler.post([self] {
        if (!self)
            return;
        self->m_desktop->application().finishLaunching();
        if (!self->m_launchLinks.isEmpty())
            self->m_desktop->application().openUrls(self->m_launchLinks);
        const QList<QList<QUrl>> pending = std::exchange(self->m_pendingHandovers, {});
        for (const QList<QUrl>& links : pending)
            self->deliver(links);
        self->m_launched = true;
        Q_EMIT self->built();
    });
}

void Program::takeHandover(const QList<QUrl>& links)
{
    if (!m_launched) {
        m_pendingHandovers.append(links);
        return;
    }
    deliver(links);
}

void Program::deliver(const QList<QUrl>& links)
{
    if (links.isEmpty())
        m_desktop->application().reopen(showsAWindow());
    else
        m_desktop->application().openUrls(links);
}

} // namespace quillora
