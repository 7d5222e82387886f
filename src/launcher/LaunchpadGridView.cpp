#include "launcher/LaunchpadGridView.h"

#include "base/Scheduler.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppIconView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// The floating copy of an icon that follows the pointer while it is dragged to a new place.
class DragPreview : public QWidget {
public:
    DragPreview(const QPixmap& image, QWidget* parent)
        : QWidget(parent),
          m_image(image)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(image.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(0.85);
        p.drawPixmap(0, 0, m_image);
    }

private:
    QPixmap m_image;
};

// The strip of pages: it draws every icon at rest itself, in one pass from each cell's ready
// pictures, since a page of cells painting one by one costs several times what copying their
// pictures does. A cell draws itself only while it is enlarged under the pointer.
class PageStrip final : public QWidget {
public:
    explicit PageStrip(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect area = event->rect();
        QPainter p(this);
        for (QObject* child : children()) {
            auto* cell = qobject_cast<AppIconView*>(child);
            if (cell && !cell->isHidden() && cell->isDrawnByParent() && cell->geometry().intersects(area))
                cell->drawRestingLook(p, cell->pos());
        }
    }
};

// Velocity samples older than this do not count: a pause before the release means no flick.
constexpr double velocityWindow = 0.1;

} // namespace

LaunchpadGridView::LaunchpadGridView(LaunchpadPageState& state, AppIconCache& icons, platform::Workspace& workspace,
                                     Scheduler& scheduler, Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_icons(icons),
      m_workspace(workspace),
      m_scheduler(scheduler),
      m_clock(clock),
      m_shift(scheduler, clock)
{
    setLayoutDirection(Qt::LeftToRight); // page 0 is always the leftmost page
    m_strip = new PageStrip(this);
    m_layout = LaunchpadGridLayout::make(size(), m_metrics);
    m_shift.setOnValue([this](double) {
        placeStrip();
        updateLiveCells();
    });

    connect(&m_state, &LaunchpadPageState::pageIndexChanged, this, [this](int index, StripTransition transition) {
        stripTargetChanged(transition);
        prefetchAround(index);
    });
    connect(&m_state, &LaunchpadPageState::interactiveOffsetXChanged, this,
            [this](double, StripTransition transition) { stripTargetChanged(transition); });
    connect(&m_state, &LaunchpadPageState::draggingIDChanged, this, [this](const std::optional<QString>& id) {
        if (!id && m_reorder.dragging)
            endReorder();
    });
}

LaunchpadGridView::~LaunchpadGridView() = default;

void LaunchpadGridView::setApps(const QList<ApplicationItem>& apps)
{
    m_apps = apps;
    const int oldCount = m_pages.size();
    m_pages = chunked(m_apps, m_metrics.pageSize());
    // Records of applications that stay keep their cells; the rest are rebuilt when needed.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (!appWithID(it.key())) {
            if (it.value() == m_reorder.pressedCell)
                m_reorder = {};
            it.value()->deleteLater();
            it.value()->hide();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pages.size() != oldCount && isVisible())
        reportPageCount();
    relayout();
    prefetchAround(m_state.pageIndex());
}

void LaunchpadGridView::reportPageCount()
{
    const int count = m_pages.size();
    m_reportedPageCount = count;
    if (onPageCountChange) {
        // The owner's callback may remove the grid; then there is no page to keep in range.
        const QPointer<LaunchpadGridView> self(this);
        const auto callback = onPageCountChange;
        callback(count);
        if (!self)
            return;
    }
    m_state.setPageIndex(clampedPageIndex(m_state.pageIndex(), count));
}

void LaunchpadGridView::setDeleteMode(bool deleteMode)
{
    if (m_deleteMode == deleteMode)
        return;
    m_deleteMode = deleteMode;
    for (Cell* cell : std::as_const(m_cells))
        cell->setDeleteMode(deleteMode);
}

void LaunchpadGridView::setAllowReorder(bool allowReorder)
{
    m_allowReorder = allowReorder;
}

void LaunchpadGridView::setMetrics(const LaunchpadGridMetrics& metrics)
{
    if (m_metrics == metrics)
        return;
    m_metrics = metrics;
    setApps(m_apps);
}

void LaunchpadGridView::setFramesPerSecond(double framesPerSecond)
{
    m_shift.setFramesPerSecond(framesPerSecond);
}

QWidget* LaunchpadGridView::cellWidget(const QString& id) const
{
    return m_cells.value(id, nullptr);
}

const ApplicationItem* LaunchpadGridView::appWithID(const QString& id) const
{
    for (const ApplicationItem& app : m_apps)
        if (app.id == id)
            return &app;
    return nullptr;
}

void LaunchpadGridView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void LaunchpadGridView::showEvent(QShowEvent*)
{
    // Coming on screen: report the pages, keep the index among them, load the icons around it.
    reportPageCount();
    relayout();
    prefetchAround(m_state.pageIndex());
}

void LaunchpadGridView::hideEvent(QHideEvent*)
{
    // A drag cannot outlive the grid on screen; a press that never gets its release ends here.
    m_background = {};
    if (m_reorder.dragging)
        m_state.setDraggingID(std::nullopt);
    m_reorder = {};
}

void LaunchpadGridView::relayout()
{
    m_layout = LaunchpadGridLayout::make(size(), m_metrics);
    m_shift.jump(m_layout.stripShift(m_state.pageIndex(), m_state.interactiveOffsetX()));
    placeStrip();
    for (auto it = m_cells.begin(); it != m_cells.end(); ++it)
        it.value()->setIconSize(m_layout.iconSize);
    updateLiveCells();
}

void LaunchpadGridView::stripTargetChanged(StripTransition transition)
{
    const double target = m_layout.stripShift(m_state.pageIndex(), m_state.interactiveOffsetX());
    switch (transition.kind) {
    case StripTransition::Kind::none:
        m_shift.jump(target);
        break;
    case StripTransition::Kind::spring:
        m_shift.animateSpring(target);
        break;
    case StripTransition::Kind::easeInOut:
        m_shift.animateEased(target, transition.duration);
        break;
    }
    placeStrip();
    updateLiveCells();
}

void LaunchpadGridView::placeStrip()
{
    m_strip->setGeometry(int(std::lround(m_shift.value())), 0, int(std::ceil(m_layout.stripWidth(m_pages.size()))),
                         height());
}

void LaunchpadGridView::updateLiveCells()
{
    const int count = m_pages.size();
    if (count == 0) {
        for (Cell* cell : std::as_const(m_cells)) {
            cell->hide();
            cell->deleteLater();
        }
        m_cells.clear();
        return;
    }
    // The page shown and its neighbours, plus whatever the moving strip brings into view.
    const double stride = m_layout.pageStride() > 0 ? m_layout.pageStride() : 1;
    const double left = -m_shift.value();
    int first = std::min(m_state.pageIndex() - 1, int(std::floor(left / stride)));
    int last = std::max(m_state.pageIndex() + 1, int(std::floor((left + width()) / stride)));
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);

    QSet<QString> wanted;
    for (int page = first; page <= last; ++page) {
        const QList<ApplicationItem>& apps = m_pages[page];
        for (int i = 0; i < apps.size(); ++i) {
            const ApplicationItem& app = apps[i];
            wanted.insert(app.id);
            Cell* cell = m_cells.value(app.id, nullptr);
            if (!cell) {
                cell = new Cell(m_icons, m_workspace, m_scheduler, m_clock, m_strip);
                cell->installEventFilter(this);
                cell->setDeleteMode(m_deleteMode);
                cell->setRestingLookDrawnByParent(true);
                // A cell keeps its application's id for its life; the record may be refreshed.
                const QString id = app.id;
                cell->onLaunch = [this, id] {
                    if (const ApplicationItem* a = appWithID(id); a && onLaunch)
                        onLaunch(*a);
                };
                cell->onDelete = [this, id] {
                    if (const ApplicationItem* a = appWithID(id); a && onDelete)
                        onDelete(*a);
                };
                m_cells.insert(app.id, cell);
            }
            cell->setApp(app);
            cell->setIconSize(m_layout.iconSize);
            // The cell's widget reaches above the cell, where the delete badge sticks out.
            const QRectF rect = m_layout.cellRect(page, i);
            cell->setGeometry(QRectF(rect.x(), rect.y() - AppIconView::BadgeOverflow, rect.width(),
                                     rect.height() + AppIconView::BadgeOverflow)
                                  .toAlignedRect());
            if (!cell->isVisible())
                cell->show();
        }
    }
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        // The cell under a running press stays: it holds the pointer until the release.
        if (!wanted.contains(it.key()) && it.value() != m_reorder.pressedCell) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
}

void LaunchpadGridView::prefetchAround(int pageIndex)
{
    const auto range = prefetchPageRange(pageIndex, m_pages.size());
    if (!range)
        return;
    for (int page = range->first; page <= range->second; ++page)
        for (const ApplicationItem& app : std::as_const(m_pages[page]))
            m_icons.loadIcon(app); // a load already running is joined, a cached icon is left alone
}

// Background drag ----------------------------------------------------------------------------

void LaunchpadGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_background = {};
    m_background.active = true;
    m_background.start = event->position();
    trackVelocity(event->position().x());
}

void LaunchpadGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_background.active)
        return;
    trackVelocity(event->position().x());
    if (m_state.draggingID())
        return;
    const double tx = event->position().x() - m_background.start.x();
    if (const auto offset = LaunchpadGridDrag::offsetForDrag(tx, m_state.pageIndex(), m_pages.size(), width()))
        m_state.setInteractiveOffsetX(*offset);
}

void LaunchpadGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_background.active || event->button() != Qt::LeftButton)
        return;
    trackVelocity(event->position().x());
    const QPointF translation = event->position() - m_background.start;
    const double velocity = releaseVelocity();
    m_background = {};

    if (std::hypot(translation.x(), translation.y()) < LaunchpadGridDrag::clickDistance) {
        // A drag that wandered off and came back ends as a click; the strip must not stay
        // shifted by where it wandered, so it returns to its page before the grid is dismissed.
        if (m_state.interactiveOffsetX() != 0)
            m_state.setInteractiveOffsetX(0, StripTransition::spring());
        if (onDismiss)
            onDismiss();
        return;
    }
    if (m_state.draggingID() || m_pages.size() < 2)
        return;
    const double predicted = translation.x() + velocity * momentumProjectionSeconds;
    const int step = LaunchpadGridDrag::pageStep(translation.x(), predicted, width());
    const int target = clampedPageIndex(m_state.pageIndex() + step, m_pages.size());
    m_state.setPageIndex(target, StripTransition::spring());
    m_state.setInteractiveOffsetX(0, StripTransition::spring());
}

void LaunchpadGridView::trackVelocity(double x)
{
    const double now = m_clock.uptime();
    m_background.samples.emplace_back(now, x);
    while (m_background.samples.size() > 2 && now - m_background.samples.front().first > velocityWindow)
        m_background.samples.pop_front();
}

double LaunchpadGridView::releaseVelocity() const
{
    const auto& s = m_background.samples;
    if (s.size() < 2)
        return 0;
    const auto& [t0, x0] = s.front();
    const auto& [t1, x1] = s.back();
    const double dt = t1 - t0;
    if (!(dt > 0) || t1 - t0 > velocityWindow * 2)
        return 0;
    return (x1 - x0) / dt;
}

// Reordering ---------------------------------------------------------------------------------

bool LaunchpadGridView::eventFilter(QObject* watched, QEvent* event)
{
    auto* cell = qobject_cast<Cell*>(watched);
    if (!cell || !m_cells.contains(cell->app().id))
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_reorder = {};
            m_reorder.pressedCell = cell;
            m_reorder.pressPoint = cell->mapTo(this, mouse->position());
        }
        return false; // the press belongs to the cell
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_reorder.pressedCell != cell || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF point = cell->mapTo(this, mouse->position());
        if (!m_reorder.dragging) {
            if (!m_allowReorder || (point - m_reorder.pressPoint).manhattanLength() < QApplication::startDragDistance())
                return false;
            beginReorder(cell, point);
        }
        updateReorder(point);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_reorder.pressedCell != cell)
            return false;
        const bool wasDragging = m_reorder.dragging;
        if (wasDragging) {
            updateReorder(cell->mapTo(this, mouse->position()));
            endReorder();
        }
        m_reorder = {};
        return wasDragging; // a drop never opens the application
    }
    default:
        return false;
    }
}

void LaunchpadGridView::beginReorder(Cell* cell, const QPointF& gridPoint)
{
    m_reorder.dragging = true;
    m_reorder.hoveredID = cell->app().id;
    m_reorder.grabOffset = gridPoint - QPointF(cell->mapTo(this, QPoint(0, 0)));
    delete m_dragPreview;
    // The cell's own picture, whoever draws it on the page.
    cell->setRestingLookDrawnByParent(false);
    const QPixmap picture = cell->grab();
    cell->setRestingLookDrawnByParent(true);
    m_dragPreview = new DragPreview(picture, this);
    m_dragPreview->show();
    m_dragPreview->raise();
    m_state.setDraggingID(cell->app().id);
}

void LaunchpadGridView::updateReorder(const QPointF& gridPoint)
{
    if (m_dragPreview)
        m_dragPreview->move((gridPoint - m_reorder.grabOffset).toPoint());
    const QPointF stripPoint(gridPoint.x() - m_shift.value(), gridPoint.y());
    std::optional<QString> hovered;
    if (const auto cell = m_layout.cellAt(stripPoint, m_apps.size()))
        hovered = m_pages[cell->first][cell->second].id;
    if (hovered == m_reorder.hoveredID)
        return;
    m_reorder.hoveredID = hovered;
    if (hovered)
        dropEntered(*hovered);
}

void LaunchpadGridView::dropEntered(const QString& cellID)
{
    const std::optional<QString> dragging = m_state.draggingID();
    if (!dragging || *dragging == cellID)
        return;
    if (onMove)
        onMove(*dragging, cellID);
}

void LaunchpadGridView::endReorder()
{
    // Wherever the drag ends, on a cell or outside every cell, it is over: a marker left behind
    // would keep every background drag and scroll from turning pages.
    m_reorder.dragging = false;
    m_reorder.hoveredID.reset();
    delete m_dragPreview;
    m_dragPreview = nullptr;
    m_state.setDraggingID(std::nullopt);
}

} // namespace quillora
