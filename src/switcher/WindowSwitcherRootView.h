#pragma once

#include "switcher/RecentWindowsStore.h"
#include "switcher/WindowSwitcherRailState.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillora {

class AppIconCache;
class Clock;
class Scheduler;
class WindowSwitcherGestureState;
class WindowSwitcherRailView;

/// The window switcher panel's content: one rail fed from the store, the swipe progress and the
/// interface language. Any change of theirs redraws the rail with the texts looked up afresh.
class WindowSwitcherRootView : public QWidget {
    Q_OBJECT
public:
    WindowSwitcherRootView(RecentWindowsStore& store, WindowSwitcherGestureState& gestureState, AppIconCache& icons,
                           Scheduler& scheduler, const Clock& clock, std::function<void(quint32)> onChoose,
                           std::function<void()> onCancel, std::function<void()> onOpenSettings,
                           QWidget* parent = nullptr);

    WindowSwitcherRailView& rail() const { return *m_rail; }

    /// What the rail shows for a load state: still loading until the list is read.
    static WindowSwitcherRailState railState(RecentWindowsStore::LoadState state);
    /// The rail's texts in the interface language; the preview notice only without Screen
    /// Recording access.
    static QString loadingTitle();
    static WindowSwitcherRailStatusCopy permissionStatus();
    static WindowSwitcherRailStatusCopy emptyStatus();
    static std::optional<QString> previewUnavailableText(bool hasScreenCaptureAccess);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Sets every input of the rail from the current state.
    void redraw();

    RecentWindowsStore& m_store;
    WindowSwitcherGestureState& m_gestureState;
    WindowSwitcherRailView* m_rail;
};

} // namespace quillora
