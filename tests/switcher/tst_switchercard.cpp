/*
 * Renders WindowSwitcherCard and WindowSwitcherAppIcon to images and checks pixels at rectangles
 * from WindowSwitcherCardLayout. A fixture gives one Mail card whose green icon is already in the
 * cache, at a fixed preview size. The tests cover how selection changes the picture's opacity,
 * border and tint; that a selected card drawn as one layer looks like the card drawn in parts; the
 * picture's fade-in over the icon; the placeholder icon and its note; the offscreen marker in both
 * layout directions; clicks and accessibility; and icon loads that are superseded. Time moves only
 * through the fixture's scheduler, so fades and deferred drawing advance one step at a time.
 */
#include "catalog/AppIconCache.h"
#include "switcher/WindowSwitcherAppIcon.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherCardLayout.h"

#include "support/KeymapIconFixture.h"
#include "support/Rendering.h"

#include <QAccessible>
#include <QPainter>
#include <QTest>

// Lets a test column hold std::optional<QString>, which QFETCH needs.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace quillora;
namespace Layout = WindowSwitcherCardLayout;

namespace {

// Every layout rectangle below is computed from this same preview size, so pixel checks line up
// with what the card draws.
constexpr double previewWidth = 268.8;
constexpr double previewHeight = 168;

/// A card for a window of Mail, whose icon is a green square in the cache.
struct CardFixture : test::KeymapIconFixture {
    CardFixture()
    {
        // The icon is loaded and its load finished before setWindow, so the card finds Mail's icon
        // already cached.
        mail = addApp(QStringLiteral("Mail"), Qt::green);
        icons.loadIcon(mail);
        finishLoads();
        card.setPreviewSize(previewWidth, previewHeight);
        card.setWindow(WindowSwitcherCardData{7, QStringLiteral("Inbox"), mail, QRectF(0, 0, 1600, 1000), true});
    }
    // Draws the card alone, with whatever transparency its areas have.
    QImage render() { return test::rendered(card); }
    /// The card as it shows on the rail over the darkest desktop: its thin panel lets that show.
    QImage renderOverBlack()
    {
        QImage image = render();
        // The card is composited over opaque black so that colour values of translucent areas can
        // be compared.
        QImage black(image.size(), QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        QPainter p(&black);
        p.drawImage(0, 0, image);
        return black;
    }

    ApplicationItem mail;
    // The card shares the fixture's icon cache; the fixture's scheduler is passed as both of its
    // time sources.
    WindowSwitcherCard card{icons, f.scheduler, f.scheduler};
};

QImage filled(QColor color)
{
    QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

/// Whether any pixel of `rect` is brighter than mid grey (text or a symbol on the dark card).
bool hasBrightPixel(const QImage& image, const QRectF& rect)
{
    // The rectangle is clipped to the image, so rectangles near the edge never read outside it.
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) > 128 && qAlpha(image.pixel(x, y)) > 128)
                return true;
    // A pixel counts only if it is both brighter and mostly opaque, so transparent pixels never
    // count.
    return false;
}

// Rounds the centre to a pixel for pixelColor.
QPoint centreOf(const QRectF& rect)
{
    return rect.center().toPoint();
}

} // namespace

class TestSwitcherCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectionAndPicture_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("selected") << true;
        QTest::newRow("not selected") << false;
    }
    void selectionAndPicture()
    {
        QFETCH(bool, selected);
        CardFixture t;
        t.card.setImage(filled(Qt::red));
        t.card.setSelected(selected);
        // The card's size is derived from the preview size set in the fixture.
        QCOMPARE(t.card.size(), QSize(285, 226));
        const QImage image = t.render();
        const double mid = image.height() / 2.0;

        // The picture: full red when selected, at 0.65 over the dark preview otherwise.
        const QColor picture =
            t.renderOverBlack().pixelColor(centreOf(Layout::previewRect(previewWidth, previewHeight)));
        // Over black, 0.65 × 255 ≈ 166, hence the band of 150 to 185 for an unselected card.
        if (selected)
            QCOMPARE(picture.red(), 255);
        else
            QVERIFY2(picture.red() > 150 && picture.red() < 185, qPrintable(QString::number(picture.red())));
        // A green channel near 0 shows that the icon placeholder is not drawn under the picture.
        QVERIFY(picture.green() < 20); // no icon behind the picture
        QVERIFY(t.card.findChildren<WindowSwitcherAppIcon*>().first()->isHidden());

        // The white border on the outer edge, and the accent tint between it and the panel.
        const QColor border = image.pixelColor(1, int(mid));
        const QColor tint = image.pixelColor(5, int(mid));
        // The tint's blue channel exceeds its red, and its alpha sits between 30 and 60.
        if (selected) {
            QCOMPARE(border, QColor(Qt::white));
            QVERIFY(tint.alpha() > 30 && tint.alpha() < 60);
            QVERIFY(tint.blue() > tint.red());
        } else {
            QCOMPARE(border.alpha(), 0);
            QCOMPARE(tint.alpha(), 0);
        }
    }

    // A card that stays selected is copied as one layer from its second frame on: it looks as
    // the card drawn in parts, and whatever changes afterwards shows.
    void aSelectedCardCopiedWholeFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another picture") << "picture";
        QTest::newRow("another title") << "title";
        QTest::newRow("no longer selected") << "deselected";
    }
    void aSelectedCardCopiedWholeFollowsChanges()
    {
        QFETCH(QString, change);
        CardFixture t;
        t.card.setImage(filled(Qt::red));
        t.card.setSelected(true);
        t.card.show();
        // Rendered at device scale 2, before the scheduler has run the step that switches the card
        // to a whole-layer copy.
        const QImage inParts = test::rendered(t.card, 2);
        t.f.scheduler.runPending();
        const QImage whole = test::rendered(t.card, 2);
        // A difference of up to 2 per channel is allowed for blending between the two ways of
        // drawing.
        QVERIFY(test::largestDifference(inParts, whole) <= 2);

        // Layout points are doubled to match the scale-2 rendering.
        const QPoint centre = centreOf(Layout::previewRect(previewWidth, previewHeight)) * 2;
        if (change == "picture") {
            t.card.setImage(filled(Qt::blue));
            t.f.scheduler.runPending();
            QCOMPARE(test::rendered(t.card, 2).pixelColor(centre), QColor(Qt::blue));
        } else if (change == "title") {
            t.card.setWindow(WindowSwitcherCardData{7, QStringLiteral("Outbox"), t.mail, QRectF(0, 0, 1600, 1000), true});
            // The expected image is taken before runPending, while the card is still drawn in
            // parts with the new title.
            QImage expected = test::rendered(t.card, 2);
            t.f.scheduler.runPending();
            QVERIFY(test::largestDifference(test::rendered(t.card, 2), expected) <= 2);
            // A large difference from the old whole copy proves that the title change reached the
            // copied layer.
            QVERIFY(test::largestDifference(expected, whole) > 64);
        } else {
            t.card.setSelected(false);
            // At scale 2, y equal to the card's height is the middle row, where x = 2 falls on the
            // border; deselecting clears it at once, without a scheduler run.
            QCOMPARE(test::rendered(t.card, 2).pixelColor(2, int(t.card.height())).alpha(), 0);
        }
    }

    // A picture that arrives while the card shows fades in over the icon, which gives way; one
    // the card has before it shows is there at once.
    void aPictureFadesInWhenItArrives_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("arriving while the card shows") << true;
        QTest::newRow("there before the card shows") << false;
    }
    void aPictureFadesInWhenItArrives()
    {
        QFETCH(bool, shown);
        CardFixture t;
        if (shown)
            t.card.show();
        // The card has no picture yet, so the centre shows the dark preview and the green icon
        // gives little red.
        const QPoint centre = centreOf(Layout::previewRect(previewWidth, previewHeight));
        const auto red = [&t, centre] { return t.renderOverBlack().pixelColor(centre).red(); };
        QVERIFY(red() < 20);
        t.card.setImage(filled(Qt::red));
        WindowSwitcherAppIcon* previewIcon = t.card.findChildren<WindowSwitcherAppIcon*>().first();
        // A picture set before the card shows skips the fade: full strength and the icon hidden at
        // once.
        if (!shown) {
            QCOMPARE(t.card.pictureFade(), 1.0);
            QVERIFY(previewIcon->isHidden());
            QVERIFY(red() > 150);
            return;
        }
        // A picture set while the card shows starts at fade 0 and still shows the icon.
        QCOMPARE(t.card.pictureFade(), 0.0);
        QVERIFY(red() < 20);
        QVERIFY(!previewIcon->isHidden());

        // After half the duration the fade is partway and red sits between the no-picture and full
        // values.
        t.f.scheduler.advance(WindowSwitcherCard::pictureFadeDuration / 2);
        QVERIFY(t.card.pictureFade() > 0 && t.card.pictureFade() < 1);
        const int midway = red();
        QVERIFY2(midway > 20 && midway < 150, qPrintable(QString::number(midway)));

        // Advancing a whole further duration takes the fade well past its end, so it settles at 1.
        t.f.scheduler.advance(WindowSwitcherCard::pictureFadeDuration);
        QCOMPARE(t.card.pictureFade(), 1.0);
        QVERIFY(previewIcon->isHidden());
        // Same band as an unselected card's picture: 0.65 × 255 ≈ 166 over black.
        QVERIFY(red() > 150 && red() < 185);
    }

    void withoutPicture_data()
    {
        QTest::addColumn<std::optional<QString>>("note");
        QTest::newRow("with a note") << std::optional<QString>(QStringLiteral("Preview permission required"));
        QTest::newRow("without a note") << std::optional<QString>();
    }
    void withoutPicture()
    {
        QFETCH(std::optional<QString>, note);
        CardFixture t;
        t.card.setPreviewUnavailableText(note);
        const QImage image = t.render();
        const QRectF preview = Layout::previewRect(previewWidth, previewHeight);

        // The application's icon at 0.72 in the middle of the black area.
        const QColor icon = image.pixelColor(centreOf(Layout::previewIconRect(previewWidth, previewHeight)));
        // 0.72 × 255 ≈ 184 for the icon's green, hence 150 to 215.
        QVERIFY(icon.green() > 150 && icon.green() < 215);
        QVERIFY(icon.red() < 20 && icon.blue() < 20);
        // The note sits at the bottom centre, 12 points above the edge; nothing below it.
        const QRectF noteBand(preview.left() + 20, preview.bottom() - 12 - 14, preview.width() - 40, 14);
        // The 10 rows starting 11 points above the preview bottom must stay dark, so the note ends
        // above them.
        const QRectF belowNote(preview.left(), preview.bottom() - 11, preview.width(), 10);
        QCOMPARE(hasBrightPixel(image, noteBand), note.has_value());
        QVERIFY(!hasBrightPixel(image, belowNote));
        // A 30-point strip at the band's left must stay dark, so the note is centred and does not
        // start at the edge.
        const QRectF outsideNote(preview.left() + 2, noteBand.top(), 30, noteBand.height());
        QVERIFY(!hasBrightPixel(image, outsideNote));
    }

    void offscreenMarker_data()
    {
        QTest::addColumn<bool>("onscreen");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("on screen") << true << Qt::LeftToRight;
        QTest::newRow("minimized") << false << Qt::LeftToRight;
        QTest::newRow("minimized, right to left") << false << Qt::RightToLeft;
    }
    void offscreenMarker()
    {
        QFETCH(bool, onscreen);
        QFETCH(Qt::LayoutDirection, direction);
        CardFixture t;
        t.card.setLayoutDirection(direction);
        WindowSwitcherCardData window = t.card.window();
        window.isOnscreen = onscreen;
        t.card.setWindow(window);
        const QImage image = t.render();
        const double width = t.card.width();
        // Mirrors a left-to-right layout rectangle about the card's width: x becomes width -
        // right.
        const auto place = [&](const QRectF& rect) {
            return direction == Qt::RightToLeft ? QRectF(width - rect.right(), rect.top(), rect.width(), rect.height())
                                                : rect;
        };
        // The marker draws only for a window that is not on screen.
        QCOMPARE(hasBrightPixel(image, place(Layout::markerRect(previewWidth, previewHeight))), !onscreen);
        // The row's icon leads: at the left, or at the right in a right-to-left language.
        const QColor icon = image.pixelColor(centreOf(place(Layout::infoIconRect(previewWidth, previewHeight))));
        // The row icon is sampled where the layout puts it after mirroring, so this checks both
        // its place and its colour.
        QCOMPARE(icon, QColor(Qt::green));
        QCOMPARE(WindowSwitcherCard::markerHelpText(), QStringLiteral("Minimized or on another Space"));
    }

    void clickAndAccessibleName()
    {
        CardFixture t;
        int clicks = 0;
        t.card.onClick = [&clicks] { ++clicks; };
        // The point (100, 200) lies inside the card's 285 × 226 area.
        QTest::mouseClick(&t.card, Qt::LeftButton, {}, QPoint(100, 200));
        QCOMPARE(clicks, 1);
        // The name puts the application first, then the window title.
        QCOMPARE(t.card.accessibleName(), QStringLiteral("Mail, Inbox"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&t.card);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QVERIFY(!accessible->state().selected);
        t.card.setSelected(true);
        // The accessible selected state follows setSelected.
        QVERIFY(accessible->state().selected);
    }

    void icons()
    {
        test::KeymapIconFixture t;
        const ApplicationItem mail = t.addApp(QStringLiteral("Mail"), Qt::green);
        const ApplicationItem notes = t.addApp(QStringLiteral("Notes"), Qt::yellow);
        const ApplicationItem maps = t.addApp(QStringLiteral("Maps"), Qt::blue);
        t.icons.loadIcon(mail);
        t.finishLoads();

        // A cached icon shows at once, without a load.
        WindowSwitcherAppIcon icon(t.icons);
        // Mail's icon is already cached, so setApp queues no load.
        icon.setApp(mail);
        QCOMPARE(t.icons.queue().pendingCount(), 0);
        QCOMPARE(icon.icon()->pixelColor(10, 10), QColor(Qt::green));

        // Another application: the placeholder until its icon arrives.
        icon.setApp(notes);
        // Notes is not cached, so the icon is empty until its load finishes.
        QVERIFY(!icon.icon());
        t.finishLoads();
        QCOMPARE(icon.icon()->pixelColor(10, 10), QColor(Qt::yellow));

        // A change while a load runs: the earlier application's icon never shows.
        icon.setApp(maps);
        // Switching back to cached Mail shows it at once, while the Maps load is still queued.
        icon.setApp(mail);
        QCOMPARE(icon.icon()->pixelColor(10, 10), QColor(Qt::green));
        t.finishLoads();
        // The Maps load finishing later does not replace Mail's icon.
        QCOMPARE(icon.icon()->pixelColor(10, 10), QColor(Qt::green));
        // Neither Maps nor Notes is cached at this point.
        icon.setApp(maps);
        icon.setApp(notes);
        t.finishLoads();
        // After two switches only the last application's icon is shown.
        QCOMPARE(icon.icon()->pixelColor(10, 10), QColor(Qt::yellow));
    }
};

QTEST_MAIN(TestSwitcherCard)
#include "tst_switchercard.moc"
