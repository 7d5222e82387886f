/*
 * Feeds one rail from the recent-windows store, the gesture state and the interface language. The
 * constructor gives the rail its card and picture lookups and the owner's three callbacks, then
 * connects every store signal, the swipe progress and language changes to redraw. redraw reads the
 * whole current state and sets every input of the rail each time, so it does not matter which
 * signal caused it or in what order signals arrive. The static helpers turn the store's load state
 * and access flag into what the rail shows.
 */
#include "switcher/WindowSwitcherRootView.h"

#include "common/AppLocalization.h"
#include "switcher/WindowSwitcherGestureState.h"
#include "switcher/WindowSwitcherRailView.h"

namespace quillora {

WindowSwitcherRootView::WindowSwitcherRootView(RecentWindowsStore& store, WindowSwitcherGestureState& gestureState,
                                               AppIconCache& icons, Scheduler& scheduler, const Clock& clock,
                                               std::function<void(quint32)> onChoose, std::function<void()> onCancel,
                                               std::function<void()> onOpenSettings, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_gestureState(gestureState),
      m_rail(new WindowSwitcherRailView(icons, scheduler, clock, this))
{
    // A card is a plain copy of the window's own fields; nothing is looked up.
    m_rail->cardData = [](const RecentWindow& window) {
        return WindowSwitcherCardData{window.id, window.title, window.app, window.frame, window.isOnscreen};
    };
    // The lambda captures the store's address, not this view, so the store must outlive every call
    // the rail makes to previewImage.
    RecentWindowsStore* source = &m_store;
    // The store's pictures are looked up by window id on each call; a window with no picture yet
    // gives none.
    m_rail->previewImage = [source](const RecentWindow& window) -> std::optional<QImage> {
        const auto found = source->previewImages().constFind(window.id);
        if (found == source->previewImages().constEnd())
            return std::nullopt;
        return *found;
    };
    // The callbacks move into the rail; this view keeps no copy and calls none of them itself.
    m_rail->onChoose = std::move(onChoose);
    m_rail->onCancel = std::move(onCancel);
    m_rail->onOpenSettings = std::move(onOpenSettings);

    // Each signal only says something changed; redraw re-reads everything, and the rail ignores
    // inputs that come back equal.
    connect(&store, &RecentWindowsStore::windowsChanged, this, &WindowSwitcherRootView::redraw);
    connect(&store, &RecentWindowsStore::previewImagesChanged, this, &WindowSwitcherRootView::redraw);
    connect(&store, &RecentWindowsStore::selectedWindowIDChanged, this, &WindowSwitcherRootView::redraw);
    connect(&store, &RecentWindowsStore::loadStateChanged, this, &WindowSwitcherRootView::redraw);
    connect(&store, &RecentWindowsStore::hasScreenCaptureAccessChanged, this, &WindowSwitcherRootView::redraw);
    connect(&gestureState, &WindowSwitcherGestureState::progressChanged, this, &WindowSwitcherRootView::redraw);
    // Without a shared localization object, language changes are not followed, though each redraw
    // still looks the texts up afresh.
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, &WindowSwitcherRootView::redraw);
    // The first redraw fills the rail before any signal arrives.
    redraw();
}

WindowSwitcherRailState WindowSwitcherRootView::railState(RecentWindowsStore::LoadState state)
{
    // Idle counts as loading, so the spinner shows even before the first load starts.
    switch (state) {
    case RecentWindowsStore::LoadState::idle:
    case RecentWindowsStore::LoadState::loading:
        return WindowSwitcherRailState::loading;
    case RecentWindowsStore::LoadState::ready:
        return WindowSwitcherRailState::ready;
    case RecentWindowsStore::LoadState::missingAccessibility:
        return WindowSwitcherRailState::permission;
    case RecentWindowsStore::LoadState::empty:
        return WindowSwitcherRailState::empty;
    }
    // Reached only for a value outside the listed cases.
    return WindowSwitcherRailState::loading;
}

QString WindowSwitcherRootView::loadingTitle()
{
    return AppLocalization::localizedString(QStringLiteral("Preparing window previews…"));
}

WindowSwitcherRailStatusCopy WindowSwitcherRootView::permissionStatus()
{
    return {QStringLiteral("accessibility"),
            AppLocalization::localizedString(QStringLiteral("Accessibility is required")),
            AppLocalization::localizedString(
                QStringLiteral("Quillora uses it only to find and focus the window you choose."))};
}

WindowSwitcherRailStatusCopy WindowSwitcherRootView::emptyStatus()
{
    return {QStringLiteral("macwindow"), AppLocalization::localizedString(QStringLiteral("No open windows")),
            AppLocalization::localizedString(QStringLiteral("Open a window in another app, then try again."))};
}

std::optional<QString> WindowSwitcherRootView::previewUnavailableText(bool hasScreenCaptureAccess)
{
    // With access, no notice is given; without it, every card gets the same localized text.
    if (hasScreenCaptureAccess)
        return std::nullopt;
    return AppLocalization::localizedString(QStringLiteral("Preview permission required"));
}

void WindowSwitcherRootView::redraw()
{
    // The texts are set before the state, so a state that shows a message already has its text.
    m_rail->setLoadingTitle(loadingTitle());
    m_rail->setPermissionStatus(permissionStatus());
    m_rail->setEmptyStatus(emptyStatus());
    m_rail->setPreviewUnavailableText(previewUnavailableText(m_store.hasScreenCaptureAccess()));
    m_rail->setState(railState(m_store.loadState()));
    m_rail->setItems(m_store.windows());
    // A selection is set after the items, so the selected id can refer to the new list.
    m_rail->setSelectedID(m_store.selectedWindowID());
    m_rail->setGestureProgress(m_gestureState.progress());
}

void WindowSwitcherRootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rail always covers the whole root view; this view has no layout, so its size is passed
    // on here.
    m_rail->setGeometry(rect());
}

} // namespace quillora
