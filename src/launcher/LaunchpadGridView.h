#pragma once

#include "catalog/ApplicationItem.h"
#include "launcher/LaunchpadGridLayout.h"
#include "launcher/LaunchpadPageState.h"
#include "launcher/ValueAnimator.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

namespace quillora {

class AppIconCache;
class AppIconView;
class Clock;
class Scheduler;

namespace platform {
class Workspace;
}

/// The launcher's applications as pages of a fixed grid, side by side in one horizontal strip of
/// which exactly one page fits the view. The page shown, the strip's drag offset and the icon
/// being dragged live in a `LaunchpadPageState` that the owner shares with the grid.
///
/// Dragging the empty background sideways turns pages (with a rubber band past the first and
/// last page and a spring on release); a click on it dismisses; dragging one icon over another
/// moves it there at once while reordering is allowed. Cells are built only for the page shown
/// and its neighbours, and the strip moves by one shift. Main thread only.
class LaunchpadGridView : public QWidget {
    Q_OBJECT
public:
    /// Icons come from `icons`; the cells reveal bundles through `workspace`.
    LaunchpadGridView(LaunchpadPageState& state, AppIconCache& icons, platform::Workspace& workspace,
                      Scheduler& scheduler, Clock& clock, QWidget* parent = nullptr);
    ~LaunchpadGridView() override;

    /// The applications to show, already filtered and in display order.
    void setApps(const QList<ApplicationItem>& apps);
    const QList<ApplicationItem>& apps() const { return m_apps; }

    /// Passed to every cell (delete badges).
    void setDeleteMode(bool deleteMode);
    bool isDeleteMode() const { return m_deleteMode; }

    /// Whether icons may be dragged onto each other to reorder them.
    void setAllowReorder(bool allowReorder);
    bool allowReorder() const { return m_allowReorder; }

    void setMetrics(const LaunchpadGridMetrics& metrics);
    const LaunchpadGridMetrics& metrics() const { return m_metrics; }

    /// The strip animates at the rate of the display the grid is shown on.
    void setFramesPerSecond(double framesPerSecond);

    /// Asks the owner to move the application with the first id to the place of the second.
    std::function<void(const QString& fromID, const QString& toID)> onMove;
    /// A cell asked to open its application.
    std::function<void(const ApplicationItem&)> onLaunch;
    /// A cell asked to move its application to the Trash.
    std::function<void(const ApplicationItem&)> onDelete;
    /// Receives the number of pages when the grid comes on screen and whenever it changes.
    std::function<void(int)> onPageCountChange;
    /// A click on the empty background.
    std::function<void()> onDismiss;

    int pageCount() const { return m_pages.size(); }
    LaunchpadGridLayout gridLayout() const { return m_layout; }
    /// Where the strip is drawn now (it lags the state while it animates).
    double displayedStripShift() const { return m_shift.value(); }
    bool isStripAnimating() const { return m_shift.isRunning(); }
    /// The cell widget of an application, when its page is built.
    QWidget* cellWidget(const QString& id) const;

    /// How far ahead a release projects the drag's speed to predict where it would come to rest.
    static constexpr double momentumProjectionSeconds = 0.25;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Cell = AppIconView;

    void relayout();
    void stripTargetChanged(StripTransition transition);
    void placeStrip();
    void updateLiveCells();
    void prefetchAround(int pageIndex);
    void reportPageCount();
    const ApplicationItem* appWithID(const QString& id) const;

    // Reordering (the drop target of every cell).
    void beginReorder(Cell* cell, const QPointF& gridPoint);
    void updateReorder(const QPointF& gridPoint);
    void endReorder();
    void dropEntered(const QString& cellID);

    // Background drag.
    void trackVelocity(double x);
    double releaseVelocity() const;

    LaunchpadPageState& m_state;
    AppIconCache& m_icons;
    platform::Workspace& m_workspace;
    Scheduler& m_scheduler;
    Clock& m_clock;
    LaunchpadGridMetrics m_metrics;
    LaunchpadGridLayout m_layout;
    QList<ApplicationItem> m_apps;
    QList<QList<ApplicationItem>> m_pages;
    int m_reportedPageCount = -1;
    bool m_deleteMode = false;
    bool m_allowReorder = true;

    QWidget* m_strip = nullptr;
    QHash<QString, Cell*> m_cells;
    ValueAnimator m_shift;

    struct BackgroundDrag {
        bool active = false;
        QPointF start;
        std::deque<std::pair<double, double>> samples; // (uptime, x)
    } m_background;

    struct Reorder {
        QPointer<Cell> pressedCell;
        QPointF pressPoint;
        bool dragging = false;
        std::optional<QString> hoveredID;
        QPointF grabOffset;
    } m_reorder;
    QWidget* m_dragPreview = nullptr;
};

} // namespace quillora
