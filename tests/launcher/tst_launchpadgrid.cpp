/*
 * Tests the launcher's paged application grid. The first group calls the pure helpers directly:
 * cell geometry, page counts and chunking, rubber-band resistance, the page-step decision, drag
 * offsets, prefetch ranges and hit testing. The second group builds a shown LaunchpadGridView
 * through GridFixture and drives it with simulated mouse events and the fixture's manual
 * scheduler. Those checks read the results through the recorded callbacks, LaunchpadPageState and
 * the desktop recorder's icon-load actions. Time passes only through f.scheduler.advance, so flick
 * velocities, hover animations and spring animations are fully determined.
 */
#include "catalog/AppIconCache.h"
#include "catalog/AppIconView.h"
#include "launcher/LaunchpadGridLayout.h"
#include "launcher/LaunchpadGridView.h"
#include "launcher/LaunchpadPageState.h"
#include "support/LauncherApps.h"
#include "support/SimFixture.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTest>

#include <memory>

using namespace quillora;

namespace {

// A grid on its own, 1000 by 700 points, shown, with every callback recorded.
struct GridFixture {
    // Every callback is set before the first setApps, so the first page-count report lands in
    // reportedCounts. The page index is set before the view is built, so the view starts on that
    // page.
    explicit GridFixture(int appCount, int pageIndex = 0)
    {
        state.setPageIndex(pageIndex);
        grid = std::make_unique<LaunchpadGridView>(state, icons, f.desktop.workspace(), f.scheduler, f.scheduler);
        grid->resize(1000, 700);
        grid->onPageCountChange = [this](int n) { reportedCounts.append(n); };
        grid->onDismiss = [this] { ++dismissals; };
        grid->onLaunch = [this](const ApplicationItem& app) { launched.append(app.id); };
        grid->onDelete = [this](const ApplicationItem& app) { deleted.append(app.id); };
        // Acts as the owner: it applies each reported move to the fixture's own list and hands the
        // list back at once. This is how the live-reorder test sees later moves computed against
        // the already reordered order.
        grid->onMove = [this](const QString& from, const QString& to) {
            moves.append(from + QStringLiteral(">") + to);
            // The owner moves the application into the hovered one's place at once.
            const int fromIndex = test::launcherIDs(apps).indexOf(from);
            const int toIndex = test::launcherIDs(apps).indexOf(to);
            apps.move(fromIndex, toIndex);
            grid->setApps(apps);
        };
        // The fixture keeps its own copy of the list, because the onMove handler reorders it by
        // id.
        apps = test::launcherApps(appCount);
        grid->setApps(apps);
        grid->show();
    }

    // A point of empty background on the grid: left of the first column.
    QPoint emptyPoint() const { return QPoint(20, 350); }

    // Converts a slot index within the shown page into grid coordinates, using the view's current
    // layout. A later resize therefore moves the point too.
    QPoint cellCenter(int indexInPage) const
    {
        const LaunchpadGridLayout layout = grid->gridLayout();
        return layout.cellRect(indexInPage).center().toPoint();
    }

    // Drags the background from `from` by `dx`, in `steps` moves `stepSeconds` apart, then
    // waits `pause` and releases.
    void dragBackground(QPoint from, int dx, int steps = 5, double stepSeconds = 0.05, double pause = 0)
    {
        // The scheduler advances before each move, so the view sees a speed of dx/steps points per
        // stepSeconds. For example, -100 in 5 steps of 0.01 s is 20 points per 10 ms, which is
        // fast enough to count as a flick.
        QTest::mousePress(grid.get(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            f.scheduler.advance(stepSeconds);
            QTest::mouseMove(grid.get(), from + QPoint(dx * i / steps, 0));
        }
        // A pause before the release gives the view time that passes with no motion; with 0.3 s a
        // quick flick no longer turns the page.
        f.scheduler.advance(pause);
        QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

    // The icons loaded so far (after running the loads asked for), as application numbers.
    QList<int> loadedIcons()
    {
        // The icon cache runs in manual mode, so no load happens until its queue is drained here.
        // Running the scheduler then delivers the results.
        icons.queue().runAll();
        f.scheduler.runPending();
        QList<int> numbers;
        // Each load leaves a recorder action with the application's path. The number is the word
        // after "App", cut at the first dot.
        for (const QString& action : f.desktop.recorder().actionsWithPrefix(QStringLiteral("icon /Applications/App ")))
            numbers.append(action.section(u' ', 2).section(u'.', 0, 0).toInt());
        // Sorted, with duplicates kept, so the comparison also catches an icon that was loaded
        // twice.
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    test::SimFixture f;
    // In manual mode, loads stay queued until loadedIcons runs them, which lets tests check
    // exactly which pages asked for icons.
    AppIconCache icons{f.desktop.workspace(), f.scheduler, WorkQueue::Mode::Manual};
    LaunchpadPageState state;
    std::unique_ptr<LaunchpadGridView> grid;
    QList<ApplicationItem> apps;
    QList<int> reportedCounts;
    int dismissals = 0;
    QStringList launched, deleted, moves;
};

} // namespace

class TestLaunchpadGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutFitsTheIconsToTheArea_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("icon");
        QTest::addColumn<double>("cellWidth");
        QTest::addColumn<double>("horizontalMargin");
        QTest::addColumn<double>("verticalMargin");

        // Where the height binds, the first row keeps 8 points above it for the delete badges.
        QTest::newRow("laptop area, height binds") << QSizeF(1368, 700) << 82.4 << 110.4 << 172.4 << 8.0;
        // With plenty of room the icon stops at 128, and the leftover space goes to both margins.
        QTest::newRow("large area, icon at its maximum") << QSizeF(2000, 1200) << 128.0 << 156.0 << 306.0 << 140.0;
        // The icon does not go below 32, even when the grid then overflows the area; the
        // horizontal margin is clamped at 0 and the vertical one stays at the badge allowance of
        // 8.
        QTest::newRow("tiny area, icon at its minimum, overflowing") << QSizeF(300, 200) << 32.0 << 60.0 << 0.0 << 8.0;
        QTest::newRow("empty area") << QSizeF(0, 0) << 32.0 << 60.0 << 0.0 << 8.0;
    }
    void layoutFitsTheIconsToTheArea()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, icon);
        QFETCH(double, cellWidth);
        QFETCH(double, horizontalMargin);
        QFETCH(double, verticalMargin);
        const LaunchpadGridLayout layout = LaunchpadGridLayout::make(size);
        QCOMPARE(layout.iconSize, icon);
        QCOMPARE(layout.cellWidth, cellWidth);
        // In every row the cell is the icon plus 40 in height and the icon plus 28 in width, for
        // example 82.4 + 28 = 110.4.
        QCOMPARE(layout.cellHeight, icon + 40);
        QCOMPARE(layout.horizontalMargin, horizontalMargin);
        QCOMPARE(layout.verticalMargin, verticalMargin);
    }

    void pagesAndChunks_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lastPageSize");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("one short page") << 7 << 1 << 7;
        QTest::newRow("exactly one page") << 40 << 1 << 40;
        QTest::newRow("one more than a page") << 41 << 2 << 1;
        QTest::newRow("three pages") << 100 << 3 << 20;
    }
    void pagesAndChunks()
    {
        QFETCH(int, count);
        QFETCH(int, pages);
        QFETCH(int, lastPageSize);
        const auto apps = test::launcherApps(count);
        // Pages of 40: 41 applications need 2 pages, and 100 need 3, the last holding 100 - 80 =
        // 20.
        QCOMPARE(launchpadPageCount(count, 40), pages);
        const auto runs = chunked(apps, 40);
        QCOMPARE(runs.size(), pages);
        if (pages > 0)
            QCOMPARE(runs.last().size(), lastPageSize);
        QCOMPARE(chunked(apps, 0).size(), count > 0 ? 1 : 0); // a size below 1 keeps one run
    }

    void rubberBandResistsEverMore_data()
    {
        QTest::addColumn<double>("pull");
        QTest::addColumn<double>("offset");
        // Resistance grows with the pull for a width of 1000: 100 points move the strip 52, 500
        // move it 216, and 1000 move it only 355.
        QTest::newRow("100 points") << 100.0 << 52.0;
        QTest::newRow("500 points") << 500.0 << 216.0;
        QTest::newRow("1000 points") << 1000.0 << 355.0;
        QTest::newRow("leftwards keeps the sign") << -500.0 << -216.0;
    }
    void rubberBandResistsEverMore()
    {
        QFETCH(double, pull);
        QFETCH(double, offset);
        QCOMPARE(qRound(rubberBandOffset(pull, 1000)), qRound(offset));
        // Even a pull a thousand times the width stays below the width itself.
        QVERIFY(std::abs(rubberBandOffset(pull * 1000, 1000)) < 1000); // never reaches the width
    }

    void pageStepByDistanceOrFlick_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("predicted");
        QTest::addColumn<int>("step");
        // A page turns when either the actual drag or the predicted end passes its threshold. The
        // narrow-grid rows show the threshold shrinking with the width.
        QTest::newRow("150 left passes min(200, 140)") << 1000.0 << -150.0 << -150.0 << 1;
        QTest::newRow("100 left with a flick predicted at 250") << 1000.0 << -100.0 << -250.0 << 1;
        QTest::newRow("slow 100 left springs back") << 1000.0 << -100.0 << -120.0 << 0;
        QTest::newRow("150 right goes back a page") << 1000.0 << 150.0 << 150.0 << -1;
        QTest::newRow("narrow grid: 20% of 500 is 100") << 500.0 << -100.0 << -100.0 << 1;
        QTest::newRow("narrow grid: predicted 28% of 500 is 140") << 500.0 << -50.0 << 140.0 << -1;
        // The predicted end points right, yet the 150-point leftward drag alone already passes, so
        // the step follows the drag.
        QTest::newRow("flick against the drag wins for the drag") << 1000.0 << -150.0 << 300.0 << 1;
    }
    void pageStepByDistanceOrFlick()
    {
        QFETCH(double, width);
        QFETCH(double, translation);
        QFETCH(double, predicted);
        QFETCH(int, step);
        QCOMPARE(LaunchpadGridDrag::pageStep(translation, predicted, width), step);
    }

    void dragOffsets_data()
    {
        QTest::addColumn<double>("translation");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<double>("offset"); // NaN: the strip does not move
        const double none = qQNaN();
        // A drag of 7.9 points still counts as a click, so the strip is left in place.
        QTest::newRow("within the click distance") << -7.9 << 1 << 3 << none;
        QTest::newRow("one page never moves") << -300.0 << 0 << 1 << none;
        QTest::newRow("middle page follows the pointer") << -300.0 << 1 << 3 << -300.0;
        // Dragging past an end is the only case that resists. Pulling the first page right by 500
        // gives rubberBandOffset(500, 1000), about 216. Pulling the last page left by 100 gives
        // about -52.
        QTest::newRow("first page pulled right resists") << 500.0 << 0 << 3 << 216.0;
        QTest::newRow("first page pulled left follows") << -500.0 << 0 << 3 << -500.0;
        QTest::newRow("last page pulled left resists") << -100.0 << 2 << 3 << -52.0;
    }
    void dragOffsets()
    {
        QFETCH(double, translation);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(double, offset);
        const auto result = LaunchpadGridDrag::offsetForDrag(translation, page, pages, 1000);
        if (qIsNaN(offset)) {
            QVERIFY(!result);
        } else {
            QVERIFY(result);
            QCOMPARE(qRound(*result), qRound(offset));
        }
    }

    void prefetchRangeStaysAmongThePages()
    {
        using Range = std::optional<std::pair<int, int>>;
        // With no pages there is no range to prefetch.
        QCOMPARE(prefetchPageRange(0, 0), Range());
        QCOMPARE(prefetchPageRange(0, 1), Range(std::pair(0, 0)));
        // The shown page plus one neighbour on each side: page 2 of 5 gives pages 1 to 3. At the
        // last page (4 of 5) the range is cut to pages 3 and 4.
        QCOMPARE(prefetchPageRange(2, 5), Range(std::pair(1, 3)));
        QCOMPARE(prefetchPageRange(4, 5), Range(std::pair(3, 4)));
        QCOMPARE(prefetchPageRange(5, 3), Range()); // the index lies beyond the shrunken list
        // An index past the end falls to the last page. A negative index falls to 0, and so does
        // any index when there are no pages.
        QCOMPARE(clampedPageIndex(5, 3), 2);
        QCOMPARE(clampedPageIndex(-2, 3), 0);
        QCOMPARE(clampedPageIndex(3, 0), 0);
    }

    void hitTestFindsCellsNotGaps()
    {
        const LaunchpadGridLayout layout = LaunchpadGridLayout::make(QSizeF(1368, 700));
        using Cell = std::optional<std::pair<int, int>>;
        // cellAt takes a point and the total application count, and returns (page, index in page).
        // Slot 9 of page 0 and slot 0 of page 1 hold applications 10 and 41.
        QCOMPARE(layout.cellAt(layout.cellRect(0, 9).center(), 41), Cell(std::pair(0, 9)));
        QCOMPARE(layout.cellAt(layout.cellRect(1, 0).center(), 41), Cell(std::pair(1, 0)));
        // Slot 1 of page 1 would be application 42, and only 41 exist, so the hit misses.
        QCOMPARE(layout.cellAt(layout.cellRect(1, 1).center(), 41), Cell()); // no 42nd application
        const QRectF first = layout.cellRect(0, 0);
        QCOMPARE(layout.cellAt(QPointF(first.right() + 10, first.center().y()), 41), Cell()); // the gap
        QCOMPARE(layout.cellAt(QPointF(10, 10), 41), Cell()); // the margin
        // Pages lie side by side in one strip, and this point falls just past the first page's
        // width, in no cell.
        QCOMPARE(layout.cellAt(QPointF(1368 + 16, 10), 41), Cell()); // between the pages
    }

    // The grid view ---------------------------------------------------------------------------

    void reportsItsPagesAndKeepsTheIndexAmongThem()
    {
        // 41 applications make 2 pages, so the starting index 5 is clamped to 1.
        GridFixture g(41, 5);
        QCOMPARE(g.reportedCounts, QList<int>{2});
        QCOMPARE(g.state.pageIndex(), 1);

        // The list shrinks below the page shown: the index falls back, no load goes astray.
        g.apps = test::launcherApps(100);
        g.grid->setApps(g.apps);
        g.state.setPageIndex(2);
        g.grid->setApps(test::launcherApps(30));
        // Reports are 2 from the start, 3 for the hundred-item list, then 1 for thirty items. Page
        // 2 no longer exists, so the index falls back to 0.
        QCOMPARE(g.reportedCounts, (QList<int>{2, 3, 1}));
        QCOMPARE(g.state.pageIndex(), 0);
        // Application 100 is the last load to have run; no load has a number beyond it.
        QCOMPARE(g.loadedIcons().last(), 100);

        // An empty list reports 0 pages, and the index stays at 0.
        g.grid->setApps({});
        QCOMPARE(g.reportedCounts.last(), 0);
        QCOMPARE(g.state.pageIndex(), 0);
    }

    void prefetchesThePageShownAndItsNeighbours()
    {
        // 170 applications fill four pages of 40 and a fifth page of 10.
        GridFixture g(170); // five pages
        QList<int> expected;
        for (int i = 1; i <= 80; ++i)
            expected.append(i);
        // Page 0 is shown. With no page to its left, the prefetch range is pages 0 and 1, that is,
        // applications 1 to 80.
        QCOMPARE(g.loadedIcons(), expected); // shown: pages 0 and 1, each icon loaded once
        g.state.setPageIndex(2);
        for (int i = 81; i <= 160; ++i)
            expected.append(i);
        // Moving to page 2 adds pages 2 and 3 (applications 81 to 160). Page 1 was already loaded
        // and adds nothing, and page 4 (161 to 170) stays out of range.
        QCOMPARE(g.loadedIcons(), expected); // pages 1, 2 and 3 (counted from 0); nothing of page 4
    }

    void clickOnTheBackgroundDismisses()
    {
        GridFixture g(100);
        QTest::mouseClick(g.grid.get(), Qt::LeftButton, {}, g.emptyPoint());
        QCOMPARE(g.dismissals, 1);

        // Also while a reorder drag is marked, and for a press that wandered off and came back,
        // which must not leave the strip shifted.
        g.state.setDraggingID(QStringLiteral("com.example.app1"));
        // A background click dismisses even while a dragged id is set in the page state.
        QTest::mouseClick(g.grid.get(), Qt::LeftButton, {}, g.emptyPoint());
        QCOMPARE(g.dismissals, 2);
        g.state.setDraggingID(std::nullopt);

        g.state.setPageIndex(1);
        // Page 1 of 3 is a middle page, so the strip follows the pointer: the move from 500 to 440
        // gives an offset of -60.
        QTest::mousePress(g.grid.get(), Qt::LeftButton, {}, QPoint(500, 350));
        QTest::mouseMove(g.grid.get(), QPoint(440, 350));
        QCOMPARE(g.state.interactiveOffsetX(), -60.0);
        // The release lands 3 points from the press, inside the click distance, so it counts as a
        // click despite the earlier excursion. It dismisses, resets the offset to 0 and keeps page
        // 1.
        QTest::mouseMove(g.grid.get(), QPoint(497, 350));
        QTest::mouseRelease(g.grid.get(), Qt::LeftButton, {}, QPoint(497, 350));
        QCOMPARE(g.dismissals, 3);
        QCOMPARE(g.state.interactiveOffsetX(), 0.0);
        QCOMPARE(g.state.pageIndex(), 1);
    }

    void backgroundDragTurnsPagesByDistanceAndFlick_data()
    {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("dx");
        QTest::addColumn<double>("stepSeconds");
        QTest::addColumn<double>("pause");
        QTest::addColumn<int>("endPage");
        // Each drag starts at x 500 on a 1000-wide grid of 100 applications (three pages) and ends
        // with a release.
        QTest::newRow("150 left turns to the next page") << 1 << -150 << 0.05 << 0.0 << 2;
        QTest::newRow("150 right turns back") << 1 << 150 << 0.05 << 0.0 << 0;
        QTest::newRow("quick 100 left flicks to the next page") << 1 << -100 << 0.01 << 0.0 << 2;
        QTest::newRow("slow 100 left springs back") << 1 << -100 << 0.1 << 0.0 << 1;
        // The same quick drag as the flick row, but a 0.3 s stillness before the release keeps it
        // from counting as a flick.
        QTest::newRow("quick 100 left then a pause springs back") << 1 << -100 << 0.01 << 0.3 << 1;
        // A 400-point pull past either end only rubber-bands, and the page index stays where it
        // was.
        QTest::newRow("past the first page springs back") << 0 << 400 << 0.05 << 0.0 << 0;
        QTest::newRow("past the last page springs back") << 2 << -400 << 0.05 << 0.0 << 2;
    }
    void backgroundDragTurnsPagesByDistanceAndFlick()
    {
        QFETCH(int, startPage);
        QFETCH(int, dx);
        QFETCH(double, stepSeconds);
        QFETCH(double, pause);
        QFETCH(int, endPage);
        GridFixture g(100, startPage);
        g.dragBackground(QPoint(500, 350), dx, 5, stepSeconds, pause);
        QCOMPARE(g.state.pageIndex(), endPage);
        QCOMPARE(g.state.interactiveOffsetX(), 0.0);
        QCOMPARE(g.dismissals, 0);
        // The strip springs to the page and comes to rest there.
        QVERIFY(g.grid->isStripAnimating());
        // Two seconds of scheduler time let the spring animation finish. After that, no timer is
        // left pending.
        g.f.scheduler.advance(2);
        QVERIFY(!g.grid->isStripAnimating());
        // At rest, the strip sits exactly where the layout puts the final page with no extra
        // offset.
        QCOMPARE(g.grid->displayedStripShift(), g.grid->gridLayout().stripShift(endPage, 0));
        QCOMPARE(g.f.scheduler.pendingCount(), 0);
    }

    void firstPageDragResistsWhileMoving()
    {
        GridFixture g(100);
        QTest::mousePress(g.grid.get(), Qt::LeftButton, {}, QPoint(300, 350));
        QTest::mouseMove(g.grid.get(), QPoint(800, 350));
        // A 500-point rightward pull on the first page is resisted to about 216, per
        // rubberBandOffset(500, 1000).
        QCOMPARE(qRound(g.state.interactiveOffsetX()), 216);
        QCOMPARE(g.grid->displayedStripShift(), g.state.interactiveOffsetX()); // follows without animation
        QTest::mouseRelease(g.grid.get(), Qt::LeftButton, {}, QPoint(800, 350));
    }

    void onePageNeverMoves()
    {
        GridFixture g(40);
        // 40 applications fill exactly one page, so even a 400-point drag neither turns the page
        // nor shifts the strip.
        g.dragBackground(QPoint(500, 350), -400);
        QCOMPARE(g.state.pageIndex(), 0);
        QCOMPARE(g.state.interactiveOffsetX(), 0.0);
        QCOMPARE(g.grid->displayedStripShift(), 0.0);
    }

    void cellsAreBuiltForThePageShownAndItsNeighbours()
    {
        // With 200 applications and page 2 shown, cells exist only for pages 1 to 3, that is,
        // applications 41 to 160.
        GridFixture g(200, 2); // five pages
        QVERIFY(!g.grid->cellWidget(QStringLiteral("com.example.app1"))); // page 0
        QVERIFY(g.grid->cellWidget(QStringLiteral("com.example.app41"))); // page 1
        // Application 120 is the last on page 2, and 121 is the first on page 3.
        QVERIFY(g.grid->cellWidget(QStringLiteral("com.example.app120"))); // page 2
        QVERIFY(g.grid->cellWidget(QStringLiteral("com.example.app121"))); // page 3
        QVERIFY(!g.grid->cellWidget(QStringLiteral("com.example.app161"))); // page 4
    }

    void clickOnAnIconLaunchesIt()
    {
        GridFixture g(41);
        QWidget* cell = g.grid->cellWidget(QStringLiteral("com.example.app3"));
        QVERIFY(cell);
        // The click goes to the cell widget itself. It launches the application and does not reach
        // the background dismissal.
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QCOMPARE(g.launched, QStringList{QStringLiteral("com.example.app3")});
        QCOMPARE(g.dismissals, 0);
    }

    void dragOverIconsReordersLive()
    {
        GridFixture g(41);
        QWidget* cell = g.grid->cellWidget(QStringLiteral("com.example.app1"));
        const QPoint start = cell->rect().center();
        // Mouse events keep going to the pressed cell, so grid points are mapped into that cell's
        // coordinates.
        auto toCell = [&](const QPoint& gridPoint) { return cell->mapFrom(g.grid.get(), gridPoint); };

        QTest::mousePress(cell, Qt::LeftButton, {}, start);
        // A 20-point move exceeds the click distance and starts the reorder drag. No move is
        // reported while the pointer is still over its own cell.
        QTest::mouseMove(cell, start + QPoint(20, 0));
        QCOMPARE(g.state.draggingID(), std::optional<QString>(QStringLiteral("com.example.app1")));
        QVERIFY(g.moves.isEmpty());
        // The copy that follows the pointer shows the icon, though the page draws the cell at rest.
        QWidget* preview = nullptr;
        // The preview is found as a direct child of the grid that lets mouse events through; the
        // loop keeps the last such child.
        for (QWidget* child : g.grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->testAttribute(Qt::WA_TransparentForMouseEvents))
                preview = child;
        QVERIFY(preview);
        const QPoint iconCenter = AppIconView::layout(g.grid->gridLayout().iconSize).iconRect.center().toPoint();
        // The preview must have actual icon pixels at the icon's centre, not an empty copy.
        QVERIFY(qAlpha(preview->grab().toImage().pixel(iconCenter)) > 150);

        // Over the third icon: the dragged one takes its place at once, while the drag runs.
        QTest::mouseMove(cell, toCell(g.cellCenter(2)));
        // The fixture's onMove handler has already moved app1 to index 2, so the following moves
        // are computed against the new order.
        QCOMPARE(g.moves, QStringList{QStringLiteral("com.example.app1>com.example.app3")});
        QCOMPARE(test::launcherIDs(g.apps).indexOf(QStringLiteral("com.example.app1")), 2);

        // Staying there changes nothing; passing on to the ninth moves it again.
        QTest::mouseMove(cell, toCell(g.cellCenter(2) + QPoint(3, 3)));
        // After the first move the order is app2, app3, app1, app4 and so on, so slot 8 still
        // holds app9. The 3-point move stays inside slot 2 and reports nothing.
        QTest::mouseMove(cell, toCell(g.cellCenter(8)));
        QCOMPARE(g.moves.size(), 2);
        QCOMPARE(g.moves.last(), QStringLiteral("com.example.app1>com.example.app9"));

        // Scrolling pages is off while the icon is carried.
        QTest::mouseRelease(cell, Qt::LeftButton, {}, toCell(g.cellCenter(8)));
        // Releasing clears the dragged id, and a drop over a cell never counts as a click.
        QCOMPARE(g.state.draggingID(), std::optional<QString>());
        QVERIFY(g.launched.isEmpty()); // a drop never opens the application
    }

    void dragEndingOutsideEveryCellClearsTheMarker_data()
    {
        QTest::addColumn<QPoint>("releaseAt");
        QTest::newRow("in the margin") << QPoint(20, 600);
        QTest::newRow("outside the grid") << QPoint(-300, -200);
    }
    void dragEndingOutsideEveryCellClearsTheMarker()
    {
        QFETCH(QPoint, releaseAt);
        GridFixture g(100, 1);
        // Page 1 of 100 applications is shown, so application 45 has a cell there.
        QWidget* cell = g.grid->cellWidget(QStringLiteral("com.example.app45"));
        QTest::mousePress(cell, Qt::LeftButton, {}, cell->rect().center());
        // Moving to the release point first makes the press a drag, so the marker is set before
        // the release is tested.
        QTest::mouseMove(cell, cell->mapFrom(g.grid.get(), releaseAt));
        QVERIFY(g.state.draggingID());
        QTest::mouseRelease(cell, Qt::LeftButton, {}, cell->mapFrom(g.grid.get(), releaseAt));
        QCOMPARE(g.state.draggingID(), std::optional<QString>());

        // Paging works again.
        g.dragBackground(QPoint(500, 350), -200);
        // A 200-point drag to the left turns from page 1 to page 2. This shows that the cleared
        // marker no longer blocks paging.
        QCOMPARE(g.state.pageIndex(), 2);
    }

    void noReorderWhileASearchIsActive()
    {
        GridFixture g(41);
        // With reordering off, dragging an icon over another neither sets the dragged id nor
        // reports a move.
        g.grid->setAllowReorder(false);
        QWidget* cell = g.grid->cellWidget(QStringLiteral("com.example.app1"));
        QTest::mousePress(cell, Qt::LeftButton, {}, cell->rect().center());
        QTest::mouseMove(cell, cell->mapFrom(g.grid.get(), g.cellCenter(2)));
        QTest::mouseRelease(cell, Qt::LeftButton, {}, cell->mapFrom(g.grid.get(), g.cellCenter(2)));
        QCOMPARE(g.state.draggingID(), std::optional<QString>());
        QVERIFY(g.moves.isEmpty());
    }

    // A delete badge sticks out above its icon; on the first row it must still show whole,
    // whether the height or the width decides the icons' size.
    void firstRowBadgesShowWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("laptop area, height binds") << QSize(1368, 700);
        QTest::newRow("built-in display, height binds") << QSize(1656, 916);
        QTest::newRow("tall area, width binds") << QSize(1000, 1400);
        QTest::newRow("low area, icons at their minimum") << QSize(700, 300);
    }

    void firstRowBadgesShowWhole()
    {
        QFETCH(QSize, size);
        GridFixture g(41);
        // The resize comes before delete mode, so the badges are laid out for the size under test.
        g.grid->resize(size);
        g.grid->setDeleteMode(true);
        int badges = 0;
        // Only the first row is checked: the first columnsCount applications on page 0.
        for (int i = 0; i < g.grid->metrics().columnsCount; ++i) {
            QWidget* cell = g.grid->cellWidget(g.apps[i].id);
            QVERIFY(cell);
            for (QAbstractButton* badge : cell->findChildren<QAbstractButton*>()) {
                // Hidden badges are skipped; only badges shown within their cell must fit inside
                // the grid.
                if (!badge->isVisibleTo(cell))
                    continue;
                ++badges;
                // Maps the badge's top-left corner into grid coordinates, then checks that the
                // whole rectangle lies inside the grid.
                const QRect inGrid(badge->mapTo(g.grid.get(), QPoint(0, 0)), badge->size());
                QVERIFY2(g.grid->rect().contains(inGrid),
                         qPrintable(QStringLiteral("badge at y %1").arg(inGrid.top())));
            }
        }
        QCOMPARE(badges, 4); // the deletable half of the first row
    }

    void rendersAPageOfIcons()
    {
        GridFixture g(41);
        g.grid->setDeleteMode(true);
        QImage image(g.grid->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        g.grid->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const LaunchpadGridLayout layout = g.grid->gridLayout();
        // The layout is in points, so sample points are scaled by the image's device pixel ratio
        // before reading a pixel.
        const QPointF iconCenter = layout.iconRect(layout.cellRect(0, 0)).center() * image.devicePixelRatio();
        QVERIFY(qAlpha(image.pixel(iconCenter.toPoint())) > 200); // an icon is drawn there
        const QPointF gap = QPointF(layout.cellRect(0, 0).right() + 10, 100) * image.devicePixelRatio();
        // Outside every cell the image stays transparent: the grid fills no background of its own.
        QCOMPARE(qAlpha(image.pixel(gap.toPoint())), 0); // the grid draws no background
    }

    // The grid draws the icons at rest of a page in one pass; the picture must be the one the
    // cells draw one by one: cut to each cell, badges once, an enlarged icon left to its cell.
    void pageDrawnInOnePassIsThePageDrawnCellByCell_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("deleteMode");
        QTest::addColumn<bool>("enlarged");
        QTest::addColumn<bool>("onlyTheEnlargedCell");

        QTest::newRow("1x") << 1.0 << false << false << false;
        QTest::newRow("2x") << 2.0 << false << false << false;
        QTest::newRow("2x, delete mode") << 2.0 << true << false << false;
        QTest::newRow("1x, delete mode, one icon enlarging") << 1.0 << true << true << false;
        QTest::newRow("2x, delete mode, one icon enlarging") << 2.0 << true << true << false;
        QTest::newRow("2x, the enlarging icon's rectangle only") << 2.0 << true << true << true;
        QTest::newRow("1.5x, delete mode, one icon enlarging") << 1.5 << true << true << false;
    }
    void pageDrawnInOnePassIsThePageDrawnCellByCell()
    {
        QFETCH(double, scale);
        QFETCH(bool, deleteMode);
        QFETCH(bool, enlarged);
        QFETCH(bool, onlyTheEnlargedCell);
        GridFixture g(41);
        // Icons are loaded before rendering, so both renders draw the same icon images.
        g.loadedIcons();
        g.grid->setDeleteMode(deleteMode);
        QList<AppIconView*> cells;
        for (int i = 0; i < 40; ++i)
            cells.append(qobject_cast<AppIconView*>(g.grid->cellWidget(g.apps[i].id)));
        QVERIFY(!cells.contains(nullptr));
        // Cell 9 is used because it is deletable, so its badge shows in delete mode.
        AppIconView* hovered = cells[9]; // deletable: its badge shows in delete mode
        if (enlarged) {
            // A synthetic enter event starts the hover animation. Half the hover duration later,
            // the icon is larger than 1 and draws itself instead of leaving it to the grid.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QCoreApplication::sendEvent(hovered, &enter);
            g.f.scheduler.advance(AppIconView::HoverDuration / 2);
            QVERIFY(hovered->hoverScale() > 1);
            QVERIFY(!hovered->isDrawnByParent());
        }
        QVERIFY(cells[0]->isDrawnByParent());
        // With a region, only the hovered cell's rectangle is repainted. This checks that an
        // enlarged icon is drawn the same whether the pass covers the whole grid or just that
        // cell.
        const QRegion region = onlyTheEnlargedCell
            ? QRegion(QRect(hovered->mapTo(g.grid.get(), QPoint(0, 0)), hovered->size()))
            : QRegion();
        const auto render = [&] {
            QImage image((QSizeF(g.grid->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            g.grid->render(&image, QPoint(), region, QWidget::DrawChildren);
            return image;
        };
        const QImage onePass = render();
        // The second render turns off the grid's one-pass drawing for every cell, so each cell
        // paints itself.
        for (AppIconView* cell : std::as_const(cells))
            cell->setRestingLookDrawnByParent(false);
        const QImage cellByCell = render();
        // The two renders must match pixel for pixel.
        QVERIFY(onePass == cellByCell);
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestLaunchpadGrid)
#include "tst_launchpadgrid.moc"
