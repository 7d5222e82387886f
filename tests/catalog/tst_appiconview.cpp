/*
 * Tests a cell widget that draws an application's icon, a name label of up to two lines and a
 * delete badge. CellFixture wires an icon cache on a manual work queue and a simulated scheduler
 * into one cell, so each test decides when icon loads run and when their completions are
 * delivered. The static layout gives the geometry both for the assertions and for the points where
 * grabbed images are sampled. The cases cover layout arithmetic, label wrapping, placeholder and
 * stale-load handling, badge and menu rules, callbacks, the hover animation, font fallback, and
 * cached drawings that must follow every change.
 */
#include "catalog/AppIconCache.h"
#include "catalog/AppIconView.h"

#include "support/BundleFixture.h"
#include "support/IconApps.h"
#include "support/SimFixture.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QGlyphRun>
#include <QMenu>
#include <QMouseEvent>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

using namespace quillora;

namespace {

// Owns one simulated platform, a bundle tree and a cell whose icon cache runs loads only when the
// queue is told to.
struct CellFixture {
    ApplicationItem addApp(const QString& name, QColor color, bool deletable = true)
    {
        // Each app gets a 256-pixel image filled with one colour, so any pixel inside the drawn
        // icon shows exactly that colour.
        return test::addAppWithIcon(tree, name, test::filledImage(256, color), deletable);
    }

    // Runs every queued load, then delivers the completions the loads posted to the scheduler; in
    // the other order no completion would be pending yet.
    void finishLoads()
    {
        icons.queue().runAll();
        f.scheduler.runPending();
    }

    // Samples the grabbed cell at the centre of the icon rectangle for the cell's current icon
    // size, which shows the placeholder or the loaded icon.
    QColor iconCentre()
    {
        const auto l = AppIconView::layout(cell.iconSize());
        return cell.grab().toImage().pixelColor(l.iconRect.center().toPoint());
    }

    test::SimFixture f;
    test::BundleFixture tree;
    AppIconCache icons{*f.platform().workspace, f.scheduler, WorkQueue::Mode::Manual};
    AppIconView cell{icons, *f.platform().workspace, f.scheduler, f.scheduler};
};

// The placeholder is scaled to the cell, so its pixels may differ by a step of rounding.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// Separators are written as "—" so the expected menus can state where the separator falls.
QStringList menuTexts(AppIconView& cell)
{
    QMenu menu;
    cell.populateContextMenu(menu);
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QString("—") : action->text());
    return texts;
}

} // namespace

class TestAppIconView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutAndCornerRadius_data()
    {
        QTest::addColumn<double>("iconSize");
        QTest::addColumn<double>("radius");
        // At size 20 the radius is held at 6; at 100 it grows with the icon to 22.3.
        QTest::newRow("floor") << 20.0 << 6.0;
        QTest::newRow("proportional") << 100.0 << 22.3;
    }

    void layoutAndCornerRadius()
    {
        QFETCH(double, iconSize);
        QFETCH(double, radius);
        const auto l = AppIconView::layout(iconSize);
        QCOMPARE(l.cornerRadius, radius);
        // For size 100 the cell is 128 by 148: a 14-point margin on each side of the icon, and 8
        // above, 8 between icon and label, then a 32-point label.
        QCOMPARE(l.size, QSizeF(iconSize + 28, 8 + iconSize + 8 + 32));
        QCOMPARE(l.iconRect, QRectF(14, 8, iconSize, iconSize));
        QCOMPARE(l.labelRect, QRectF(0, 8 + iconSize + 8, iconSize + 28, 32));
        // The badge's corner sits 8 right of and 8 above the icon's corner.
        QCOMPARE(l.badgeRect.topRight(), l.iconRect.topRight() + QPointF(8, -8));
        // The badge sticks out past the icon but must still fit inside the cell, or it would be
        // clipped.
        QVERIFY(QRectF(QPointF(0, 0), l.size).contains(l.badgeRect));
    }

    void labelKeepsToTwoLines()
    {
        const QFont font = AppIconView::labelFont();
        // The label spans the full cell width: a 100-point icon plus its two 14-point margins.
        const double width = 100 + 28;
        QCOMPARE(AppIconView::labelLines("Safari", font, width), QStringList{"Safari"});
        const QStringList two = AppIconView::labelLines("Activity Monitor Helper", font, width);
        QVERIFY(two.size() <= 2);
        const QStringList cut = AppIconView::labelLines(
            "A Remarkably Long Application Name That Goes On And On Beyond Two Lines", font, width);
        QCOMPARE(cut.size(), 2);
        QVERIFY(cut[1].endsWith(QChar(0x2026)));
        for (const QString& line : cut)
            QVERIFY(QFontMetricsF(font).horizontalAdvance(line) <= width + 0.5);
        // An empty name still gives one (empty) line rather than none.
        QCOMPARE(AppIconView::labelLines("", font, width), QStringList{""});
        // A line break inside a name is laid out as a space, not as a forced second line.
        QCOMPARE(AppIconView::labelLines("Two\nLines", font, width), QStringList{"Two Lines"});

        // A name of a megabyte, as a bundle may declare, is drawn as any overlong name is (and
        // only its beginning is laid out).
        const QString huge = QString("Word ").repeated(200000);
        const QStringList hugeLines = AppIconView::labelLines(huge, font, width);
        // Laying out the first 60 characters gives the same two lines as the whole megabyte does.
        QCOMPARE(hugeLines, AppIconView::labelLines(huge.left(60), font, width));
        QVERIFY(hugeLines[1].endsWith(QChar(0x2026)));
    }

    void placeholderUntilTheIconArrives()
    {
        CellFixture t;
        t.cell.setIconSize(64);
        t.cell.setApp(t.addApp("Blue", Qt::blue));
        // No icon is set until the load is delivered, so the first drawing uses the cache's
        // placeholder.
        QVERIFY(!t.cell.icon());
        const QColor placeholderCentre = t.iconCentre();
        QVERIFY(near(placeholderCentre, t.icons.placeholder().pixelColor(64, 64)));
        t.finishLoads();
        QVERIFY(t.cell.icon());
        QCOMPARE(t.iconCentre(), QColor(Qt::blue));
    }

    void cachedIconShowsOnTheFirstDrawing()
    {
        CellFixture t;
        const ApplicationItem green = t.addApp("Green", Qt::green);
        // Loading and delivering before setApp puts the icon in the cache, so the cell picks it up
        // synchronously.
        t.icons.loadIcon(green);
        t.finishLoads();
        t.cell.setApp(green);
        QVERIFY(t.cell.icon());
        QCOMPARE(t.iconCentre(), QColor(Qt::green));
    }

    void reusedCellNeverShowsThePreviousIcon()
    {
        CellFixture t;
        const ApplicationItem red = t.addApp("Red", Qt::red);
        const ApplicationItem green = t.addApp("Green", Qt::green);
        t.cell.setApp(red);
        // Only the queue runs here, so Red's completion waits in the scheduler while the cell
        // moves on to Green.
        t.icons.queue().runAll(); // Red's load has finished, its completion not yet delivered
        t.cell.setApp(green);
        t.f.scheduler.runPending(); // the late completion for Red arrives
        // The late completion for Red is ignored because the cell now shows Green, whose own load
        // has not run yet.
        QVERIFY(!t.cell.icon());
        QVERIFY(near(t.iconCentre(), t.icons.placeholder().pixelColor(64, 64)));
        t.finishLoads();
        QCOMPARE(t.iconCentre(), QColor(Qt::green));
    }

    void badgeAndMenuFollowDeletability_data()
    {
        QTest::addColumn<bool>("deletable");
        QTest::addColumn<bool>("deleteMode");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QStringList>("menu");
        const QStringList full{"Open", "Show in Finder", "—", "Move to Trash"};
        const QStringList short_{"Open", "Show in Finder"};
        // The badge needs both a deletable app and delete mode, while the trash entry and its
        // separator depend on deletability alone.
        QTest::newRow("deletable, normal mode") << true << false << false << full;
        QTest::newRow("deletable, delete mode") << true << true << true << full;
        QTest::newRow("not deletable, delete mode") << false << true << false << short_;
        QTest::newRow("not deletable, normal mode") << false << false << false << short_;
    }

    void badgeAndMenuFollowDeletability()
    {
        QFETCH(bool, deletable);
        QFETCH(bool, deleteMode);
        QFETCH(bool, badge);
        QFETCH(QStringList, menu);
        CellFixture t;
        t.cell.setApp(t.addApp("Tool", Qt::gray, deletable));
        t.cell.setDeleteMode(deleteMode);
        QCOMPARE(t.cell.showsBadge(), badge);
        // The badge is a child button whose visibility must agree with showsBadge().
        QCOMPARE(t.cell.findChild<QAbstractButton*>()->isVisibleTo(&t.cell), badge);
        QCOMPARE(menuTexts(t.cell), menu);
    }

    void actionsCallBack()
    {
        CellFixture t;
        const ApplicationItem app = t.addApp("Tool", Qt::gray);
        t.cell.setApp(app);
        t.cell.setDeleteMode(true);
        t.cell.resize(t.cell.sizeHint());
        QStringList calls;
        t.cell.onLaunch = [&] { calls << "launch"; };
        t.cell.onDelete = [&] { calls << "delete"; };

        // A click at the icon's centre launches; the badge button's click deletes.
        QTest::mouseClick(&t.cell, Qt::LeftButton, {},
                          AppIconView::layout(t.cell.iconSize()).iconRect.center().toPoint());
        QTest::mouseClick(t.cell.findChild<QAbstractButton*>(), Qt::LeftButton);
        QCOMPARE(calls, (QStringList{"launch", "delete"}));

        QMenu menu;
        t.cell.populateContextMenu(menu);
        // Cleared so only the reveal that the menu triggers is counted.
        t.f.desktop.recorder().clear();
        // Open launches, Show in Finder records a reveal of the bundle path, and Move to Trash
        // deletes; the separator adds no call.
        for (QAction* action : menu.actions())
            action->trigger();
        QCOMPARE(calls, (QStringList{"launch", "delete", "launch", "delete"}));
        QCOMPARE(t.f.desktop.recorder().actionsWithPrefix("reveal "), QStringList{"reveal " + app.bundlePath()});
    }

    void hoverEnlargesTheImageOverAShortAnimation()
    {
        CellFixture t;
        t.cell.setApp(t.addApp("Tool", Qt::gray));
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(&t.cell, &enter);
        QVERIFY(t.cell.isHovering());
        // After 0.06 s the scale lies strictly between 1 and HoverScale; after 0.16 s it has
        // settled at HoverScale.
        t.f.scheduler.advance(0.06);
        QVERIFY(t.cell.hoverScale() > 1.0 && t.cell.hoverScale() < AppIconView::HoverScale);
        t.f.scheduler.advance(0.1);
        QCOMPARE(t.cell.hoverScale(), AppIconView::HoverScale);
        QCOMPARE(t.f.scheduler.pendingCount(), 0); // the animation stopped

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&t.cell, &leave);
        QVERIFY(!t.cell.isHovering());
        // Leaving plays the animation back down to exactly 1.0 within 0.2 s.
        t.f.scheduler.advance(0.2);
        QCOMPARE(t.cell.hoverScale(), 1.0);
    }

    // Without a font that has Han characters a Chinese name is drawn as a row of missing-glyph
    // boxes: the label's font must fall back to one that has them.
    void chineseNamesAreDrawnInAFontThatHasThem()
    {
        const QString name = QStringLiteral("计算器");
        // Characters the label font does not contain, as the check below confirms, drawn for
        // comparison with the Chinese name.
        const QString unassigned = QString::fromUcs4(U"\U0010FFFD\U0010FFFD\U0010FFFD");
        const QFont font = AppIconView::labelFont();
        const QFontMetricsF metrics(font);
        QVERIFY(!metrics.inFontUcs4(0x10FFFD)); // the check can fail
        for (const QChar c : name)
            QVERIFY(metrics.inFontUcs4(c.unicode()));

        // The font the text actually resolves to has every character.
        QTextLayout text(name, font);
        text.beginLayout();
        text.createLine();
        text.endLayout();
        const QList<QGlyphRun> runs = text.glyphRuns();
        QVERIFY(!runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            const QRawFont resolved = run.rawFont();
            for (const QChar c : name)
                QVERIFY2(resolved.supportsCharacter(c), qPrintable(resolved.familyName()));
            for (const quint32 glyph : run.glyphIndexes())
                QVERIFY(glyph != 0); // glyph 0 is the missing-glyph box
        }

        // Drawn in the cell, the name is not what unassigned characters look like.
        const auto drawnLabel = [](const QString& appName) {
            CellFixture t;
            t.cell.setIconSize(96);
            t.cell.setApp(t.addApp(appName, QColor(30, 120, 240)));
            QPalette palette = t.cell.palette();
            palette.setColor(QPalette::WindowText, Qt::white);
            t.cell.setPalette(palette);
            t.cell.resize(t.cell.sizeHint());
            QImage image(t.cell.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            t.cell.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image.copy(AppIconView::layout(96).labelRect.toRect());
        };
        const QImage chinese = drawnLabel(name);
        const QImage missing = drawnLabel(unassigned);
        int lit = 0;
        for (int y = 0; y < chinese.height(); ++y)
            for (int x = 0; x < chinese.width(); ++x)
                lit += qGray(chinese.pixel(x, y)) > 128;
        // More than 30 bright pixels show that the name is drawn with visible strokes.
        QVERIFY(lit > 30);
        QVERIFY(chinese != missing);
    }

    // The cell keeps its picture, name and badge drawn between frames; what it shows must still
    // follow every change, as a cell made afresh in that state draws it.
    void keptPicturesFollowChanges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("base");
        QTest::newRow("renamed") << QStringLiteral("Safari Technology Preview") << QColor(Qt::white)
                                 << QColor(Qt::white);
        QTest::newRow("text colour") << QStringLiteral("Safari") << QColor(Qt::yellow) << QColor(Qt::white);
        QTest::newRow("badge rim colour") << QStringLiteral("Safari") << QColor(Qt::white) << QColor(Qt::green);
    }

    void keptPicturesFollowChanges()
    {
        QFETCH(QString, name);
        QFETCH(QColor, text);
        QFETCH(QColor, base);
        // Renames the app, sets text and badge-rim colours, turns on delete mode and renders at a
        // device pixel ratio of 2.
        const auto show = [](CellFixture& t, ApplicationItem app, const QString& appName, QColor textColor,
                             QColor baseColor) {
            app.name = appName;
            t.cell.setApp(app);
            t.finishLoads();
            QPalette palette = t.cell.palette();
            palette.setColor(QPalette::WindowText, textColor);
            palette.setColor(QPalette::Base, baseColor);
            t.cell.setPalette(palette);
            t.cell.setDeleteMode(true);
            t.cell.resize(t.cell.sizeHint());
            // As on a screen of two pixels per point.
            QImage image(t.cell.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(QColor(40, 40, 48));
            t.cell.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        CellFixture kept;
        const ApplicationItem app = kept.addApp("Safari", QColor(30, 120, 240));
        const QImage first = show(kept, app, QStringLiteral("Safari"), Qt::white, Qt::white);
        // The same kept cell is drawn again with the new state, so anything it kept from the first
        // drawing must be redrawn.
        const QImage changed = show(kept, app, name, text, base);
        // Each row's change must actually show, or the comparison with the fresh cell would prove
        // nothing.
        QVERIFY(changed != first);

        CellFixture fresh;
        const QImage expected = show(fresh, fresh.addApp("Safari", QColor(30, 120, 240)), name, text, base);
        // A new cell drawn straight into the changed state must match the kept cell pixel for
        // pixel.
        QCOMPARE(changed, expected);
    }

    void rendersIconAndLabel()
    {
        CellFixture t;
        t.cell.setIconSize(96);
        t.cell.setApp(t.addApp("Safari", QColor(30, 120, 240)));
        t.finishLoads();
        QPalette palette = t.cell.palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        t.cell.setPalette(palette);
        t.cell.setDeleteMode(true);
        t.cell.resize(t.cell.sizeHint());

        QImage image(t.cell.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(40, 40, 48));
        t.cell.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The rendering is also saved to the temporary directory so it can be looked at by hand.
        const QString out = QDir::temp().filePath("quillora-appiconview.png");
        image.save(out);
        qInfo("cell rendered to %s", qPrintable(out));

        const auto l = AppIconView::layout(96);
        QCOMPARE(image.pixelColor(l.iconRect.center().toPoint()), QColor(30, 120, 240));
        // The corner is cut round: the icon rectangle's very corner shows the background.
        QCOMPARE(image.pixelColor(l.iconRect.topLeft().toPoint() + QPoint(1, 1)), QColor(40, 40, 48));
        // Some light text pixels in the label's first line.
        int light = 0;
        // Counts bright pixels across the full width in the label's top 16 rows, which hold its
        // first line.
        for (int y = int(l.labelRect.top()); y < int(l.labelRect.top()) + 16; ++y)
            for (int x = 0; x < image.width(); ++x)
                light += qGray(image.pixel(x, y)) > 160;
        QVERIFY(light > 20);
        // The badge's red disc.
        const QColor badge = image.pixelColor(l.badgeRect.center().toPoint() + QPoint(-6, 0));
        QVERIFY(badge.red() > 200 && badge.green() < 120);
    }
};

QTEST_MAIN(TestAppIconView)
#include "tst_appiconview.moc"
