/*
 * Drives a real WindowSwitcherRailView and judges it by rendering it and reading pixels, by
 * clicking through its child widgets and by recording which regions repaint. RailFixture builds
 * the rail with recording callbacks, a fixed list of windows and no preview pictures. Its
 * scheduler is advanced by hand to run scrolls, the spinner and fades, so timing is deterministic.
 * The free helpers count bright pixels, bands of rows and run widths, or blank a rect, so images
 * can be checked against the numbers the geometry tests pin down.
 */
#include "catalog/AppIconCache.h"
#include "common/TextStyle.h"
#include "common/VisualEffectView.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherCardLayout.h"
#include "switcher/WindowSwitcherRailLayout.h"
#include "switcher/WindowSwitcherRailView.h"

#include "support/KeymapIconFixture.h"
#include "support/Rendering.h"
#include "support/RepaintedRegion.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>
#include <QtMath>

#include <cmath>

using namespace quillora;
using test::contrast;
using test::nearlyEqual;
using test::overDesktop;
using test::veiled;
namespace Rail = WindowSwitcherRailLayout;

namespace {

/// A rail on a 1728 by 1117 panel over `count` 16:10 windows of Mail, numbered from 1.
struct RailFixture : test::KeymapIconFixture {
    // Layout direction is set first, before any card exists. Every card shows Mail's icon, no
    // window supplies a picture, and the three callbacks only record what the rail asked for.
    explicit RailFixture(int count, WindowSwitcherRailState state = WindowSwitcherRailState::ready,
                         Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        rail.setLayoutDirection(direction);
        mail = addApp(QStringLiteral("Mail"), Qt::green);
        rail.cardData = [this](const RecentWindow& window) {
            return WindowSwitcherCardData{window.id, window.title, mail, window.frame, true};
        };
        rail.previewImage = [](const RecentWindow&) { return std::optional<QImage>(); };
        rail.onChoose = [this](quint32 id) { chosen << id; };
        rail.onCancel = [this] { ++cancels; };
        rail.onOpenSettings = [this] { ++settings; };
        rail.resize(1728, 1117);
        QList<RecentWindow> items;
        // Ids run from 1, so a card's id is one more than its rail index. All windows share one
        // 16:10 frame, so every card is 284.8 wide.
        for (int i = 1; i <= count; ++i) {
            RecentWindow window;
            window.id = quint32(i);
            window.title = QStringLiteral("Message %1").arg(i);
            window.frame = QRectF(0, 0, 1600, 1000);
            items << window;
        }
        rail.setItems(items);
        rail.setState(state);
    }
    // Clicks land on the deepest child under the point, in that child's coordinates, as a real
    // click would; over bare rail they go to the rail itself.
    void click(QPointF at)
    {
        QWidget* target = rail.childAt(at.toPoint());
        QTest::mouseClick(target ? target : &rail, Qt::LeftButton, {}, mapped(at));
    }
    QPoint mapped(QPointF at)
    {
        QWidget* target = rail.childAt(at.toPoint());
        return target ? target->mapFrom(&rail, at.toPoint()) : at.toPoint();
    }
    // Only for built cards: card() gives null for a card not yet built, as the 40-card test shows,
    // and this dereferences it.
    QPointF cardCentre(quint32 id)
    {
        WindowSwitcherCard* card = rail.card(id);
        return QPointF(card->mapTo(&rail, card->rect().center()));
    }

    ApplicationItem mail;
    // The base fixture is constructed before any member, so its icons and scheduler exist here.
    WindowSwitcherRailView rail{icons, f.scheduler, f.scheduler};
    // Filled by the rail's callbacks: chosen ids in order, and counts of cancels and settings
    // requests.
    QList<quint32> chosen;
    int cancels = 0;
    int settings = 0;
};

bool hasBrightPixel(const QImage& image, const QRectF& rect)
{
    // Clipped to the image; a pixel is bright when its grey exceeds 128.
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) > 128)
                return true;
    return false;
}

/// The runs of rows in `rect` that hold bright pixels, apart by at least 6 empty rows: the
/// lines of a status message (the spinner's spokes leave smaller gaps).
int brightBands(const QImage& image, const QRectF& rect)
{
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    int bands = 0;
    // Starting at 6 makes the first bright row open a band. A run of fewer than 6 dark rows keeps
    // the current band, so bright, 3 dark, bright gives 1 band, while 6 dark rows give 2.
    int emptyRows = 6;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if (!hasBrightPixel(image, QRectF(r.left(), y, r.width(), 1))) {
            ++emptyRows;
            continue;
        }
        bands += emptyRows >= 6;
        emptyRows = 0;
    }
    return bands;
}

QColor ultraThinDark()
{
    return VisualEffectView::fillColor(VisualEffectView::Material::UltraThin, VisualEffectView::Appearance::Dark);
}

/// The widest run, from its first bright pixel to its last, of any row of `rect`.
int widestBrightRow(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    int widest = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int first = -1;
        int last = -1;
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) > 128) {
                first = first < 0 ? x : first;
                last = x;
            }
        // Dark pixels between the first and last bright one still count, so a line of words
        // measures its whole span.
        if (first >= 0)
            widest = std::max(widest, last - first + 1);
    }
    return widest;
}

/// The image's pixels outside `rect`, for comparing two images everywhere but there.
QImage without(QImage image, const QRect& rect)
{
    QPainter p(&image);
    // Source mode writes the transparency in, where a normal transparent fill would change
    // nothing. The image is taken by value, so the caller's copy is untouched.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect, Qt::transparent);
    return image;
}

} // namespace

class TestSwitcherRailView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void containerFollowsTheCards_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        // Three cards give 934.4, twelve are capped at 1400, and one card is 284.8 plus 44
        // padding.
        QTest::newRow("three 16:10 windows") << 3 << 934.4;
        QTest::newRow("twelve fill the available width") << 12 << 1400.0;
        QTest::newRow("one: no gap") << 1 << 284.8 + 44;
        QTest::newRow("none: all the available width") << 0 << 1400.0;
    }
    void containerFollowsTheCards()
    {
        QFETCH(int, count);
        QFETCH(double, width);
        RailFixture t(count);
        const QRectF container = t.rail.containerRect();
        QCOMPARE(container.width(), width);
        // Height is the 226 rail plus 22 above and below, and the container is centred on the 1728
        // by 1117 panel.
        QCOMPARE(container.height(), 226.0 + 44);
        QCOMPARE(container.center(), QPointF(864, 558.5));
    }

    // Clicks outside the container cancel, and a card click chooses its id. Clicks inside but off
    // the cards, above them or in the middle of the 18-point gap (half the card width plus 9), do
    // nothing.
    void clicksAreRouted()
    {
        RailFixture t(3);
        t.rail.show();
        const QRectF container = t.rail.containerRect();
        t.click(QPointF(10, 10)); // the backdrop
        t.click(QPointF(container.left() - 40, container.center().y())); // the container's margin
        QCOMPARE(t.cancels, 2);
        t.click(QPointF(container.center().x(), container.top() + 8)); // inside, above the cards
        t.click(t.cardCentre(1) + QPointF(t.rail.card(1)->width() / 2.0 + 9, 0)); // the gap after card 1
        QCOMPARE(t.cancels, 2);
        QVERIFY(t.chosen.isEmpty());
        t.click(t.cardCentre(2));
        QCOMPARE(t.chosen, QList<quint32>{2});

        RailFixture permission(3, WindowSwitcherRailState::permission);
        permission.rail.show();
        // The settings button shows only in the permission state; the ready rail keeps it hidden.
        QVERIFY(permission.rail.settingsButton()->isVisibleTo(&permission.rail));
        QTest::mouseClick(permission.rail.settingsButton(), Qt::LeftButton);
        QCOMPARE(permission.settings, 1);
        QVERIFY(!t.rail.settingsButton()->isVisibleTo(&t.rail));
    }

    void selectionScrollsToTheCentre()
    {
        RailFixture t(12);
        // Chosen while hidden (a presentation's first selection): in the middle when it shows,
        // without a scroll to watch.
        t.rail.setSelectedID(9);
        QCOMPARE(t.rail.scrollPosition(), 0);
        t.rail.show();
        const int before = t.rail.scrollPosition();
        // Cards step by 302.8 (284.8 plus the 18 gap) after 22 padding, and a card is centred by
        // scrolling its middle to 700, half the 1400 viewport. For card 9: 22 + 2422.4 + 142.4 −
        // 700 = 1886.8, rounded to 1887.
        QCOMPARE(before, qRound(22 + 8 * 302.8 + 284.8 / 2 - 700));

        t.rail.setSelectedID(8);
        // 0.03 s into the scroll to card 8 it lies strictly between the two positions; by 0.08 s
        // it has reached 1584.
        t.f.scheduler.advance(0.03);
        const int midway = t.rail.scrollPosition();
        t.f.scheduler.advance(0.05);
        // Card 8 starts at 22 + 7 × (284.8 + 18); the viewport is the container, 1400 wide.
        const double target = 22 + 7 * 302.8 + 284.8 / 2 - 700;
        QCOMPARE(t.rail.scrollPosition(), qRound(target));
        QVERIFY(midway < before && midway > qRound(target));
        QVERIFY(t.rail.card(8)->isSelected());

        // Clearing the selection leaves the scroll where it is.
        t.rail.setSelectedID(std::nullopt);
        t.f.scheduler.advance(1);
        QCOMPARE(t.rail.scrollPosition(), qRound(target));
    }

    void cardsAreBuiltNearTheVisiblePart()
    {
        // With 40 cards, only those near the visible part exist: card 1 from the start, card 40
        // only after the scroll to it has run.
        RailFixture t(40);
        QVERIFY(t.rail.card(1));
        QVERIFY(!t.rail.card(40));
        t.rail.show();
        t.rail.setSelectedID(40);
        t.f.scheduler.advance(1);
        QVERIFY(t.rail.card(40));
    }

    void statusMessages_data()
    {
        QTest::addColumn<WindowSwitcherRailState>("state");
        QTest::addColumn<bool>("withDetail");
        QTest::newRow("loading: spinner and title") << WindowSwitcherRailState::loading << false;
        QTest::newRow("empty without detail") << WindowSwitcherRailState::empty << false;
        QTest::newRow("empty with detail") << WindowSwitcherRailState::empty << true;
    }
    void statusMessages()
    {
        QFETCH(WindowSwitcherRailState, state);
        QFETCH(bool, withDetail);
        RailFixture t(0, state);
        t.rail.setLoadingTitle(QStringLiteral("Preparing window previews…"));
        t.rail.setEmptyStatus(
            {QStringLiteral("macwindow"), QStringLiteral("No open windows"),
             withDetail ? std::optional<QString>(QStringLiteral("Open a window in another app.")) : std::nullopt});
        const QImage image = test::rendered(t.rail);
        const QRectF container = t.rail.containerRect();
        // The status area starts 22 below the container top and is 220 high. The spinner or symbol
        // and the title make two bands, and a detail makes a third.
        const QRectF status(container.left(), container.top() + 22, container.width(), 220);
        // The symbol (or the spinner) over the title, and the detail line only when given.
        QCOMPARE(brightBands(image, status), withDetail ? 3 : 2);
        QVERIFY(!t.rail.settingsButton()->isVisibleTo(&t.rail));
    }

    // The status message's texts take the container's whole width: a title or detail a little
    // narrower than it shows whole on one line.
    void statusTextsTakeTheWholeWidth_data()
    {
        QTest::addColumn<bool>("longDetail");
        QTest::newRow("title") << false;
        QTest::newRow("detail") << true;
    }
    void statusTextsTakeTheWholeWidth()
    {
        QFETCH(bool, longDetail);
        RailFixture t(0, WindowSwitcherRailState::empty);
        // On a 600 panel the container is 440 wide (600 − 160). The loop grows "ab ab …" while one
        // more " ab" stays under 432, and the check confirms the text passes 410. Drawn wider than
        // 410, with no extra band, it stayed on one line.
        t.rail.resize(600, 500);
        const double width = t.rail.containerRect().width();
        QCOMPARE(width, 440.0);
        const QFontMetricsF metrics(textStyleFont(longDetail ? TextStyle::callout : TextStyle::headline));
        QString text = QStringLiteral("ab");
        while (metrics.horizontalAdvance(text + QStringLiteral(" ab")) < width - 8)
            text += QStringLiteral(" ab");
        QVERIFY(metrics.horizontalAdvance(text) > width - 30);
        t.rail.setEmptyStatus({QStringLiteral("macwindow"), longDetail ? QStringLiteral("No open windows") : text,
                               longDetail ? std::optional<QString>(text) : std::nullopt});
        const QImage image = test::rendered(t.rail);
        const QRectF container = t.rail.containerRect();
        const int drawn = widestBrightRow(image, container.toAlignedRect());
        QVERIFY2(drawn > width - 30, qPrintable(QString::number(drawn)));
        QCOMPARE(brightBands(image, container), longDetail ? 3 : 2);
    }

    // The container and the cards' panels are the thin dark veil over the dimmed desktop, and
    // the cards' secondary texts still read on it over the lightest desktop and the darkest.
    void containerAndCardsAreTheUltraThinVeil_data()
    {
        QTest::addColumn<QColor>("desktop");
        QTest::newRow("over white") << QColor(Qt::white);
        QTest::newRow("over black") << QColor(Qt::black);
        QTest::newRow("over a mid blue") << QColor(40, 90, 160);
    }
    void containerAndCardsAreTheUltraThinVeil()
    {
        QFETCH(QColor, desktop);
        RailFixture t(3);
        // Rendered at 2x over a flat desktop, with 0.72 black as the backdrop's dim. The expected
        // colours take the layers in order: the dim and one ultra-thin fill for the container,
        // plus a second fill for a card's panel.
        const QImage image = overDesktop(test::rendered(t.rail, 2), desktop);
        const QColor dimmed(0, 0, 0, qRound(255 * 0.72));
        const QRectF container = t.rail.containerRect();
        const QColor containerPixel =
            image.pixelColor((QPointF(container.center().x(), container.top() + 10) * 2).toPoint());
        QVERIFY2(nearlyEqual(containerPixel, veiled(desktop, {dimmed, ultraThinDark()})),
                 qPrintable(containerPixel.name()));
        // The end of a card's info row, past its short texts.
        WindowSwitcherCard* card = t.rail.card(1);
        // The card width minus 16 is its preview width, removing 8 points of padding on each side;
        // the rect is then moved into rail coordinates.
        const QRectF row = WindowSwitcherCardLayout::infoRowRect(card->width() - 16, t.rail.previewHeight())
                               .translated(card->mapTo(&t.rail, QPoint(0, 0)));
        const QColor panel = image.pixelColor((QPointF(row.right() - 4, row.center().y()) * 2).toPoint());
        QVERIFY2(nearlyEqual(panel, veiled(desktop, {dimmed, ultraThinDark(), ultraThinDark()})),
                 qPrintable(panel.name()));
        // See-through: the desktop still shows in it.
        const QColor overBlack = veiled(Qt::black, {dimmed, ultraThinDark(), ultraThinDark()});
        const QColor overWhite = veiled(Qt::white, {dimmed, ultraThinDark(), ultraThinDark()});
        // Over white the panel must read at least 20 grey levels lighter than over black, so the
        // desktop still shows through.
        QVERIFY(qGray(overWhite.rgb()) - qGray(overBlack.rgb()) >= 20);

        // The application's name, in the secondary white, against the panel: the text area's
        // bottom third holds its letters and none of the title's.
        const QRectF text = WindowSwitcherCardLayout::infoTextRect(card->width() - 16, t.rail.previewHeight(), false)
                                .translated(card->mapTo(&t.rail, QPoint(0, 0)));
        // The bottom third of the text rect in 2x device pixels. Its brightest pixel is the app
        // name's text, which must reach 4.5:1 contrast against the panel.
        const QRect name = QRectF(QPointF(text.left(), text.bottom() - text.height() / 3) * 2,
                                  QSizeF(text.width(), text.height() / 3) * 2)
                               .toAlignedRect();
        QColor brightest = panel;
        for (int y = name.top(); y <= name.bottom(); ++y)
            for (int x = name.left(); x <= name.right(); ++x)
                if (qGray(image.pixel(x, y)) > qGray(brightest.rgb()))
                    brightest = image.pixelColor(x, y);
        QVERIFY2(contrast(brightest, panel) >= 4.5, qPrintable(QString::number(contrast(brightest, panel))));
    }

    void backdropAndContainerReadAsBlendedInFull_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("panel");
        QTest::newRow("1x") << qreal(1) << QSize(1728, 1117);
        QTest::newRow("2x") << qreal(2) << QSize(1728, 1117);
        QTest::newRow("odd size, centred on half points, 1x") << qreal(1) << QSize(1001, 603);
        QTest::newRow("odd size, centred on half points, 2x") << qreal(2) << QSize(1001, 603);
    }
    void backdropAndContainerReadAsBlendedInFull()
    {
        // The container's flat middle is written in one go; every pixel must still be what
        // filling the backdrop and blending the rounded container over it gives.
        QFETCH(qreal, ratio);
        QFETCH(QSize, panel);
        RailFixture t(0, WindowSwitcherRailState::empty);
        t.rail.resize(panel);
        t.rail.setEmptyStatus({QStringLiteral("macwindow"), QString(), std::nullopt});
        const QImage image = test::rendered(t.rail, ratio);

        // The reference paints the same 0.72 backdrop and the antialiased ultra-thin rounded
        // container onto transparent at the same ratio. The odd sizes put the container on half
        // points, so its edges fall across pixels.
        QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(ratio);
        expected.fill(Qt::transparent);
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(t.rail.rect(), QColor(0, 0, 0, qRound(255 * 0.72)));
        QPainterPath shape;
        shape.addRoundedRect(t.rail.containerRect(), Rail::containerCornerRadius, Rail::containerCornerRadius);
        p.fillPath(shape, ultraThinDark());
        p.end();
        // The symbol is the one thing drawn on top: its square is left out of the comparison.
        const QRectF container = t.rail.containerRect();
        const QRectF symbol(container.center().x() - 20, container.top(), 40, container.height());
        // A 40-wide column through the container's centre, full height, converted to device
        // pixels.
        const QRect skipped(symbol.topLeft().toPoint() * ratio, symbol.size().toSize() * ratio);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!skipped.contains(x, y) && image.pixel(x, y) != expected.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
    }

    // The spinner turns a twelfth every twelfth of a second while it shows, and each step
    // repaints the spinner alone.
    void theSpinnerTurnsAndRepaintsOnlyItself()
    {
        RailFixture t(0, WindowSwitcherRailState::loading);
        t.rail.setLoadingTitle(QStringLiteral("Preparing window previews…"));
        t.rail.show();
        test::RepaintedRegion repainted(t.rail);
        const QImage before = test::rendered(t.rail);
        // One 1/12 s step turns the spinner once. The repaint must fit inside its rect grown by 3,
        // and the render outside that square must be unchanged.
        const QRegion region = repainted.after([&t] { t.f.scheduler.advance(1.0 / 12); });
        QCOMPARE(t.rail.spinnerStep(), 1);
        QVERIFY(!region.isEmpty());
        const QRect spinner = t.rail.spinnerRect().adjusted(-3, -3, 3, 3).toAlignedRect();
        QVERIFY(spinner.contains(region.boundingRect()));
        const QImage after = test::rendered(t.rail);
        QVERIFY(before != after);
        QCOMPARE(without(after, spinner), without(before, spinner));

        t.f.scheduler.advance(1);
        // Twelve more steps in one second bring it round again, since steps count modulo 12.
        QCOMPARE(t.rail.spinnerStep(), 1 + 12 % 12);
        // Hidden or showing anything else, it stands still.
        t.rail.setState(WindowSwitcherRailState::empty);
        t.f.scheduler.advance(0.5);
        QCOMPARE(t.rail.spinnerStep(), 1);
        t.rail.setState(WindowSwitcherRailState::loading);
        t.rail.hide();
        t.f.scheduler.advance(0.5);
        QCOMPARE(t.rail.spinnerStep(), 1);
    }

    // Clicks follow the container's rounded outline: its cut corners belong to the backdrop.
    void theHitAreaIsTheRoundedContainer_data()
    {
        QTest::addColumn<QPointF>("fromTopLeft");
        QTest::addColumn<bool>("cancels");
        // Offsets from the container's top-left: (3,3) lies outside the corner's curve, (12,12)
        // inside it, (1,60) on the straight edge and (−10,60) in the margin.
        QTest::newRow("in the cut corner") << QPointF(3, 3) << true;
        QTest::newRow("inside the curve") << QPointF(12, 12) << false;
        QTest::newRow("on the straight left edge") << QPointF(1, 60) << false;
        QTest::newRow("in the margin") << QPointF(-10, 60) << true;
    }
    void theHitAreaIsTheRoundedContainer()
    {
        QFETCH(QPointF, fromTopLeft);
        QFETCH(bool, cancels);
        RailFixture t(0, WindowSwitcherRailState::empty);
        t.rail.show();
        t.click(t.rail.containerRect().topLeft() + fromTopLeft);
        QCOMPARE(t.cancels, cancels ? 1 : 0);
    }

    void theSettingsButtonIsProminentAndLegible()
    {
        RailFixture t(0, WindowSwitcherRailState::permission);
        t.rail.settingsButton()->setText(QStringLiteral("Open Quillora Settings"));
        const QImage image = test::rendered(t.rail, 2);
        const QRect button = t.rail.settingsButton()->geometry();
        // The fill, left of the title, is the accent; the title on it is white.
        const QColor fill = image.pixelColor(QPoint(button.left() + 4, button.center().y()) * 2);
        QVERIFY(fill.blue() > 150 && fill.blue() > 2 * fill.red());
        QColor brightest;
        for (int y = button.top() * 2; y < button.bottom() * 2; ++y)
            for (int x = button.left() * 2; x < button.right() * 2; ++x)
                if (qGray(image.pixel(x, y)) > qGray(brightest.rgb()))
                    brightest = image.pixelColor(x, y);
        QCOMPARE(brightest, QColor(Qt::white));
        QVERIFY2(contrast(fill, Qt::white) >= 4.5, qPrintable(QString::number(contrast(fill, Qt::white))));
    }

    // The cards lie on the container itself: between them is the container's own colour.
    void theCardsLieOnTheContainer_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << qreal(1);
        QTest::newRow("2x") << qreal(2);
    }
    void theCardsLieOnTheContainer()
    {
        QFETCH(qreal, ratio);
        RailFixture t(3);
        const QImage image = test::rendered(t.rail, ratio);
        const QRectF container = t.rail.containerRect();
        const QPointF aboveTheCards(container.center().x(), container.top() + 10);
        // 40 below card 1's centre, in the middle of the gap after it; its colour must equal the
        // container's just above the cards.
        const QPointF betweenCards = t.cardCentre(1) + QPointF(t.rail.card(1)->width() / 2.0 + 9, 40);
        QCOMPARE(image.pixelColor((betweenCards * ratio).toPoint()),
                 image.pixelColor((aboveTheCards * ratio).toPoint()));
    }

    // What changes repaints, and nothing else: the two cards whose selection changed, the
    // preview whose picture came, the gaps a swipe is in; the same inputs again repaint nothing.
    void aChangeRepaintsOnlyWhatItTouches_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the selection moves") << "selection";
        QTest::newRow("a picture arrives") << "picture";
        QTest::newRow("a swipe moves on") << "swipe";
        QTest::newRow("the same inputs again") << "same";
    }
    void aChangeRepaintsOnlyWhatItTouches()
    {
        QFETCH(QString, change);
        RailFixture t(3);
        std::optional<QImage> picture;
        t.rail.previewImage = [&picture](const RecentWindow& window) {
            return window.id == 2 ? picture : std::nullopt;
        };
        t.rail.setSelectedID(1);
        // The swipe starts from index 0, which is card 1. Advancing one second lets the scroll
        // finish before repaints are recorded.
        t.rail.setGestureProgress(WindowSwitcherGestureProgress{0, 0.2, WindowSwitcherDirection::forward});
        t.rail.show();
        t.f.scheduler.advance(1);
        test::RepaintedRegion repainted(t.rail);
        const auto cardRect = [&t](quint32 id) {
            WindowSwitcherCard* card = t.rail.card(id);
            return QRect(card->mapTo(&t.rail, QPoint(0, 0)), card->size());
        };
        QRegion expected;
        const QRegion region = repainted.after([&] {
            if (change == "selection") {
                t.rail.setSelectedID(2);
                expected = QRegion(cardRect(1)) + cardRect(2);
            } else if (change == "picture") {
                picture = QImage(QSize(160, 100), QImage::Format_ARGB32_Premultiplied);
                picture->fill(Qt::red);
                // Setting the same items has the rail ask for pictures again, and now card 2 gets
                // one. Only its preview may repaint: 269 by 168, 8 in from the card's corner.
                t.rail.setItems(t.rail.items());
                expected = QRect(cardRect(2).topLeft() + QPoint(8, 8), QSize(qCeil(268.8), 168));
            } else if (change == "swipe") {
                t.rail.setGestureProgress(WindowSwitcherGestureProgress{0, 0.6, WindowSwitcherDirection::forward});
                // The gap after card 1; its line may reach 9.5 points past it.
                const QRect card = cardRect(1);
                // The rect runs from 12 left of card 1's right edge, over the 18 gap and 16
                // beyond, and is 24 high about the card's middle.
                expected = QRect(card.right() - 12, card.center().y() - 12, 12 + 18 + 16, 24);
            } else {
                // Each input is set to its current value, which must repaint nothing.
                t.rail.setItems(t.rail.items());
                t.rail.setState(WindowSwitcherRailState::ready);
                t.rail.setSelectedID(1);
                t.rail.setGestureProgress(t.rail.gestureProgress());
                t.rail.setPreviewUnavailableText(t.rail.previewUnavailableText());
                t.rail.setEmptyStatus(t.rail.emptyStatus());
            }
        });
        if (change == "same") {
            QVERIFY(region.isEmpty());
            return;
        }
        QVERIFY(!region.isEmpty());
        // Repainting less than expected passes; anything outside it fails and prints the region's
        // bounds.
        QVERIFY2((region - expected).isEmpty(),
                 qPrintable(QStringLiteral("repainted %1,%2 %3x%4")
                                .arg(region.boundingRect().x())
                                .arg(region.boundingRect().y())
                                .arg(region.boundingRect().width())
                                .arg(region.boundingRect().height())));
        if (change == "picture")
            t.f.scheduler.advance(1); // the fade's frames stay inside the preview as well
    }

    void rightToLeftKeepsTheRailOrder()
    {
        // The cards run left to right; each mirrors its own contents, its icon at the right.
        RailFixture t(3, WindowSwitcherRailState::ready, Qt::RightToLeft);
        // Even right to left, card 1 stays left of card 2.
        QVERIFY(t.cardCentre(1).x() < t.cardCentre(2).x());
        WindowSwitcherCard* card = t.rail.card(1);
        QCOMPARE(card->layoutDirection(), Qt::RightToLeft);
        t.finishLoads();
        const QImage image = test::rendered(*card);
        // The sample point is measured from the right edge: 8 padding, a 6 inset and 15 for half
        // the 30 info icon. From the bottom, 8 plus 21 gives the icon's centre at y 197. Green is
        // Mail's icon, so the icon sits at the right.
        QCOMPARE(image.pixelColor(card->width() - 8 - 6 - 15, card->height() - 8 - 21), QColor(Qt::green));
    }
};

// A full application main, since the widgets are rendered and clicked.
QTEST_MAIN(TestSwitcherRailView)
#include "tst_switcherrailview.moc"
