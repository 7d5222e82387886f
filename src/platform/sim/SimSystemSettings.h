#pragma once

#include "base/Scheduler.h"
#include "platform/Types.h"

#include <QRectF>
#include <QUrl>

namespace quillora::sim {

class SimDisplays;
class SimWindowServer;
class SimWorkspace;

/// The desktop's settings application on the simulated desktop. Opening one of its panes (a URL
/// of its own scheme) launches it when needed, brings it to the front and, when its main window
/// is not shown, shows it after a delay (at once without a scheduler). The scenario moves,
/// resizes or closes the window and activates the application again; other applications are
/// brought to the front through the workspace.
class SimSystemSettings {
public:
    SimSystemSettings(SimWorkspace& workspace, SimWindowServer& windowServer, SimDisplays& displays);
    ~SimSystemSettings();

    static QString bundleIdentifier() { return QStringLiteral("com.apple.systempreferences"); }
    /// Whether `url` opens one of its panes.
    static bool handles(const QUrl& url);

    /// The main window shows this long after a pane is opened; needs a scheduler.
    void setWindowDelay(Scheduler* scheduler, double seconds);
    /// Where the next main window shows (window-server coordinates); by default 800 × 600 where
    /// the desktop puts a new window (`SimWindowServer::newWindowFrame`).
    void setWindowFrame(const QRectF& frame) { m_nextFrame = frame; }

    /// Opens the pane `url` names; false for a URL of another scheme.
    bool open(const QUrl& url);
    /// The running application's process id; 0 while it does not run.
    platform::ProcessID processID() const { return m_pid; }
    /// The main window's number; 0 while none is shown.
    quint32 windowNumber() const { return m_window; }
    /// Brings the application to the front (launching it when needed).
    void activate();
    void moveWindow(const QRectF& frame);
    void closeWindow();

private:
    void showWindow();
    QRectF defaultFrame() const;

    SimWorkspace& m_workspace;
    SimWindowServer& m_windowServer;
    SimDisplays& m_displays;
    Scheduler* m_scheduler = nullptr;
    double m_delay = 0;
    QRectF m_nextFrame;
    platform::ProcessID m_pid = 0;
    quint32 m_window = 0;
    ScheduledHandle m_pendingWindow;
};

} // namespace quillora::sim
