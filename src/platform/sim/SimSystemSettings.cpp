/*
 * Simulates the settings application. Opening a pane URL launches it through the workspace if
 * needed, brings it frontmost, and adds a single main window to the window server, either at once
 * or after a scheduled delay. `m_pid` and `m_window` are zero while nothing exists; a relaunch
 * resets the window number.
 */
#include "platform/sim/SimSystemSettings.h"

#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"

namespace quillora::sim {

SimSystemSettings::SimSystemSettings(SimWorkspace& workspace, SimWindowServer& windowServer, SimDisplays& displays)
    : m_workspace(workspace),
      m_windowServer(windowServer),
      m_displays(displays)
{ }

SimSystemSettings::~SimSystemSettings()
{
    // The pending callback captures `this`, so it is cancelled here.
    m_pendingWindow.cancel();
}

bool SimSystemSettings::handles(const QUrl& url)
{
    return url.scheme() == QLatin1String("x-apple.systempreferences");
}

void SimSystemSettings::setWindowDelay(Scheduler* scheduler, double seconds)
{
    m_scheduler = scheduler;
    m_delay = seconds;
}

bool SimSystemSettings::open(const QUrl& url)
{
    if (!handles(url))
        return false;
    activate();
    // Opening again while the window shows or is pending only activates the app; it never makes a
    // second window.
    if (m_window != 0 || (m_pendingWindow.isValid() && !m_pendingWindow.isCancelled()))
        return true;
    if (!m_scheduler) {
        showWindow();
        return true;
    }
    // The handle is cancelled once the window shows, so a later open can schedule again.
    m_pendingWindow = m_scheduler->postAfter(m_delay, [this] {
        // The handle is cancelled before the window is shown, so `isCancelled` reports no pending
        // window from then on.
        m_pendingWindow.cancel();
        showWindow();
    });
    return true;
}

void SimSystemSettings::activate()
{
    // A pid whose application no longer runs counts as not running, so it is launched again and
    // its old window number is forgotten.
    if (m_pid == 0 || !m_workspace.runningApplication(m_pid)) {
        platform::RunningApplication app;
        app.bundleIdentifier = bundleIdentifier();
        app.localizedName = QStringLiteral("System Settings");
        app.bundlePath = QStringLiteral("/System/Applications/System Settings.app");
        m_pid = m_workspace.launch(app);
        m_window = 0;
    }
    m_workspace.setFrontmost(m_pid);
    if (m_window != 0)
        m_windowServer.bringToFront(m_window);
}

void SimSystemSettings::showWindow()
{
    if (m_pid == 0 || m_window != 0)
        return;
    SimWindowServer::Window window;
    window.ownerPID = m_pid;
    window.ownerName = QStringLiteral("System Settings");
    window.name = QStringLiteral("Privacy & Security");
    // An invalid (default) `QRectF` means no frame was set, so the desktop's placement for 800 ×
    // 600 is used.
    window.bounds = m_nextFrame.isValid() ? m_nextFrame : defaultFrame();
    m_window = m_windowServer.addWindow(window);
    m_windowServer.bringToFront(m_window);
}

QRectF SimSystemSettings::defaultFrame() const
{
    return m_windowServer.newWindowFrame(QSizeF(800, 600), m_displays.screens());
}

void SimSystemSettings::moveWindow(const QRectF& frame)
{
    if (m_window != 0)
        m_windowServer.setBounds(m_window, frame);
}

void SimSystemSettings::closeWindow()
{
    if (m_window != 0)
        m_windowServer.removeWindow(m_window);
    // Reset even when no window existed, so `windowNumber` reads 0 afterwards.
    m_window = 0;
}

} // namespace quillora::sim
