// Cost of painting the window switcher's rail: 200 windows with pictures on a 1728 by 1117
// panel, at 1 and 2 pixels per point. Each frame is timed three ways: the whole panel (as an
// opening or an exposure repaints it), the rail's scroll area, and only what the frame changed
// (the region the widgets asked to repaint, as the backing store repaints it on screen).
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "catalog/AppIconCache.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/WindowSwitcherRailView.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <cstdio>
#include <optional>
#include <vector>

using namespace quillora;

namespace {

constexpr quint32 windowCount = 200;

/// Collects what the rail and its children ask to repaint, in the rail's coordinates. The paint
/// events are only read, not delivered: the widgets draw at the density being timed alone.
class RepaintedRegion final : public QObject {
public:
    explicit RepaintedRegion(QWidget& rail)
        : m_rail(rail)
    { }

    /// Lets the widgets repaint what `change` made them ask for and returns that region.
    QRegion after(const std::function<void()>& change)
    {
        change();
        m_region = QRegion();
        watch(m_rail);
        m_reading = true;
        QApplication::processEvents();
        m_reading = false;
        return m_region;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_reading && event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            m_region += region.translated(widget->mapTo(&m_rail, QPoint(0, 0)));
            return true;
        }
        return false;
    }

private:
    void watch(QWidget& widget)
    {
        widget.removeEventFilter(this);
        widget.installEventFilter(this);
        for (QWidget* child : widget.findChildren<QWidget*>())
            if (child->isVisible()) {
                child->removeEventFilter(this);
                child->installEventFilter(this);
            }
    }

    QWidget& m_rail;
    QRegion m_region;
    bool m_reading = false;
};

enum class Area { panel, railArea, changed };

/// Times `rounds` frames at `scale`: `step` makes the frame's change, then the frame's area is
/// cleared and repainted as the backing store does on screen for what a frame changed.
void measure(const char* label, WindowSwitcherRailView& rail, double scale, Area area,
             const std::function<void(int)>& step)
{
    QImage frame(rail.size() * scale, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(scale);
    frame.fill(Qt::transparent);
    RepaintedRegion repainted(rail);
    const QRect railArea = rail.findChild<QScrollArea*>()->geometry();
    QRegion region = area == Area::panel ? QRegion(rail.rect()) : QRegion(railArea);
    qint64 pixels = 0;
    const std::vector<double> times = bench::sortedTimes(
        3, 60,
        [&] {
            if (region.isEmpty())
                return;
            QPainter clear(&frame);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : region)
                clear.fillRect(r, Qt::transparent);
            clear.end();
            rail.render(&frame, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        },
        [&](int i) {
            const QRegion changed = repainted.after([&] { step(i); });
            if (area == Area::changed)
                region = changed;
            for (const QRect& r : region)
                pixels += qint64(r.width()) * r.height();
        });
    std::printf("%-56s median %6.2f ms, best %6.2f, worst %6.2f (%.0f points a frame)\n", label,
                times[times.size() / 2], times.front(), times.back(), double(pixels) / 60);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    AppIconCache icons(desktop.workspace(), scheduler, WorkQueue::Mode::Manual);
    WindowSwitcherRailView rail(icons, scheduler, scheduler);
    QList<RecentWindow> windows;
    QHash<quint32, QImage> pictures;
    for (quint32 i = 1; i <= windowCount; ++i) {
        RecentWindow window;
        window.id = i;
        window.title = QStringLiteral("Document %1").arg(i);
        window.app.id = QStringLiteral("com.x.app%1").arg(i % 4);
        window.app.name = QStringLiteral("App %1").arg(i % 4);
        window.frame = QRectF(0, 0, 1440, i % 3 ? 900 : 1200);
        window.isOnscreen = i % 5 != 0;
        windows << window;
        // A capture as the window service hands it over: at most 760 by 480.
        pictures.insert(i, bench::gradientPicture(QSize(i % 3 ? 760 : 720, i % 3 ? 475 : 480), int(i)));
    }
    rail.cardData = [](const RecentWindow& w) {
        return WindowSwitcherCardData{w.id, w.title, w.app, w.frame, w.isOnscreen};
    };
    rail.previewImage = [&pictures](const RecentWindow& w) { return std::optional<QImage>(pictures.value(w.id)); };
    rail.resize(1728, 1117);
    rail.setItems(windows);
    rail.setState(WindowSwitcherRailState::ready);
    rail.show();
    rail.setSelectedID(3);
    icons.queue().runAll();
    scheduler.advance(1);
    QApplication::processEvents();

    {
        // What every frame pays before any card: the backdrop and the container.
        WindowSwitcherRailView empty(icons, scheduler, scheduler);
        empty.resize(1728, 1117);
        empty.setState(WindowSwitcherRailState::ready);
        empty.show();
        QApplication::processEvents();
        for (const double scale : {1.0, 2.0})
            measure(scale == 1 ? "backdrop and container alone, scale 1" : "backdrop and container alone, scale 2",
                    empty, scale, Area::panel, [](int) {});
    }

    const auto atRest = [](int) {};
    // Tab held: the selection moves a card every fourth frame of 120 a second (the key's
    // repeat), and the rail scrolls after it in the frames between.
    const auto selectionMoves = [&rail, &scheduler](int i) {
        if (i % 4 == 0)
            rail.setSelectedID(quint32(i / 4 % 40 + 1));
        scheduler.advance(1.0 / 120);
    };
    // A picture arrives for a card in view, and the owner hands the rail its inputs again.
    const auto pictureArrives = [&rail, &pictures, &windows](int i) {
        const quint32 id = quint32(i % 4 + 2);
        pictures.insert(id, bench::gradientPicture(QSize(760, 475), i + 300));
        rail.setItems(windows);
    };
    // A swipe from the selected card (the window numbers count the cards from 1).
    const auto swipe = [&rail](int i) {
        rail.setGestureProgress(WindowSwitcherGestureProgress{int(rail.selectedID().value_or(1)) - 1, (i % 20) / 20.0,
                                                              WindowSwitcherDirection::forward});
    };
    struct Row {
        const char* name;
        std::function<void(int)> step;
        Area area;
    };
    const Row rows[] = {
        {"rail at rest, whole panel", atRest, Area::panel},
        {"a picture arrives, what changed", pictureArrives, Area::changed},
        {"rail while the selection moves, whole panel", selectionMoves, Area::panel},
        {"rail while the selection moves, rail area", selectionMoves, Area::railArea},
        {"rail while the selection moves, what changed", selectionMoves, Area::changed},
        {"rail during a swipe, rail area", swipe, Area::railArea},
        {"rail during a swipe, what changed", swipe, Area::changed},
    };
    for (const Row& row : rows) {
        for (const double scale : {1.0, 2.0}) {
            const QByteArray label = QByteArray(row.name) + (scale == 1 ? ", scale 1" : ", scale 2");
            measure(label.constData(), rail, scale, row.area, row.step);
        }
    }
    return 0;
}
