#pragma once

#include "setup/TitledWindow.h"

#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>

namespace quillora {

class Clock;
class OnboardingProgress;
class OnboardingView;
class Scheduler;
class SettingsStore;
class SetupPermissionMonitor;

namespace platform {
class Application;
}

/// Owns the tour window: built once, hidden and centred, with the tour's pages as its content,
/// and kept (hidden) when closed so the same window is reused for every show. Its title follows
/// the interface language. Main thread only.
class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    /// `onClose` runs every time the window closes; the tour's progress is left as it is, so a
    /// tour closed half-way comes back on the same page.
    OnboardingWindowController(SettingsStore& settings, SetupPermissionMonitor& setupPermissions,
                               platform::Application& application, Scheduler& scheduler, const Clock& clock,
                               std::function<void()> onClose, QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    /// Starts a tour on the welcome page unless one is unfinished, centres the window (also when
    /// it is already open), brings it to the front as the key window and activates the program.
    void show();

    /// Closes the window as its close button would.
    void close();

    TitledWindow& window() const;
    /// The tour's pages, the window's content.
    OnboardingView& view() const { return *m_view; }
    /// The window's own title bar, over the top of the page.
    WindowTitleBar& titleBar() const { return m_window->titleBar(); }
    OnboardingProgress& progress() const { return m_progress; }

    /// The pages' size; the window is the title bar's height taller.
    static QSize contentSize() { return {720, 700}; }
    static QSize windowSize();

private:
    void retitle();
    void centre();

    OnboardingProgress& m_progress;
    platform::Application& m_application;
    std::function<void()> m_onClose;
    std::unique_ptr<TitledWindow> m_window;
    OnboardingView* m_view = nullptr;
};

} // namespace quillora
