#pragma once

#include "base/NotificationCenter.h"
#include "catalog/ApplicationItem.h"
#include "catalog/SearchTextMatcher.h"
#include "launcher/DeleteModeController.h"
#include "launcher/LaunchpadPageState.h"
#include "launcher/LaunchpadPaging.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <QMessageBox>

namespace quillora {

class AppIconCache;
class AppStore;
class Clock;
class LaunchpadGridView;
class OverlayPageIndicator;
class Scheduler;
class SearchBarView;
class SettingsStore;
class VisualEffectView;
struct OverlayKeyDownPayload;

namespace platform {
struct Platform;
}

/// Everything the launcher panel shows: a dark backdrop, the search field, the page dots and the
/// paged grid of applications filtered by the search. A click on the backdrop or the grid's
/// empty space, or on an icon (after opening its application), asks for the launcher to hide;
/// deleting an application asks for confirmation first.
///
/// It has no keyboard or scroll handling of its own: the panel's monitors turn keys and scrolls
/// into notifications, which this view turns into search text and page changes. It keeps its
/// state while the panel is hidden; hiding empties the search and returns to the first page.
/// Main thread only.
class OverlayRootView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchFocused READ searchFocused WRITE setSearchFocused NOTIFY searchFocusedChanged)
public:
    /// The services the view reaches beyond its settings and catalog.
    struct Services {
        platform::Platform& platform;
        Scheduler& scheduler;
        Clock& clock;
        NotificationCenter& notifications;
        /// The process's icon cache.
        AppIconCache& icons;
    };

    OverlayRootView(SettingsStore& settings, AppStore& appStore, std::function<void()> onHideRequest,
                    const Services& services, QWidget* parent = nullptr);
    ~OverlayRootView() override;

    /// The applications the grid shows: every application in the user's order while the search
    /// is empty, else those whose name matches every word of it, still in the user's order.
    QList<ApplicationItem> filteredApps() const;
    /// The same rule over any list.
    static QList<ApplicationItem> filter(const QList<ApplicationItem>& apps, const QString& searchText);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool searchFocused() const { return m_searchFocused; }
    void setSearchFocused(bool focused);

    int pageIndex() const { return m_pageState.pageIndex(); }
    int pageCount() const { return m_pageCount; }
    /// Reordering by drag is offered only while the search is empty (white space aside).
    bool allowsReorder() const;
    /// The application awaiting confirmation of its move to the Trash.
    const std::optional<ApplicationItem>& pendingDelete() const { return m_pendingDelete; }
    /// The open confirmation, while there is one.
    QMessageBox* deleteConfirmation() const { return m_alert; }

    LaunchpadPageState& pageState() { return m_pageState; }
    LaunchpadPaging& paging() { return m_paging; }
    LaunchpadGridView& grid() const { return *m_grid; }
    SearchBarView& searchBar() const { return *m_searchBar; }
    OverlayPageIndicator& pageIndicator() const { return *m_indicator; }
    DeleteModeController& deleteMode() { return m_deleteMode; }

    // What the grid's callbacks do.
    void launch(const ApplicationItem& app);
    void requestDelete(const ApplicationItem& app);

Q_SIGNALS:
    void searchTextChanged(const QString& text);
    void searchFocusedChanged(bool focused);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void observeNotifications();
    void typed(const OverlayKeyDownPayload& payload);
    void appsChanged();
    void refreshGrid();
    void pageCountChanged(int count);
    void relayout();
    void closeDeleteConfirmation();
    void followWindowFrameRate();

    SettingsStore& m_settings;
    AppStore& m_appStore;
    std::function<void()> m_onHideRequest;
    Services m_services;

    DeleteModeController m_deleteMode;
    LaunchpadPageState m_pageState;
    LaunchpadPaging m_paging;
    QString m_searchText;
    int m_pageCount = 1;
    bool m_searchFocused = false;
    std::optional<ApplicationItem> m_pendingDelete;
    /// The names prepared for matching, beside `m_appStore.apps()`.
    QList<SearchTextMatcher::Candidate> m_candidates;

    VisualEffectView* m_backdrop = nullptr;
    SearchBarView* m_searchBar = nullptr;
    OverlayPageIndicator* m_indicator = nullptr;
    LaunchpadGridView* m_grid = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QWidget> m_frameRateSource;
    std::vector<NotificationCenter::Observation> m_observations;
    ScheduledHandle m_appearFocus;
    bool m_pressedOnBackdrop = false;
};

} // namespace quillora
