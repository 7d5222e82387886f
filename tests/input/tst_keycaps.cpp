/*
 * Checks how keycaps are sized and drawn and how a shortcut row lays them out, reads its
 * accessible name, and follows a language change. The helpers in the anonymous namespace render a
 * widget onto a transparent image and look for near-black "ink" pixels. That lets the checks find
 * a cap's text while ignoring its translucent fill and outline. Size tests compare
 * HotKeyCapView::capSize and HotKeyShortcutView::rowSize/capRects against font metrics and
 * minimums. Pixel tests check those rectangles against what the view actually paints.
 */
#include "base/UserDefaults.h"
#include "common/AppLocalization.h"
#include "input/HotKeyCapView.h"
#include "input/HotKeyShortcutView.h"
#include "input/KeyEventCodes.h"
#include "support/InputTestSupport.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace quillora;
using namespace quillora::test;

namespace {

// Key code 40 with the Hyper modifier and the label "K". The row tests expect it to give exactly
// two caps, the modifier's and the letter's.
const HotKeyShortcut hyperK{40, Hyper, QStringLiteral("K")};

/// Draws a view on a transparent image, without any window background.
QImage render(QWidget& view)
{
    // Resizing to sizeHint makes the image exactly the hint's size, which
    // shortcutRowDrawsItsKeycaps compares.
    view.resize(view.sizeHint());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent, and rendering with DrawChildren but without
    // DrawWindowBackground, means any pixel with alpha 0 was never painted by the view.
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

/// A nearly opaque black pixel: the text drawn in the primary colour, not the keycap's fill.
bool isInk(QRgb pixel)
{
    // The fill is drawn at opacity 0.16, about alpha 41, so it stays under the 150 threshold. Only
    // the text drawn in black passes both tests.
    return qAlpha(pixel) > 150 && qRed(pixel) < 90;
}

/// How many pixels of a rectangle are ink.
int inkIn(const QImage& image, const QRect& rect)
{
    int ink = 0;
    // QRect::right() and bottom() are inclusive (left + width - 1), hence the <= bounds.
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            ink += isInk(image.pixel(x, y)) ? 1 : 0;
    return ink;
}

/// The smallest rectangle around the ink of `image`, looked for `margin` pixels in
/// from its edges so that the keycap's outline does not count.
QRect inkBounds(const QImage& image, int margin)
{
    // Starts as a null rectangle; the first ink pixel's union gives that 1x1 rectangle. With no
    // ink at all the result stays empty.
    QRect bounds;
    for (int x = margin; x < image.width() - margin; ++x)
        for (int y = margin; y < image.height() - margin; ++y)
            if (isInk(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

/// A keycap view of `component` in `style`, drawn in black.
QImage renderCap(const QString& component, const HotKeyCapView::Style& style)
{
    HotKeyCapView cap(component, style);
    QPalette palette = cap.palette();
    // Black WindowText makes the text pass isInk whatever the system theme would have chosen.
    palette.setColor(QPalette::WindowText, Qt::black);
    cap.setPalette(palette);
    return render(cap);
}

} // namespace

class TestKeycaps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capSizes_data()
    {
        QTest::addColumn<QString>("component");
        QTest::newRow("one letter keeps the minimum") << "K";
        QTest::newRow("a long label grows") << "Page Down";
        QTest::newRow("empty label") << "";
    }

    // Expected cap size: width is max(text advance + 12, 24) and height is max(font height, 22).
    // An empty label has advance 0, so its width is 24.
    void capSizes()
    {
        QFETCH(QString, component);
        const auto style = HotKeyShortcutView::capStyle();
        QVERIFY(style.font.bold());
        const QFontMetricsF metrics(style.font);
        // Equal advances for 'i' and 'W' assert that the caption font is monospaced.
        QCOMPARE(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
        const QSizeF size = HotKeyCapView::capSize(component, style);
        QCOMPARE(size.width(), std::max(metrics.horizontalAdvance(component) + 12, 24.0));
        QCOMPARE(size.height(), std::max(metrics.height(), 22.0));
    }

    // The fonts at hand draw the modifier symbols a fraction of a letter's size, the command
    // sign as a blot: a symbol must be about as large as a capital, where the capitals are.
    void symbolsAreAsLargeAsLetters_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("hollow"); // the middle of the drawing is open
        QTest::newRow("control") << "⌃" << false;
        QTest::newRow("option") << "⌥" << false;
        QTest::newRow("shift") << "⇧" << true;
        QTest::newRow("command") << "⌘" << true;
        QTest::newRow("hyper") << "✦" << false;
        QTest::newRow("left arrow") << "←" << false;
        QTest::newRow("right arrow") << "→" << false;
        QTest::newRow("up arrow") << "↑" << false;
        QTest::newRow("down arrow") << "↓" << false;
    }

    // A symbol's cap must have the same computed size as K's. Rendered at the caption size and
    // again at 24 pt, its ink box must also have its larger side between 0.8 and 1.4 of K's ink
    // height. For example, a K 10 px tall allows 8 to 14 px.
    void symbolsAreAsLargeAsLetters()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, hollow);
        const HotKeyCapView::Style caption = HotKeyShortcutView::capStyle();
        QCOMPARE(HotKeyCapView::capSize(symbol, caption), HotKeyCapView::capSize(QStringLiteral("K"), caption));
        HotKeyCapView::Style large = caption;
        large.font.setPointSizeF(24);
        for (const HotKeyCapView::Style& style : {caption, large}) {
            // A margin of 2 px keeps the cap's outline out of the ink bounds.
            const QRect letter = inkBounds(renderCap(QStringLiteral("K"), style), 2);
            const QImage drawn = renderCap(symbol, style);
            const QRect ink = inkBounds(drawn, 2);
            QVERIFY2(!ink.isEmpty(), "a keycap without its symbol");
            const double extent = std::max(ink.width(), ink.height());
            QVERIFY2(extent >= 0.8 * letter.height() && extent <= 1.4 * letter.height(),
                     qPrintable(QStringLiteral("symbol %1 px, letter %2 px").arg(extent).arg(letter.height())));
            // The vertical tolerance is 20% of the letter height, rounded up: a 10 px K gives 2 px
            // above and below.
            const int slack = int(std::ceil(0.2 * letter.height()));
            QVERIFY2(ink.top() >= letter.top() - slack && ink.bottom() <= letter.bottom() + slack,
                     "the symbol is not where the letters are");
            if (hollow)
                QVERIFY2(!isInk(drawn.pixel(ink.center())), "the symbol is a blot");
        }
    }

    // The caps run edge to edge across the row: the first starts at 0, the second starts one
    // spacing after the first, and the last ends at the row width. Each cap meets the 24 by 22
    // minimum.
    void rowGeometry()
    {
        const auto style = HotKeyShortcutView::capStyle();
        const QSizeF row = HotKeyShortcutView::rowSize(hyperK, style);
        const QList<QRectF> caps = HotKeyShortcutView::capRects(hyperK, style, row.height());
        QCOMPARE(caps.size(), 2);
        QCOMPARE(caps[0].left(), 0.0);
        QCOMPARE(caps[1].left(), caps[0].right() + HotKeyShortcutView::spacing);
        QCOMPARE(caps[1].right(), row.width());
        for (const QRectF& cap : caps) {
            QVERIFY(cap.width() >= 24);
            QVERIFY(cap.height() >= 22);
        }

        // In a taller row the caps are centred vertically.
        const QList<QRectF> tall = HotKeyShortcutView::capRects(hyperK, style, row.height() + 10);
        // The extra 10 px are split evenly above and below, so the top is 10 / 2 = 5.
        QCOMPARE(tall[0].top(), 5.0);

        // A shortcut of modifiers only, marked by modifierOnlyKeyCode with no label, still yields
        // one cap per modifier. An empty shortcut yields a zero-size row.
        const HotKeyShortcut controlCommand{HotKeyShortcut::modifierOnlyKeyCode, Control | Command, {}};
        QCOMPARE(HotKeyShortcutView::capRects(controlCommand, style, 22).size(), 2);
        QCOMPARE(HotKeyShortcutView::rowSize(HotKeyShortcut{}, style), QSizeF(0, 0));
    }

    void shortcutRowDrawsItsKeycaps()
    {
        HotKeyShortcutView view(hyperK);
        QPalette palette = view.palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        view.setPalette(palette);
        const QImage image = render(view);
        const QSize expected = view.sizeHint();
        QCOMPARE(image.size(), expected);

        const auto caps = HotKeyShortcutView::capRects(hyperK, HotKeyShortcutView::capStyle(), image.height());
        const int middle = image.height() / 2;
        // The gap between the two caps stays empty.
        QCOMPARE(qAlpha(image.pixel(int(caps[0].right() + 2), middle)), 0);
        // Inside a cap, away from its text: the fill at opacity 0.16.
        QVERIFY(std::abs(qAlpha(image.pixel(int(caps[1].left()) + 2, middle)) - 41) <= 3);
        // Rounded corners are cut.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // Each cap carries its text ("✦" and "K") in the primary colour.
        for (const QRectF& cap : caps) {
            // Insetting by 4 px keeps the outline out of the count, so only text ink is measured.
            const QRect inner = cap.adjusted(4, 4, -4, -4).toRect();
            QVERIFY2(inkIn(image, inner) > 4, "a keycap without its text");
        }
    }

    void singleKeycapView()
    {
        HotKeyCapView::Style style = HotKeyShortcutView::capStyle();
        style.minWidth = 40;
        style.minHeight = 36;
        style.cornerRadius = 8;
        HotKeyCapView cap(QStringLiteral("⌘"), style);
        QPalette palette = cap.palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        cap.setPalette(palette);
        // The size hint must equal the raised minimums, so "⌘" alone must need less than 40 by 36.
        QCOMPARE(cap.sizeHint(), QSize(40, 36));
        const QImage image = render(cap);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The rectangle lies 8 px in from each side, the corner radius: 40 - 16 = 24 wide and 36 -
        // 16 = 20 tall.
        QVERIFY(inkIn(image, QRect(8, 8, 24, 20)) > 4);
    }

    void rowIsOneAccessibleElement()
    {
        // The row is exposed as a single element with no children. Its name joins the spoken names
        // of the caps with a space.
        HotKeyShortcutView view(hyperK);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Hyper K"));
        QCOMPARE(element->childCount(), 0);

        // The same interface is queried again after setShortcut, so the name must be read from the
        // current shortcut rather than fixed at creation.
        view.setShortcut(HotKeyShortcut{96, Shift, QStringLiteral("F5")});
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Shift F5"));
    }

    void spokenLabelFollowsALanguageChange()
    {
        // Builds a temporary resource bundle whose German table holds one entry, Control to Strg.
        // English is preferred first, so the name starts as "Control K". After setLanguage the
        // same view's name reads "Strg K" without being recreated.
        QTemporaryDir bundle;
        QVERIFY(QDir(bundle.path()).mkpath(QStringLiteral("de.lproj")));
        QFile table(bundle.filePath(QStringLiteral("de.lproj/Localizable.strings")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("\"Control\" = \"Strg\";\n");
        table.close();
        UserDefaults defaults;
        AppLocalization::Options options;
        options.resourceBundle = bundle.path();
        options.preferredLanguages = QStringList{QStringLiteral("en")};
        AppLocalization localization(defaults, options);
        // Installs this localization as the shared one, which the view is expected to consult for
        // its spoken labels.
        AppLocalization::setShared(&localization);

        HotKeyShortcutView view(HotKeyShortcut{40, Control, QStringLiteral("K")});
        QCOMPARE(view.accessibleName(), QStringLiteral("Control K"));
        localization.setLanguage(AppLanguage::German);
        QCOMPARE(view.accessibleName(), QStringLiteral("Strg K"));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestKeycaps)
#include "tst_keycaps.moc"
