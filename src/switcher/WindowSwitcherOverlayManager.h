#pragma once

#include "base/WorkQueue.h"
#include "launcher/OverlayManager.h"
#include "platform/Types.h"
#include "switcher/RecentWindowsStore.h"
#include "switcher/WindowSwitcherDirection.h"
#include "switcher/WindowSwitcherGestureProgress.h"
#include "switcher/WindowSwitcherGestureState.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class AppStore;
class KeymapWindowProvider;
class SettingsStore;
class WindowSwitcherRootView;
class WindowSwitcherWindowController;

/// The window switcher's owner: its model (the recent-windows store), the progress of a running
/// swipe and, built on first use, the panel with the rail. Every way into the switcher (the
/// shortcut, the swipe, the panel's keys, the menus) goes through its operations.
///
/// The window list may still be read when the user already commits or quick-switches; such a
/// request is remembered and carried out once the store's load state settles. A presentation
/// prepared at the shortcut's first press (`primedDirection`) exists only while the switcher is
/// hidden, a deferred commit only while it is visible, a pending quick switch only while hidden.
///
/// Main thread only. Every callback it hands out holds it weakly and does nothing once it is gone.
class WindowSwitcherOverlayManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
public:
    WindowSwitcherOverlayManager(SettingsStore& settings, AppStore& appStore, const OverlayManager::Services& services,
                                 WorkQueue::Mode queueMode, KeymapWindowProvider& windowProvider,
                                 QObject* parent = nullptr);
    /// Stops the store's monitoring.
    ~WindowSwitcherOverlayManager() override;

    /// The switcher is presented: set before the panel fades in, cleared before it fades out.
    bool isVisible() const { return m_isVisible; }
    RecentWindowsStore& store() const { return *m_store; }
    SettingsStore& settings() const { return m_settings; }
    WindowSwitcherGestureState& gestureState() { return m_gestureState; }
    bool commitsWhenReady() const { return m_commitsWhenReady; }
    bool quickSwitchPending() const { return m_quickSwitchPending; }
    std::optional<WindowSwitcherDirection> primedDirection() const { return m_primedDirection; }

    /// Prepares a keyboard presentation ahead of showing it (the shortcut's first press).
    void prepareForPresentation(WindowSwitcherDirection direction);
    /// Shows the switcher on `screen` (none: the screen under the pointer), reusing a
    /// presentation prepared in the same direction; cycles when it already shows.
    void show(WindowSwitcherDirection direction, const std::optional<platform::Screen>& screen = std::nullopt);
    /// One step of the selection, or shows the switcher when it is hidden.
    void cycle(WindowSwitcherDirection direction);
    /// Switches without showing the panel. True when a window was raised or the raise waits for
    /// the list.
    bool quickSwitch(WindowSwitcherDirection direction);
    /// Ends a visible presentation by raising the selected window; waits for the list while it
    /// is still loading with nothing selected.
    void commit();
    /// Ends a presentation, shown or only prepared, raising nothing.
    void cancel();
    /// Shows the switcher for a trackpad swipe, starting at the first card.
    void showForGesture();
    /// Replaces the swipe's progress while a swipe presentation shows.
    void updateGestureProgress(const WindowSwitcherGestureProgress& progress);
    /// Closes the switcher (fading when it shows) and then asks for the settings window.
    void openSettings();

    /// The panel, when it has been built.
    WindowSwitcherWindowController* existingWindowController() const { return m_windowController.get(); }
    /// The root view, when the panel has been built.
    WindowSwitcherRootView* rootView() const { return m_rootView; }

    /// Global input stops: a quick switch waiting for the list, a presentation prepared at a
    /// press and the swipe's progress are dropped, window monitoring stops and the switcher is
    /// cancelled.
    void stopGlobalInput();

Q_SIGNALS:
    void isVisibleChanged(bool isVisible);

private:
    void prepare(WindowSwitcherDirection direction);
    void handleLoadState(RecentWindowsStore::LoadState state);
    void hide(bool animated, std::function<void()> completion);
    void setIsVisible(bool visible);
    WindowSwitcherWindowController& windowController();

    bool m_isVisible = false;
    std::unique_ptr<RecentWindowsStore> m_store;
    SettingsStore& m_settings;
    WindowSwitcherGestureState m_gestureState;
    bool m_commitsWhenReady = false;
    bool m_quickSwitchPending = false;
    std::optional<WindowSwitcherDirection> m_primedDirection;
    /// Raised by every prepare, so that a fade-out finishes only the presentation it closed.
    quint64 m_presentationGeneration = 0;
    OverlayManager::Services m_services;
    WindowSwitcherRootView* m_rootView = nullptr;
    std::unique_ptr<WindowSwitcherWindowController> m_windowController;
};

} // namespace quillora
