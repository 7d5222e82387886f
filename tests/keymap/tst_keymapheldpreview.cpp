/*
 * Tests the held-key preview of the Keymap panel: the state that publishes the current preview,
 * the static layout of the hold card, how the card draws, and the animated layer that presents it.
 * The helpers build solid-colour captures and previews that differ only in the argument under
 * test. PanelFixture stacks a click-taking button, the preview layer and a header in one panel,
 * all driven by a simulated scheduler, so time passes only when a test advances it. A typical test
 * calls state.setPreview, then runPending to start the entrance on the next turn, then advance to
 * step through its frames, checking the HUD's opacity, scale, rasterization and rendered pixels.
 */
#include "catalog/AppIconCache.h"
#include "keymap/AnimatedKeymapHoldHUD.h"
#include "keymap/KeymapAppIcon.h"
#include "keymap/KeymapHoldHUD.h"
#include "keymap/KeymapPreviewLayer.h"
#include "keymap/KeymapPreviewState.h"
#include "launcher/OverlayWindow.h"

#include "support/Rendering.h"
#include "support/SimFixture.h"

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

// Each call makes a new image, so its cacheKey differs from every other capture even when the
// pixels are equal; the content-identity rows rely on that. The premultiplied format makes
// rendered pixel reads compare directly.
QImage capture(int width, int height, QColor color = QColor(40, 120, 220))
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// One fixed application item, shared by every preview the tests build.
ApplicationItem mail()
{
    ApplicationItem app;
    app.id = "com.x.mail";
    app.name = "Mail";
    app.url = QUrl::fromLocalFile("/Applications/Mail.app");
    return app;
}

// The defaults are key code 12, window ID 7, no subtitle and no image, so a row changes only what
// it examines. For example, preview("Inbox", "Mail", image, 13) differs from the default only in
// its key.
KeymapHeldPreview preview(const QString& title, std::optional<QString> subtitle = std::nullopt,
                          std::optional<QImage> image = std::nullopt, quint16 keyCode = 12,
                          std::optional<quint32> windowID = 7)
{
    KeymapHeldPreview p;
    p.keyCode = keyCode;
    p.title = title;
    p.subtitle = std::move(subtitle);
    p.app = mail();
    p.windowID = windowID;
    p.image = std::move(image);
    return p;
}

// Checks every pixel for zero alpha; an empty image has no pixels and counts as transparent. Used
// to prove that nothing was drawn.
bool allTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

// Compares red, green and blue within the tolerance (3 by default) and ignores alpha, because
// antialiasing and blending shift colours slightly.
bool near(QColor a, QColor b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

/// A Keymap panel with something under the held-key layer that takes clicks.
struct PanelFixture {
    // Child order matters: the board comes first, then the layer, then the header, so the header
    // sits above the layer until a card raises it.
    PanelFixture()
    {
        panel.resize(1400, 900);
        // The button covers the whole panel, so a hit test that passes through the layer lands on
        // it.
        board = new QPushButton(&panel);
        board->setGeometry(panel.rect());
        // The same simulated scheduler fills both scheduler parameters, so runPending and advance
        // on f.scheduler drive everything the layer schedules.
        layer = new KeymapPreviewLayer(state, icons, f.scheduler, f.scheduler, &panel);
        layer->setGeometry(panel.rect());
        header = new QWidget(&panel); // made after the layer, so above it until a card shows
        header->setGeometry(0, 0, 1400, 52);
        panel.show();
    }

    // Null while no preview is shown.
    AnimatedKeymapHoldHUD* hud() const { return layer->hud(); }
    // Dereferences hud(), so call it only while a card exists.
    const KeymapHeldPreview& shown() const { return hud()->card().preview(); }
    /// The card's rectangle in the layer.
    QRectF card() const { return hud()->cardRect().translated(hud()->pos()); }

    // Declared before icons on purpose: members initialise in declaration order, and icons is
    // built from this fixture's platform and scheduler.
    test::SimFixture f;
    AppIconCache icons{*f.platform().workspace, f.scheduler, WorkQueue::Mode::Manual};
    KeymapPreviewState state;
    QWidget panel;
    QPushButton* board = nullptr;
    KeymapPreviewLayer* layer = nullptr;
    QWidget* header = nullptr;
};

} // namespace

// QTest runs every private slot below as one test; each function with a _data companion runs once
// per row.
class TestKeymapHeldPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The state -------------------------------------------------------------------------------

    void stateStaysQuietOnlyWhenClearingNothing()
    {
        // A fresh state holds no preview, so clearing it emits nothing.
        KeymapPreviewState state;
        QSignalSpy spy(&state, &KeymapPreviewState::previewChanged);
        state.setPreview(std::nullopt);
        QCOMPARE(spy.count(), 0);
        const KeymapHeldPreview p = preview("Inbox", "Mail");
        state.setPreview(p);
        state.setPreview(p); // every refresh tick redraws
        QCOMPARE(spy.count(), 2);
        QCOMPARE(state.preview()->title, QString("Inbox"));
        state.setPreview(std::nullopt);
        state.setPreview(std::nullopt);
        // One emission per set (2), then only the first clear emits; the second clear finds
        // nothing to remove (3).
        QCOMPARE(spy.count(), 3);
        QVERIFY(!state.preview());
    }

    // The card's layout -----------------------------------------------------------------------

    void cardLayout_data()
    {
        // Rows with an image expect a 34 icon, a 594 text limit and 10 padding; rows without one
        // expect 52, 280 and 14. An invalid QSizeF means no image area is expected.
        QTest::addColumn<std::optional<QImage>>("image");
        QTest::addColumn<double>("iconSize");
        QTest::addColumn<double>("textMaxWidth");
        QTest::addColumn<double>("padding");
        QTest::addColumn<QSizeF>("frameSize");
        QTest::addColumn<QSizeF>("imageSize");
        const std::optional<QImage> none;
        // 1360x840 pixels at two pixels per point is 680x420 points, the same area as the largest
        // row.
        QImage retina = capture(1360, 840);
        retina.setDevicePixelRatio(2);
        QTest::newRow("no image") << none << 52.0 << 280.0 << 14.0 << QSizeF() << QSizeF();
        QTest::newRow("a capture of the largest size")
            << std::optional(capture(1360, 840)) << 34.0 << 594.0 << 10.0 << QSizeF(680, 420) << QSizeF(680, 420);
        // The frame clamps each dimension on its own: min(1600, 680) = 680 by min(400, 420) = 400.
        // The image fits inside it keeping its aspect, so 680 wide and 680 * 400 / 1600 = 170
        // tall.
        QTest::newRow("wide: bars above and below")
            << std::optional(capture(1600, 400)) << 34.0 << 594.0 << 10.0 << QSizeF(680, 400) << QSizeF(680, 170);
        // The frame is min(400, 680) = 400 by min(1000, 420) = 420. The image scales to 420 tall,
        // so 400 * 420 / 1000 = 168 wide.
        QTest::newRow("tall: bars left and right")
            << std::optional(capture(400, 1000)) << 34.0 << 594.0 << 10.0 << QSizeF(400, 420) << QSizeF(168, 420);
        QTest::newRow("small: its own size")
            << std::optional(capture(340, 210)) << 34.0 << 594.0 << 10.0 << QSizeF(340, 210) << QSizeF(340, 210);
        QTest::newRow("two pixels a point: its size in points")
            << std::optional(retina) << 34.0 << 594.0 << 10.0 << QSizeF(680, 420) << QSizeF(680, 420);
        // A present but null QImage lays out exactly like no image.
        QTest::newRow("a null image counts as none")
            << std::optional(QImage()) << 52.0 << 280.0 << 14.0 << QSizeF() << QSizeF();
    }

    void cardLayout()
    {
        QFETCH(std::optional<QImage>, image);
        QFETCH(double, iconSize);
        QFETCH(double, textMaxWidth);
        QFETCH(double, padding);
        QFETCH(QSizeF, frameSize);
        QFETCH(QSizeF, imageSize);
        // A short title with a distinct subtitle, so both text lines appear and stay narrow.
        const KeymapHoldHUD::Layout l = KeymapHoldHUD::layout(preview("Inbox — 3 unread", "Mail", image));
        QCOMPARE(l.iconSize, iconSize);
        QCOMPARE(l.iconRect.size(), QSizeF(iconSize, iconSize));
        QCOMPARE(l.textMaxWidth, textMaxWidth);
        QCOMPARE(l.verticalPadding, padding);
        QCOMPARE(l.imageFrame.has_value(), frameSize.isValid());
        QCOMPARE(l.imageRect.has_value(), frameSize.isValid());
        // Stays 0 without an image, so the card width must then equal the row width.
        double frameWidth = 0;
        if (l.imageFrame) {
            frameWidth = frameSize.width();
            QCOMPARE(l.imageFrame->size(), frameSize);
            QCOMPARE(l.imageRect->size(), imageSize);
            // The image in the middle of its area, the area at the top of the card.
            QCOMPARE(l.imageRect->center(), l.imageFrame->center());
            QCOMPARE(l.imageFrame->top(), l.cardRect.top());
            QCOMPARE(l.imageFrame->center().x(), l.cardRect.center().x());
            QCOMPARE(l.rowRect.top(), l.imageFrame->bottom());
        } else {
            // Without an image the row starts at the card's top edge.
            QCOMPARE(l.rowRect.top(), l.cardRect.top());
        }
        // The row: 16 to the icon, 12 to the text, 16 after it; the padding above and below the
        // taller of icon and text, both centred on one line.
        QCOMPARE(l.iconRect.left() - l.rowRect.left(), 16.0);
        QCOMPARE(l.textRect.left() - l.iconRect.right(), 12.0);
        QCOMPARE(l.rowRect.right() - l.textRect.right(), 16.0);
        QCOMPARE(l.rowRect.height(), std::max(iconSize, l.textRect.height()) + 2 * padding);
        QCOMPARE(l.iconRect.center().y(), l.rowRect.center().y());
        QCOMPARE(l.textRect.center().y(), l.rowRect.center().y());
        // A short title: the column hugs it; the card is as wide as its widest part.
        QVERIFY(l.textRect.width() > 0 && l.textRect.width() < 200);
        // A tolerance of 1 point allows for rounding in the card width.
        QVERIFY(qAbs(l.cardRect.width() - std::max(frameWidth, l.rowRect.width())) < 1);
        QVERIFY(l.cardRect.contains(l.rowRect));
        // The layout's full size leaves room for the shadow around the card: 18 on each side, 10
        // above and 26 below.
        QVERIFY(QRectF(QPointF(0, 0), l.size).contains(l.cardRect.adjusted(-18, -10, 18, 26))); // its shadow
    }

    void subtitleShowsOnlyWhenItAddsSomething_data()
    {
        QTest::addColumn<std::optional<QString>>("subtitle");
        QTest::addColumn<bool>("shown");
        // A subtitle shows only when it is non-empty and differs from the title. The comparison is
        // case-sensitive, so "inbox" under "Inbox" still shows.
        QTest::newRow("the application's name") << std::optional<QString>("Mail") << true;
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>("") << false;
        QTest::newRow("the title again") << std::optional<QString>("Inbox") << false;
        QTest::newRow("the title in other letters") << std::optional<QString>("inbox") << true;
    }

    void subtitleShowsOnlyWhenItAddsSomething()
    {
        QFETCH(std::optional<QString>, subtitle);
        QFETCH(bool, shown);
        const KeymapHoldHUD::Layout l = KeymapHoldHUD::layout(preview("Inbox", subtitle));
        QCOMPARE(l.subtitleLine.has_value(), shown);
        QCOMPARE(l.subtitleRect.has_value(), shown);
        const double titleHeight = QFontMetricsF(KeymapHoldHUD::titleFont()).lineSpacing();
        if (shown) {
            QCOMPARE(*l.subtitleLine, *subtitle);
            // The subtitle starts 3 points below the title.
            QCOMPARE(l.subtitleRect->top(), l.titleRect.bottom() + 3);
            // The text height is rounded up: the title's line spacing plus 3 plus the subtitle's
            // line spacing.
            QCOMPARE(l.textRect.height(),
                     std::ceil(titleHeight + 3 + QFontMetricsF(KeymapHoldHUD::subtitleFont()).lineSpacing()));
        } else {
            QCOMPARE(l.textRect.height(), std::ceil(titleHeight));
        }
    }

    void longTextsStopAtTheirLines()
    {
        // Both texts are far wider than the limit, so the title must wrap and be cut, and the
        // subtitle must be cut.
        const QString longTitle = QString("Quarterly report draft with comments from everyone ").repeated(6);
        const QString longSubtitle = QString("Some Application With A Long Name ").repeated(10);
        for (const bool withImage : {false, true}) {
            const auto image = withImage ? std::optional(capture(1360, 840)) : std::nullopt;
            const KeymapHoldHUD::Layout l = KeymapHoldHUD::layout(preview(longTitle, longSubtitle, image));
            // The title stops at two lines, and its second line ends with an ellipsis (U+2026).
            QCOMPARE(l.titleLines.size(), 2);
            QVERIFY(l.titleLines[1].endsWith(QChar(0x2026)));
            QVERIFY(l.subtitleLine->endsWith(QChar(0x2026)));
            // Overlong text fills the column to its limit, with or without an image.
            QCOMPARE(l.textRect.width(), l.textMaxWidth);
            const QFontMetricsF title(KeymapHoldHUD::titleFont());
            for (const QString& line : l.titleLines)
                QVERIFY(title.horizontalAdvance(line) <= l.textMaxWidth + 0.5);
            QVERIFY(QFontMetricsF(KeymapHoldHUD::subtitleFont()).horizontalAdvance(*l.subtitleLine)
                    <= l.textMaxWidth + 0.5);
            QCOMPARE(l.titleRect.height(), 2 * title.lineSpacing());
        }
        // Line breaks in a window title do not make more lines.
        QCOMPARE(KeymapHoldHUD::layout(preview("One\nTwo\nThree\nFour")).titleLines, QStringList{"One Two Three Four"});
    }

    void cardDrawsItsPartsInPlace()
    {
        test::SimFixture f;
        AppIconCache icons(*f.platform().workspace, f.scheduler, WorkQueue::Mode::Manual);
        const QImage image = capture(1360, 840, QColor(200, 60, 40));
        KeymapHoldHUD card(preview("Inbox", "Mail", image), icons);
        const KeymapHoldHUD::Layout& l = card.currentLayout();
        // The widget's size is the layout size; the icon is a child placed at the layout's icon
        // rectangle.
        QCOMPARE(card.size(), l.size.toSize());
        QCOMPARE(card.icon().geometry().topLeft(), l.iconRect.topLeft().toPoint());
        QCOMPARE(card.icon().size(), QSize(34, 34));
        // The card ignores the mouse, which cardNeverTakesClicks relies on.
        QVERIFY(card.testAttribute(Qt::WA_TransparentForMouseEvents));

        // Drawn at one and two device pixels per point. at() scales a layout point into device
        // pixels, so the same checks hold at both ratios.
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage drawn = test::rendered(card, ratio);
            auto at = [&](QPointF point) { return drawn.pixelColor((point * ratio).toPoint()); };
            QCOMPARE(at(l.imageRect->center()), QColor(200, 60, 40));
            // The right end of the row, 4 points in from the edge, shows the card's background
            // colour.
            QVERIFY(near(at(QPointF(l.rowRect.right() - 4, l.rowRect.center().y())), KeymapHoldHUD::backgroundColor()));
            // Rounded corners cut the image: the card's own corner point shows only the faint
            // shadow, a point inside the rounding shows the image.
            const QColor image(200, 60, 40);
            for (const QPointF corner : {l.cardRect.topLeft(), l.cardRect.topRight() - QPointF(1, 0)}) {
                // Step toward the card's middle: +1 at the left corner, -1 at the right one, whose
                // point is taken one unit inside the right edge.
                const double inward = corner.x() < l.cardRect.center().x() ? 1 : -1;
                QVERIFY(at(corner + QPointF(inward, 1)).alpha() < 128);
                QCOMPARE(at(corner + QPointF(8 * inward, 8)), image);
            }
            // The outline's inner half lies over the image's top edge.
            if (ratio == 2) {
                // At ratio 2 this samples the device pixel on the card's top line above the image
                // centre. The outline must lighten it, yet its red channel stays below full, so
                // the image still shows through.
                const QColor edge = drawn.pixelColor(int(l.imageRect->center().x() * 2), int(l.cardRect.top() * 2));
                QVERIFY(edge.lightness() > image.lightness() && edge.red() < 255);
            }
            // 6 points below the card's bottom edge, the shadow still has some alpha.
            QVERIFY(at(l.cardRect.bottomLeft() + QPointF(l.cardRect.width() / 2, 6)).alpha() > 0); // shadow below
            // The title is drawn in light text within its rectangle.
            bool light = false;
            // Scans the title's middle line in half-point steps until one pixel is brighter than
            // lightness 150.
            for (double x = l.titleRect.left(); x < l.titleRect.right() && !light; x += 0.5)
                light = at(QPointF(x, l.titleRect.center().y())).lightness() > 150;
            QVERIFY(light);
        }

        // A refreshed preview without an image becomes the smaller card with the larger icon.
        card.setPreview(preview("Inbox", "Mail"));
        // Without an image the icon grows to 52, as in the no-image layout row.
        QCOMPARE(card.icon().size(), QSize(52, 52));
        QCOMPARE(card.size(), card.currentLayout().size.toSize());
        QVERIFY(!card.currentLayout().imageRect);
    }

    // The entrance and the layer ----------------------------------------------------------------

    void cardEntersFromTheNextTurnOver014Seconds()
    {
        PanelFixture t;
        // No preview yet, so the layer has no HUD and draws nothing.
        QVERIFY(!t.hud());
        QVERIFY(allTransparent(test::rendered(*t.layer)));

        t.state.setPreview(preview("Inbox", "Mail", capture(1360, 840)));
        QVERIFY(t.hud());
        QCOMPARE(t.panel.children().last(), t.layer); // above the header and the board
        // The card is centred in the 1400x900 panel, at (700, 450) within one point.
        QVERIFY(qAbs(t.card().center().x() - 700) <= 1 && qAbs(t.card().center().y() - 450) <= 1);
        // The entrance starts from opacity 0 and scale 0.97, and holds there until the scheduler's
        // next turn.
        QCOMPARE(t.hud()->presentationOpacity(), 0.0);
        QCOMPARE(t.hud()->presentationScale(), 0.97);
        QVERIFY(t.hud()->isAnimatingEntrance());
        QVERIFY(allTransparent(test::rendered(*t.layer))); // nothing flashes before the entrance

        // The next turn starts the entrance: opacity jumps to 0.7 and the card is drawn through a
        // rasterized copy.
        t.f.scheduler.runPending(); // the next turn: the entrance starts
        QCOMPARE(t.hud()->presentationOpacity(), 0.7);
        QVERIFY(t.hud()->isRasterized());

        t.f.scheduler.advance(0.07); // half way, ease-in: under a third of the way
        const double opacity = t.hud()->presentationOpacity();
        QVERIFY(opacity > 0.75 && opacity < 0.85);
        // Scale and opacity follow one progress value. For example, opacity 0.8 is progress (0.8 -
        // 0.7) / 0.3 = 1/3, so scale is 0.97 + 0.03 / 3 = 0.98.
        QVERIFY(qAbs((t.hud()->presentationScale() - 0.97) / 0.03 - (opacity - 0.7) / 0.3) < 1e-9);
        // It grows from the middle of its top edge: the top stays put, the bottom has not yet
        // come down.
        const QRectF card = t.card();
        const QImage midway = test::rendered(*t.layer);
        QCOMPARE(test::rendered(*t.layer), midway); // the same frame drawn again looks the same
        // The pixel 2 points below the top edge is already mostly opaque, while the one 3 points
        // above the final bottom edge is still mostly clear.
        QVERIFY(midway.pixelColor(int(card.center().x()), int(card.top()) + 2).alpha() > 150);
        QVERIFY(midway.pixelColor(int(card.center().x()), int(card.bottom()) - 3).alpha() < 100);

        // A second 0.07 completes the 0.14 seconds: full opacity and scale, no rasterized copy,
        // and nothing left scheduled.
        t.f.scheduler.advance(0.07);
        QCOMPARE(t.hud()->presentationOpacity(), 1.0);
        QCOMPARE(t.hud()->presentationScale(), 1.0);
        QVERIFY(!t.hud()->isAnimatingEntrance());
        QVERIFY(!t.hud()->isRasterized());
        const QImage shown = test::rendered(*t.layer);
        QCOMPARE(shown.pixelColor(int(card.center().x()), int(card.bottom()) - 3).alpha(), 255);
        // The card's centre shows the capture's default colour, at full strength.
        QCOMPARE(shown.pixelColor(card.center().toPoint()), QColor(40, 120, 220));
        QCOMPARE(t.f.scheduler.pendingCount(), 0);
    }

    void entranceRunsAtThePanelsFrameRate()
    {
        test::SimFixture f;
        AppIconCache icons(*f.platform().workspace, f.scheduler, WorkQueue::Mode::Manual);
        KeymapPreviewState state;
        OverlayWindow panel(QRectF(0, 0, 1200, 800));
        // The layer's frame timer follows its parent window's rate.
        panel.setFramesPerSecond(120);
        KeymapPreviewLayer layer(state, icons, f.scheduler, f.scheduler, &panel);
        layer.setGeometry(panel.rect());
        state.setPreview(preview("Inbox", "Mail"));
        f.scheduler.runPending();
        // Once the entrance starts, the next frame is due one frame later, 1/120 second.
        QVERIFY(qAbs(f.scheduler.nextDueIn() - 1.0 / 120) < 1e-9);
    }

    void refreshesDuringTheEntranceWaitForItsEnd()
    {
        PanelFixture t;
        const QImage first = capture(1360, 840, Qt::red);
        t.state.setPreview(preview("Inbox", "Mail", first));
        t.f.scheduler.runPending();
        // 0.03 seconds into the 0.14-second entrance.
        t.f.scheduler.advance(0.03);

        // The same key, window and image object under another title: nothing to show.
        t.state.setPreview(preview("Inbox (2)", "Mail", first));
        QVERIFY(!t.hud()->pendingPreview());

        const QImage second = capture(1360, 840, Qt::green);
        const QImage third = capture(1600, 400, Qt::blue);
        // During the entrance a changed image is held back as pending, not shown.
        t.state.setPreview(preview("Inbox", "Mail", second));
        t.f.scheduler.advance(0.03);
        t.state.setPreview(preview("Inbox", "Mail", third));
        // A newer refresh replaces the pending one, so the second capture is dropped without ever
        // being shown.
        QCOMPARE(t.hud()->pendingPreview()->image->cacheKey(), third.cacheKey());
        QCOMPARE(t.shown().image->cacheKey(), first.cacheKey()); // unchanged under the animation

        // 0.03 + 0.03 + 0.1 = 0.16 seconds, past the entrance's end, so the pending preview takes
        // over the card.
        t.f.scheduler.advance(0.1);
        QVERIFY(!t.hud()->isAnimatingEntrance());
        QCOMPARE(t.shown().image->cacheKey(), third.cacheKey());
        QCOMPARE(t.hud()->displayedPreview()->image->cacheKey(), third.cacheKey());
        QVERIFY(!t.hud()->pendingPreview());
        // The card took the new image's shape and stays centred.
        QCOMPARE(t.card().width(), 680.0);
        QVERIFY(qAbs(t.card().center().y() - 450) <= 1);
        const QImage shown = test::rendered(*t.layer);
        // The frame starts at the card's top, and the 170-tall image is centred in its 400 height,
        // spanning 115 to 285. So y 200 falls on the image and y 40 falls on the dark bar above
        // it.
        QCOMPARE(shown.pixelColor(t.card().topLeft().toPoint() + QPoint(340, 200)), QColor(Qt::blue));
        QVERIFY(shown.pixelColor(t.card().topLeft().toPoint() + QPoint(340, 40)).lightness() < 40); // the bar above

        // After the entrance every refresh shows at once, in the same card.
        AnimatedKeymapHoldHUD* hud = t.hud();
        const QImage fourth = capture(1360, 840, Qt::yellow);
        t.state.setPreview(preview("Inbox", "Mail", fourth));
        QCOMPARE(t.hud(), hud);
        QCOMPARE(t.shown().image->cacheKey(), fourth.cacheKey());
        QCOMPARE(t.hud()->presentationOpacity(), 1.0);
    }

    void sameContentIsTheSameKeyWindowAndImageObject_data()
    {
        // isDisplaying compares only the key code, the window ID and the image's cacheKey. Title,
        // subtitle and application are ignored, and two previews without images match.
        QTest::addColumn<KeymapHeldPreview>("displayed");
        QTest::addColumn<KeymapHeldPreview>("next");
        QTest::addColumn<bool>("displaying");
        const QImage image = capture(10, 10);
        const KeymapHeldPreview base = preview("Inbox", "Mail", image);
        KeymapHeldPreview renamed = base;
        renamed.title = "Other";
        renamed.subtitle.reset();
        renamed.app.id = "com.x.other";
        QTest::newRow("only title, subtitle and application differ") << base << renamed << true;
        // A copied QImage keeps the original's cacheKey, so it counts as the same image.
        QTest::newRow("a copy of the same image") << base << preview("Inbox", "Mail", QImage(image)) << true;
        QTest::newRow("equal pixels, another capture") << base << preview("Inbox", "Mail", capture(10, 10)) << false;
        QTest::newRow("image gone") << base << preview("Inbox", "Mail") << false;
        QTest::newRow("image arrived") << preview("Inbox", "Mail") << base << false;
        QTest::newRow("neither has an image") << preview("Inbox") << preview("Inbox", "Mail") << true;
        QTest::newRow("another key") << base << preview("Inbox", "Mail", image, 13) << false;
        QTest::newRow("another window") << base << preview("Inbox", "Mail", image, 12, 8) << false;
        QTest::newRow("window gone") << base << preview("Inbox", "Mail", image, 12, std::nullopt) << false;
    }

    void sameContentIsTheSameKeyWindowAndImageObject()
    {
        QFETCH(KeymapHeldPreview, displayed);
        QFETCH(KeymapHeldPreview, next);
        QFETCH(bool, displaying);
        QCOMPARE(AnimatedKeymapHoldHUD::isDisplaying(displayed, next), displaying);
        // With nothing displayed, no preview counts as displayed.
        QVERIFY(!AnimatedKeymapHoldHUD::isDisplaying(std::nullopt, next));
    }

    void clearingRemovesTheCardAtOnce_data()
    {
        QTest::addColumn<double>("clearAfter");
        // -1 clears before runPending, so the entrance never starts.
        QTest::newRow("before the entrance starts") << -1.0;
        QTest::newRow("during the entrance") << 0.05;
        QTest::newRow("after the entrance") << 0.5;
    }

    void clearingRemovesTheCardAtOnce()
    {
        QFETCH(double, clearAfter);
        PanelFixture t;
        t.state.setPreview(preview("Inbox", "Mail", capture(1360, 840)));
        // Otherwise the entrance starts, time passes, and another image is queued; it waits as
        // pending if the entrance is still running.
        if (clearAfter >= 0) {
            t.f.scheduler.runPending();
            t.f.scheduler.advance(clearAfter);
            t.state.setPreview(preview("Inbox", "Mail", capture(1360, 840, Qt::green))); // waiting, if entering
        }
        t.state.setPreview(std::nullopt);
        // Clearing destroys the HUD at once, with no exit animation.
        QVERIFY(!t.hud());
        QVERIFY(allTransparent(test::rendered(*t.layer)));
        // A full second lets any turn or frame scheduled earlier run and find no card. The queue
        // must then be empty.
        t.f.scheduler.advance(1); // the entrance's turn and frames, if any, find nothing
        QVERIFY(!t.hud());
        QCOMPARE(t.f.scheduler.pendingCount(), 0);

        // The next hold brings a new card with its own entrance.
        t.state.setPreview(preview("Drafts", "Mail", capture(1360, 840), 13));
        QVERIFY(t.hud());
        QCOMPARE(t.hud()->presentationOpacity(), 0.0);
        QCOMPARE(t.shown().title, QString("Drafts"));
    }

    void cardNeverTakesClicks()
    {
        PanelFixture t;
        t.state.setPreview(preview("Inbox", "Mail"));
        // 0.2 seconds is past the 0.14-second entrance, so the card has reached its final
        // geometry.
        t.f.scheduler.advance(0.2);
        const QRectF card = t.card();
        // The icon's centre is mapped from the HUD into panel coordinates so both hit tests use
        // one space.
        const QPoint iconCentre = t.hud()->mapTo(&t.panel, t.hud()->card().icon().geometry().center());
        // childAt passes over widgets that ignore the mouse, so both points reach the board
        // through the layer, the card and its icon.
        QCOMPARE(t.panel.childAt(card.center().toPoint()), t.board);
        QCOMPARE(t.panel.childAt(iconCentre), t.board);
    }
};

// Builds a main that runs the class's slots. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestKeymapHeldPreview)
#include "tst_keymapheldpreview.moc"
