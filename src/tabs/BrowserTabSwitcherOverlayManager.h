#pragma once

#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class BrowserTabWebTransport;

class AppLocalization;
class AppStore;
class ApplicationActivation;
class BrowserTabGridView;
class Clock;
class KeymapWindowProvider;
class NotificationCenter;
class Scheduler;
class SettingsStore;
class WindowSwitcherWindowController;

namespace platform {
struct Platform;
}

/// The tab switcher's owner: its model (the tab store) and, built on first use, the panel that
/// hosts the tab grid. It turns the panel's keys and clicks into store calls, hides the panel at
/// once before a tab is switched to (so that nothing of it shows over the browser coming
/// forward), and steps aside for the system's Automation consent prompt, coming back when access
/// is granted.
///
/// The panel and the memory its first frame paints into are large, so they are kept only for
/// someone who can open the switcher: while monitoring runs (its shortcut can open it) the panel
/// is built a while ahead, hidden, and kept; otherwise it is made when shown and let go once it
/// has closed.
///
/// Main thread only. Every callback it hands out holds it weakly and does nothing once it is gone.
class BrowserTabSwitcherOverlayManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
public:
    /// What the manager, its store and its panel need of the process.
    struct Services {
        platform::Platform& platform;
        Scheduler& scheduler;
        Clock& clock;
        NotificationCenter& notifications;
        /// The interface language the grid is drawn in.
        AppLocalization& localization;
        /// "Quillora.BrowserTabs.Scripting", width 1; it belongs to the caller.
        WorkQueue& scriptingQueue;
        WorkQueue::Mode queueMode = WorkQueue::Mode::Threads;
        /// Bring a switched-to tab's window forward; without them nothing is brought forward.
        KeymapWindowProvider* windowProvider = nullptr;
        ApplicationActivation* applicationActivation = nullptr;
        /// The preview cache's folder (see `BrowserTabStore::Services`).
        std::optional<QString> previewDirectory = std::nullopt;
        /// Where web previews are fetched; none: over HTTP (see `BrowserTabStore::Services`).
        BrowserTabWebTransport* webTransport = nullptr;
    };

    /// Where the Automation panel's button leads.
    static constexpr const char* automationSettingsAddress =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";

    BrowserTabSwitcherOverlayManager(SettingsStore& settings, AppStore& appStore, const Services& services,
                                     QObject* parent = nullptr);
    /// Stops the store's monitoring.
    ~BrowserTabSwitcherOverlayManager() override;

    /// True from the moment the panel is asked to show until it is asked to hide.
    bool isVisible() const { return m_isVisible; }
    BrowserTabStore& store() const { return *m_store; }
    /// The grid's column count as last reported; 1 until the grid reports.
    int gridColumns() const { return m_gridColumns; }
    /// The panel stepped aside for the Automation prompt and comes back on a grant.
    bool reopensAfterAutomationGrant() const { return m_reopensAfterAutomationGrant; }

    /// Shows a fresh presentation on the screen under the pointer; nothing while it shows.
    void show();
    /// Fades the panel out and ends the presentation; drops a pending re-open either way.
    void cancel();

    /// The shortcut can open the switcher now: the store follows the browsers in the background,
    /// and `PreparationDelay` seconds later the panel is built, hidden, and its grid gets its
    /// memory ready while the program idles, so that the first showing paints at once. The panel
    /// is kept until monitoring stops. A second call changes nothing.
    void startMonitoring();
    /// The shortcut cannot open the switcher any more: the store stops following the browsers, a
    /// preparation still to come is dropped and the panel is let go with its memory on a later
    /// turn; a panel still showing or fading out goes once it has closed.
    void stopMonitoring();
    bool isMonitoring() const { return m_monitoring; }

    /// Seconds from the start of monitoring to building the panel ahead: late enough to stay out
    /// of the program's own start and of the tour's closing.
    static constexpr double PreparationDelay = 5;

    /// The panel, when it has been built.
    WindowSwitcherWindowController* existingWindowController() const { return m_windowController.get(); }
    /// The grid, when the panel has been built.
    BrowserTabGridView* gridView() const { return m_gridView; }

Q_SIGNALS:
    void isVisibleChanged(bool isVisible);

private:
    void activate(const BrowserTab& tab);
    void activateSelection();
    void openAutomationSettings();
    void hide(bool animated, std::function<void()> completion);
    void automationPromptWillAppear();
    void automationGranted();
    void present();
    /// Builds the panel, hidden, and has its grid make its memory ready while the program idles.
    void prepareAhead();
    /// Lets the panel go on a later turn when nobody keeps it: it is not shown or closing, and
    /// monitoring is off. Never at once, since the panel's own handlers may be on the stack.
    void releasePanelWhenClosed();
    void releasePanel();
    void setIsVisible(bool visible);
    WindowSwitcherWindowController& windowController();

    bool m_isVisible = false;
    std::unique_ptr<BrowserTabStore> m_store;
    int m_gridColumns = 1;
    bool m_reopensAfterAutomationGrant = false;
    bool m_monitoring = false;
    /// A presentation is open: from the show until the hide has ended it (after the fade).
    bool m_presenting = false;
    ScheduledHandle m_preparation;
    Services m_services;
    BrowserTabGridView* m_gridView = nullptr;
    std::unique_ptr<WindowSwitcherWindowController> m_windowController;
};

} // namespace quillora
