/*
 * Tests how a key face is filled, both with its default legends and with an assigned application.
 * For the default content, helpers build a key from a simulated layout, scale its frame into a
 * face, take the content area from `contentArea` and call `layout`. The resulting items are turned
 * into short strings such as "text:esc@LB", so table rows can compare a whole layout at once, and
 * painted images are scanned pixel by pixel to check colours. The assigned-content tests check
 * metrics, plates, dot geometry and title truncation, and they drive icon loads through the
 * fixture while counting file reads and change callbacks.
 */
#include "catalog/AppIconCache.h"
#include "common/KeyboardLayout.h"
#include "keymap/KeyboardKeyAssignedContent.h"
#include "keymap/KeyboardKeyDefaultContent.h"
#include "platform/sim/SimInputSources.h"

#include "support/KeymapIconFixture.h"

#include <QPainter>
#include <QTest>

using namespace quillora;

namespace {

using Item = KeyboardKeyDefaultContent::Item;
using Kind = KeyboardKeySpec::Kind;

// `faceOf` uses this as its default scale. `capsLockLightSitsAboveTheLegend` compares a scale
// against it exactly, so it can tell the normal pass from the tiny one.
constexpr double Scale = 0.3; // of the board: a standard key 65.7 points square

// Absolute tolerance of 0.01, so the expected values in the tables are accurate enough at two or
// three decimals, e.g. 12.151 against a computed 0.29 × 41.9.
bool same(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

// "L", "R" or "C" and "T", "B" or "C" for where `rect` sits in `area`; "-" where it touches no
// edge and is not centred.
QString placement(const QRectF& rect, const QRectF& area)
{
    // The tests are chained, so a rect that spans the whole width reports "L" and never "R" or
    // "C"; one filling the whole area reads "LT".
    QString out;
    out += same(rect.left(), area.left())            ? u'L'
        : same(rect.right(), area.right())           ? u'R'
        : same(rect.center().x(), area.center().x()) ? u'C'
                                                     : u'-';
    out += same(rect.top(), area.top())              ? u'T'
        : same(rect.bottom(), area.bottom())         ? u'B'
        : same(rect.center().y(), area.center().y()) ? u'C'
                                                     : u'-';
    return out;
}

// Text and symbol items carry their text in the description, while the ring and the light carry
// only a position. A type not in the switch yields an empty string.
QString describe(const Item& item, const QRectF& area)
{
    switch (item.type) {
    case Item::Type::text:
        return QStringLiteral("text:") + item.text + u'@' + placement(item.rect, area);
    case Item::Type::symbol:
        return QStringLiteral("symbol:") + item.text + u'@' + placement(item.rect, area);
    case Item::Type::touchIDRing:
        return QStringLiteral("ring@") + placement(item.rect, area);
    case Item::Type::capsLockLight:
        return QStringLiteral("light@") + placement(item.rect, area);
    }
    return {};
}

// Each call builds a fresh layout over simulated input sources and returns the first key with the
// id. A missing id aborts the whole run through `qFatal`, so a typo in a test row fails loudly
// instead of returning a default key.
KeyboardKeySpec keyOf(KeyboardPhysicalLayout physical, KeyboardLegendStyle style, const QString& id)
{
    sim::SimInputSources sources;
    const KeyboardLayout layout(physical, style, sources);
    for (const KeyboardKeySpec& spec : layout.keys)
        if (spec.id == id)
            return spec;
    qFatal("no key %s", qPrintable(id));
}

KeyboardKeySpec printableKey(std::optional<KeyboardLegend> legend)
{
    return {QStringLiteral("number-1"), 18, QRectF(308, 250, 219, 219), Kind::plain(Kind::Case::printable),
            std::move(legend)};
}

// The face is only the frame's size times the scale; its position on the board is dropped.
QSizeF faceOf(const KeyboardKeySpec& spec, double scale = Scale)
{
    return spec.frame.size() * scale;
}

// The area is derived from a face placed at the origin, and each placement code is relative to
// that area, not to the full face.
QStringList describedLayout(const KeyboardKeySpec& spec, bool capsLockOn)
{
    const QSizeF face = faceOf(spec);
    const QRectF area = KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face));
    QStringList out;
    for (const Item& item : KeyboardKeyDefaultContent::layout(spec, face, area, capsLockOn))
        out << describe(item, area);
    return out;
}

// The black fill means any coloured pixel afterwards was put there by `paint`. `toSize` rounds the
// face, so 65.7 becomes a 66-pixel image.
QImage paintedDefault(const KeyboardKeySpec& spec, const QSizeF& face, bool capsLockOn, QColor foreground)
{
    QImage image(face.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    KeyboardKeyDefaultContent::paint(
        p,
        KeyboardKeyDefaultContent::layout(spec, face, KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face)),
                                          capsLockOn),
        foreground);
    return image;
}

// Stops at the first pixel that passes the test; an empty image yields false.
bool anyPixel(const QImage& image, const std::function<bool(QColor)>& test)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

using IconFixture = test::KeymapIconFixture;

// Long enough to overflow every line count the metrics allow, so `layout` has to cut it and add an
// ellipsis.
const QString LongTitle = QStringLiteral(
    "Quarterly report for the board with every appendix, the draft budget and the minutes of the last meeting");

} // namespace

// Each private slot is run as a test, and each one with a `_data` twin runs once for every row
// that twin adds.
class TestKeyContent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // All sizes scale linearly with the side: at 109.5 the large size is 24.09 (0.22 of the side),
    // and at 54.75 it halves to 12.045. At 4.38 every size sits at its floor, 8 for large and 7
    // for the rest.
    void fontSizesFollowTheFaceWithFloors_data()
    {
        QTest::addColumn<QSizeF>("face");
        QTest::addColumn<double>("large");
        QTest::addColumn<double>("small");
        QTest::addColumn<double>("printable");
        QTest::addColumn<double>("functionSymbol");
        // A standard key is 219 board units square.
        QTest::newRow("scale 0.5") << QSizeF(109.5, 109.5) << 24.09 << 20.2575 << 27.375 << 19.71;
        QTest::newRow("scale 0.25") << QSizeF(54.75, 54.75) << 12.045 << 10.12875 << 13.6875 << 9.855;
        // A wide key takes its sizes from its height.
        QTest::newRow("wide") << QSizeF(259, 54.75) << 12.045 << 10.12875 << 15.8775 << 9.855;
        QTest::newRow("tiny board") << QSizeF(4.38, 4.38) << 8.0 << 7.0 << 7.0 << 7.0;
    }
    void fontSizesFollowTheFaceWithFloors()
    {
        QFETCH(QSizeF, face);
        QFETCH(double, large);
        QFETCH(double, small);
        QFETCH(double, printable);
        QFETCH(double, functionSymbol);
        const auto sizes = KeyboardKeyDefaultContent::fontSizes(face);
        QVERIFY(same(sizes.large, large));
        QVERIFY(same(sizes.small, small));
        QVERIFY(same(sizes.printable, printable));
        QVERIFY(same(sizes.functionSymbol, functionSymbol));
    }

    // Unlike the font sizes, the ring has no floor: at side 4.38 it is 0.67 × 4.38 ≈ 2.93 wide,
    // well under any floor the texts keep.
    void touchIDRingShrinksWithoutFloor()
    {
        const KeyboardKeySpec touchID =
            keyOf(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, QStringLiteral("touch-id"));
        for (const double side : {65.7, 4.38}) {
            const QSizeF face(side, side);
            const auto items = KeyboardKeyDefaultContent::layout(
                touchID, face, KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face)), false);
            QCOMPARE(items.size(), 1);
            QVERIFY(same(items[0].rect.width(), 0.67 * side));
        }
    }

    // Each expected list is in the order `layout` returns its items, with every entry written by
    // `describe`, so both count and order matter.
    void placementByKey_data()
    {
        QTest::addColumn<KeyboardKeySpec>("spec");
        QTest::addColumn<bool>("capsLockOn");
        QTest::addColumn<QStringList>("expected");
        const auto ansi = [](KeyboardLegendStyle style, const QString& id) {
            return keyOf(KeyboardPhysicalLayout::ansi, style, id);
        };
        const auto modern = KeyboardLegendStyle::modern;
        const auto classic = KeyboardLegendStyle::classic;
        QTest::newRow("escape, modern") << ansi(modern, QStringLiteral("escape")) << false
                                        << QStringList{QStringLiteral("text:esc@LB")};
        QTest::newRow("escape, classic") << ansi(classic, QStringLiteral("escape")) << false
                                         << QStringList{QStringLiteral("text:esc@LB")};
        // A function key stacks its symbol over its label in a column centred across the key;
        // vertically neither item touches an edge nor is centred, hence "-".
        QTest::newRow("function key") << ansi(modern, QStringLiteral("f1")) << false
                                      << QStringList{QStringLiteral("symbol:sun.min@C-"), QStringLiteral("text:F1@C-")};
        // Clearing the symbol name leaves the label alone, now centred both ways.
        KeyboardKeySpec noSymbol = ansi(modern, QStringLiteral("f5"));
        noSymbol.kind = Kind::function(QString(), QStringLiteral("F5"));
        QTest::newRow("function key without symbol") << noSymbol << false << QStringList{QStringLiteral("text:F5@CC")};
        // A symbol name that matches no drawing falls back to the same label-only layout as an
        // empty name.
        KeyboardKeySpec unknownSymbol = noSymbol;
        unknownSymbol.kind = Kind::function(QStringLiteral("no.such.drawing"), QStringLiteral("F5"));
        QTest::newRow("function key with an unknown symbol")
            << unknownSymbol << false << QStringList{QStringLiteral("text:F5@CC")};
        QTest::newRow("touch id") << ansi(modern, QStringLiteral("touch-id")) << false
                                  << QStringList{QStringLiteral("ring@CC")};
        // The second legend goes top-left and the first bottom-left.
        QTest::newRow("two legends") << printableKey(KeyboardLegend{QStringLiteral("1"), QStringLiteral("!")}) << false
                                     << QStringList{QStringLiteral("text:!@LT"), QStringLiteral("text:1@LB")};
        QTest::newRow("one legend") << printableKey(KeyboardLegend{QStringLiteral("Q"), std::nullopt}) << false
                                    << QStringList{QStringLiteral("text:Q@LT")};
        // A missing legend and a legend with no text both produce no items.
        QTest::newRow("no legend") << printableKey(std::nullopt) << false << QStringList{};
        QTest::newRow("empty legend") << printableKey(KeyboardLegend{}) << false << QStringList{};
        QTest::newRow("tab") << ansi(modern, QStringLiteral("tab")) << false
                             << QStringList{QStringLiteral("text:\u21E5@LB")};
        QTest::newRow("caps lock off") << ansi(classic, QStringLiteral("caps-lock")) << false
                                       << QStringList{QStringLiteral("text:caps lock@LB")};
        // With caps lock on, the caps lock key gets its light top-left, listed before the legend.
        QTest::newRow("caps lock on") << ansi(classic, QStringLiteral("caps-lock")) << true
                                      << QStringList{QStringLiteral("light@LT"), QStringLiteral("text:caps lock@LB")};
        // Caps lock being on adds the light only to the caps lock key itself, not to others such
        // as tab.
        QTest::newRow("tab with caps lock on")
            << ansi(classic, QStringLiteral("tab")) << true << QStringList{QStringLiteral("text:tab@LB")};
        QTest::newRow("left shift") << ansi(classic, QStringLiteral("left-shift")) << true
                                    << QStringList{QStringLiteral("text:shift@LB")};
        // The right shift's word goes bottom-right, mirroring the left shift.
        QTest::newRow("right shift") << ansi(classic, QStringLiteral("right-shift")) << false
                                     << QStringList{QStringLiteral("text:shift@RB")};
        QTest::newRow("delete") << ansi(modern, QStringLiteral("delete")) << false
                                << QStringList{QStringLiteral("text:\u232B@RB")};
        QTest::newRow("return") << ansi(classic, QStringLiteral("return-horizontal")) << false
                                << QStringList{QStringLiteral("text:return@RB")};
        QTest::newRow("iso return") << keyOf(KeyboardPhysicalLayout::iso, modern, QStringLiteral("return-iso")) << false
                                    << QStringList{QStringLiteral("text:\u21A9@RB")};
        // Left-hand modifiers put their word bottom-centre and their symbol top-right.
        QTest::newRow("fn") << ansi(modern, QStringLiteral("fn")) << false
                            << QStringList{QStringLiteral("text:fn@CB"), QStringLiteral("symbol:globe@RT")};
        QTest::newRow("control") << ansi(modern, QStringLiteral("control")) << false
                                 << QStringList{QStringLiteral("text:control@CB"), QStringLiteral("text:\u2303@RT")};
        QTest::newRow("option") << ansi(modern, QStringLiteral("option")) << false
                                << QStringList{QStringLiteral("text:option@CB"), QStringLiteral("text:\u2325@RT")};
        QTest::newRow("command") << ansi(modern, QStringLiteral("command")) << false
                                 << QStringList{QStringLiteral("text:command@CB"), QStringLiteral("text:\u2318@RT")};
        // Right-hand modifiers mirror that, with the symbol top-left.
        QTest::newRow("right command") << ansi(modern, QStringLiteral("right-command")) << false
                                       << QStringList{QStringLiteral("text:command@CB"),
                                                      QStringLiteral("text:\u2318@LT")};
        QTest::newRow("right option") << ansi(modern, QStringLiteral("right-option")) << false
                                      << QStringList{QStringLiteral("text:option@CB"),
                                                     QStringLiteral("text:\u2325@LT")};
        QTest::newRow("eisu") << keyOf(KeyboardPhysicalLayout::jis, modern, QStringLiteral("eisu")) << false
                              << QStringList{QStringLiteral("text:\u82F1\u6570@LB")};
        QTest::newRow("kana") << keyOf(KeyboardPhysicalLayout::jis, modern, QStringLiteral("kana")) << false
                              << QStringList{QStringLiteral("text:\u304B\u306A@LB")};
        // A right-hand modifier whose word is not one of the centred ones goes to the right.
        KeyboardKeySpec rightWord = ansi(modern, QStringLiteral("right-option"));
        // Replacing the kind with an unlisted word and no symbol sends the word bottom-right.
        rightWord.kind = Kind::modifier(QStringLiteral("alt"), std::nullopt);
        QTest::newRow("other right-hand modifier") << rightWord << false << QStringList{QStringLiteral("text:alt@RB")};
        QTest::newRow("up arrow") << ansi(modern, QStringLiteral("up-arrow")) << false
                                  << QStringList{QStringLiteral("text:\u25B2@CC")};
        QTest::newRow("left arrow") << ansi(modern, QStringLiteral("left-arrow")) << false
                                    << QStringList{QStringLiteral("text:\u25C0\uFE0E@CC")};
        // The space bar produces no items even when caps lock is on.
        QTest::newRow("space") << ansi(modern, QStringLiteral("space")) << true << QStringList{};
    }
    // The test compares the whole described list, so an extra, missing or reordered item fails the
    // row.
    void placementByKey()
    {
        QFETCH(KeyboardKeySpec, spec);
        QFETCH(bool, capsLockOn);
        QFETCH(QStringList, expected);
        QCOMPARE(describedLayout(spec, capsLockOn), expected);
    }

    // The expected values come from a 65.7-square face, so the checks below hold only while the f1
    // and command keys' scaled faces give the same sizes.
    void sizesByKind()
    {
        const auto sizes = KeyboardKeyDefaultContent::fontSizes(QSizeF(65.7, 65.7));
        const auto sizesOf = [](const KeyboardKeySpec& spec) {
            QList<double> out;
            const QSizeF face = faceOf(spec);
            for (const Item& item : KeyboardKeyDefaultContent::layout(
                     spec, face, KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face)), false))
                out << item.size;
            return out;
        };
        // Both characters of a printable key share one size.
        QCOMPARE(sizesOf(printableKey(KeyboardLegend{QStringLiteral("1"), QStringLiteral("!")})),
                 (QList<double>{sizes.printable, sizes.printable}));
        const auto modern = KeyboardLegendStyle::modern;
        // The function symbol is listed first and uses its own size; its label uses the small
        // size.
        const auto f1 = sizesOf(keyOf(KeyboardPhysicalLayout::ansi, modern, QStringLiteral("f1")));
        QCOMPARE(f1, (QList<double>{sizes.functionSymbol, sizes.small}));
        // Command's word is small and its symbol large.
        QCOMPARE(sizesOf(keyOf(KeyboardPhysicalLayout::ansi, modern, QStringLiteral("command"))),
                 (QList<double>{sizes.small, sizes.large}));
        // The up arrow's expected size is taken from its own face rather than from the 65.7
        // square.
        QCOMPARE(sizesOf(keyOf(KeyboardPhysicalLayout::ansi, modern, QStringLiteral("up-arrow")))[0],
                 KeyboardKeyDefaultContent::fontSizes(
                     faceOf(keyOf(KeyboardPhysicalLayout::ansi, modern, QStringLiteral("up-arrow"))))
                     .large);
        // The globe alone is drawn at the regular weight.
        const KeyboardKeySpec fn = keyOf(KeyboardPhysicalLayout::ansi, modern, QStringLiteral("fn"));
        const QSizeF face = faceOf(fn);
        const auto fnItems = KeyboardKeyDefaultContent::layout(
            fn, face, KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face)), false);
        // Index 1 is the globe: the fn key lists its word first, as the "fn" placement row shows.
        QCOMPARE(fnItems[1].weight, SymbolImages::Weight::Regular);
        QCOMPARE(fnItems[1].size, sizes.large);
    }

    // Checks the geometry of the function column: a fixed gap between symbol and label, equal
    // margins above and below, and a symbol box as tall as its font size.
    void functionColumnIsCentredWithSpacing()
    {
        const KeyboardKeySpec f1 =
            keyOf(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, QStringLiteral("f1"));
        const QSizeF face = faceOf(f1);
        const QRectF area = KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face));
        const auto items = KeyboardKeyDefaultContent::layout(f1, face, area, false);
        QCOMPARE(items.size(), 2);
        // The gap has a floor of 2. For example, a face 30 high would give 0.06 × 30 = 1.8, so the
        // floor applies.
        const double spacing = std::max(0.06 * face.height(), 2.0);
        QVERIFY(same(items[1].rect.top() - items[0].rect.bottom(), spacing));
        QVERIFY(same(items[0].rect.top() - area.top(), area.bottom() - items[1].rect.bottom()));
        QVERIFY(same(items[0].rect.height(), KeyboardKeyDefaultContent::fontSizes(face).functionSymbol));
    }

    // At scale 0.02 the face is tiny, so the light's side sits at its floor of 3 and its size at
    // its floor of 2. Whether the light sits above the legend is checked only at the normal scale.
    void capsLockLightSitsAboveTheLegend()
    {
        const KeyboardKeySpec caps =
            keyOf(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, QStringLiteral("caps-lock"));
        for (const double scale : {Scale, 0.02}) {
            const QSizeF face = faceOf(caps, scale);
            const auto items = KeyboardKeyDefaultContent::layout(
                caps, face, KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face)), true);
            QCOMPARE(items.size(), 2);
            QCOMPARE(items[0].type, Item::Type::capsLockLight);
            const double side = std::max(0.075 * face.height(), 3.0);
            QVERIFY(same(items[0].rect.width(), side));
            QVERIFY(same(items[0].size, std::max(0.06 * face.height(), 2.0)));
            if (scale == Scale)
                QVERIFY(items[0].rect.bottom() < items[1].rect.top());
        }
        // Drawn in its own green, whatever the text colour.
        const QSizeF face = faceOf(caps);
        // The light is painted with a red foreground, yet its centre must come out strongly green
        // with little red. That proves the light ignores the text colour.
        const QImage lit = paintedDefault(caps, face, true, Qt::red);
        const QRectF light = KeyboardKeyDefaultContent::layout(
                                 caps, face, KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face)), true)[0]
                                 .rect;
        const QColor centre = lit.pixelColor(light.center().toPoint());
        QVERIFY2(centre.green() > 240 && centre.red() < 140, qPrintable(centre.name()));
        // With caps lock off nothing green appears anywhere, since the red text adds no green and
        // the light is not drawn.
        QVERIFY(!anyPixel(paintedDefault(caps, face, false, Qt::red), [](QColor c) { return c.green() > 100; }));
    }

    // Antialiased edges give partial blues, so the test asks for at least one strong blue pixel
    // and forbids any red or green above 60. The escape key covers text and f1 covers symbols.
    void textsTakeTheForegroundColour()
    {
        const KeyboardKeySpec escape =
            keyOf(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, QStringLiteral("escape"));
        const KeyboardKeySpec f1 =
            keyOf(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, QStringLiteral("f1"));
        for (const KeyboardKeySpec& spec : {escape, f1}) {
            const QImage image = paintedDefault(spec, faceOf(spec), false, QColor(0, 0, 255));
            QVERIFY(anyPixel(image, [](QColor c) { return c.blue() > 200 && c.red() < 40 && c.green() < 40; }));
            QVERIFY(!anyPixel(image, [](QColor c) { return c.red() > 60 || c.green() > 60; }));
        }
        // The space bar draws nothing at all.
        const KeyboardKeySpec space =
            keyOf(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, QStringLiteral("space"));
        // A white foreground would leave blue in any pixel it painted, so finding no blue at all
        // means nothing was drawn.
        QVERIFY(
            !anyPixel(paintedDefault(space, faceOf(space), true, Qt::white), [](QColor c) { return c.blue() > 0; }));
    }

    // For the standard face, letter, icon and title are 0.25, 0.38 and 0.14 of 65.7, and glass
    // enlarges only the icon (0.46 × 65.7 = 30.222). The 41.9 and 42 rows bracket the height where
    // compact turns on and the title drops to one line. The title's 7.5 and the tiny row's 7 and
    // 14 are floors.
    void assignedMetrics_data()
    {
        QTest::addColumn<QSizeF>("face");
        QTest::addColumn<bool>("glass");
        QTest::addColumn<double>("letter");
        QTest::addColumn<double>("icon");
        QTest::addColumn<double>("title");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("lines");
        QTest::newRow("standard") << QSizeF(65.7, 65.7) << false << 16.425 << 24.966 << 9.198 << false << 2;
        QTest::newRow("standard, glass") << QSizeF(65.7, 65.7) << true << 16.425 << 30.222 << 9.198 << false << 2;
        QTest::newRow("41.9 high") << QSizeF(60, 41.9) << false << 12.151 << 15.922 << 7.5 << true << 1;
        QTest::newRow("42 high") << QSizeF(60, 42) << false << 12.18 << 15.96 << 7.5 << false << 2;
        QTest::newRow("tiny") << QSizeF(4, 4) << true << 7.0 << 14.0 << 7.5 << true << 1;
    }
    // Every metric field is checked, including the line count derived by `maxTitleLines`, before
    // the truncation check runs.
    void assignedMetrics()
    {
        QFETCH(QSizeF, face);
        QFETCH(bool, glass);
        QFETCH(double, letter);
        QFETCH(double, icon);
        QFETCH(double, title);
        QFETCH(bool, compact);
        QFETCH(int, lines);
        const auto m = KeyboardKeyAssignedContent::metrics(face, glass);
        QVERIFY2(same(m.letterSize, letter), qPrintable(QString::number(m.letterSize)));
        QVERIFY2(same(m.iconSize, icon), qPrintable(QString::number(m.iconSize)));
        QVERIFY(same(m.titleSize, title));
        QCOMPARE(m.compact, compact);
        QCOMPARE(m.maxTitleLines(), lines);

        // A long title fills the lines allowed and ends in an ellipsis (where a letter fits at all).
        if (face.width() < 20)
            return;
        const QRectF area = KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face));
        // The long title has to fill exactly the allowed number of lines, with the last one ending
        // in a horizontal ellipsis.
        const auto l = KeyboardKeyAssignedContent::layout({LongTitle, {}, false}, std::nullopt, face, area, glass);
        QCOMPARE(l.titleLines.size(), lines);
        QVERIFY(l.titleLines.last().endsWith(QChar(0x2026)));
    }

    void assignedLayersOnGlassAndOtherFinishes_data()
    {
        QTest::addColumn<bool>("glass");
        QTest::newRow("glass") << true;
        QTest::newRow("space black") << false;
    }
    // The same binding is laid out on glass and on a non-glass finish. Plates appear only on
    // glass, and the legend "q" is shown uppercased.
    void assignedLayersOnGlassAndOtherFinishes()
    {
        QFETCH(bool, glass);
        const QSizeF face(65.7, 65.7);
        const QRectF area = KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face));
        const auto l = KeyboardKeyAssignedContent::layout(
            {QStringLiteral("Mail"), {}, true}, KeyboardLegend{QStringLiteral("q"), std::nullopt}, face, area, glass);
        QCOMPARE(l.letter, QStringLiteral("Q"));
        QCOMPARE(l.badgePlate.has_value(), glass);
        QCOMPARE(l.titlePlate.has_value(), glass);
        QCOMPARE(l.titleLines, QStringList{QStringLiteral("Mail")});
        // Each layer keeps its own corner; the plates reach the corners, the texts sit inside them.
        QCOMPARE(placement(l.iconRect, area), QStringLiteral("RT"));
        // On glass, the plates rather than the texts reach the corners, so the placement test
        // switches to the plate rects.
        QCOMPARE(placement(glass ? *l.badgePlate : l.letterRect, area), QStringLiteral("LT"));
        QCOMPARE(placement(glass ? *l.titlePlate : l.titleRect, area), QStringLiteral("LB"));
        if (glass) {
            const double L = l.metrics.letterSize;
            // On a 65.7 face, L = 16.425, so the letter is inset 5.58. The title (size 9.198) is
            // inset max(3.50, 3) = 3.50.
            QVERIFY(same(l.letterRect.left() - area.left(), std::max(0.34 * L, 3.0)));
            QVERIFY(same(l.titleRect.left() - area.left(), std::max(0.38 * l.metrics.titleSize, 3.0)));
        }
        // The dot follows the letter and sits a little below the letter's baseline.
        QVERIFY(l.dotRect);
        const double L = l.metrics.letterSize;
        // With L = 16.425, the dot starts 1.97 right of the letter and is 5.26 wide, both above
        // their floors of 1 and 3.5.
        QVERIFY(same(l.dotRect->left(), l.letterRect.right() + std::max(0.12 * L, 1.0)));
        QVERIFY(same(l.dotRect->width(), std::max(0.32 * L, 3.5)));
        const double baseline = l.letterRect.top() + QFontMetricsF(KeyboardKeyAssignedContent::letterFont(L)).ascent();
        // The baseline is the letter rect's top plus the ascent of `letterFont(L)`, and the dot's
        // bottom sits 0.08 × L ≈ 1.31 below it.
        QVERIFY(same(l.dotRect->bottom(), baseline + 0.08 * L));
    }

    // With no legend there is no letter, yet the dot is still placed and stays inside the content
    // area.
    void boundKeyWithoutLegendKeepsItsDot()
    {
        const QSizeF face(65.7, 65.7);
        const QRectF area = KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face));
        const auto l =
            KeyboardKeyAssignedContent::layout({QStringLiteral("Safari"), {}, true}, std::nullopt, face, area, false);
        QVERIFY(l.letter.isEmpty());
        QVERIFY(l.dotRect);
        QVERIFY(l.dotRect->left() >= area.left());
    }

    // Follows one key through icon loading. The first use of an application loads its icon, and a
    // later use is served from the cache without a read. Switching applications never shows the
    // old icon, and a load that arrives after the key moved on is dropped.
    void newApplicationOrTitleLooksTheIconUpAgain()
    {
        IconFixture fx;
        const ApplicationItem mail = fx.addApp(QStringLiteral("Mail"), Qt::red);
        const ApplicationItem notes = fx.addApp(QStringLiteral("Notes"), Qt::green);
        KeyboardKeyAssignedContent content(fx.icons);
        int arrivals = 0;
        // Counts every time the content reports a new icon, so a reuse from the cache can be told
        // apart from a fresh load.
        content.setOnIconChange([&] { ++arrivals; });
        const QSizeF face(66, 66);
        const QRectF area = KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(), face));
        const auto set = [&](const QString& title, const ApplicationItem& app) {
            content.setContent({title, app, false}, std::nullopt, face, area, KeyboardFinish::spaceBlack);
        };
        // Dereferences the icon, so it is called only after a check or a finished load guarantees
        // an icon exists.
        const auto middle = [&] {
            const QImage& icon = *content.icon();
            return icon.pixelColor(icon.width() / 2, icon.height() / 2);
        };
        set(QStringLiteral("Inbox"), mail);
        QVERIFY(!content.icon()); // the placeholder until it is loaded
        fx.finishLoads();
        QVERIFY(content.icon());
        QCOMPARE(middle(), QColor(Qt::red));
        QCOMPARE(arrivals, 1);
        // A baseline for the read count, against which the cached rebinds below must add nothing.
        const int reads = fx.iconReads();

        // The same binding again, or a new title of the same application: the cached icon, drawn
        // in the same pass, with no second read.
        set(QStringLiteral("Inbox"), mail);
        set(QStringLiteral("Sent"), mail);
        QVERIFY(content.icon());
        QCOMPARE(middle(), QColor(Qt::red));
        QCOMPARE(fx.iconReads(), reads);

        // Another application: never the old icon, not even until the new one comes.
        set(QStringLiteral("Sent"), notes);
        QVERIFY(!content.icon());
        fx.finishLoads();
        QCOMPARE(middle(), QColor(Qt::green));
        QCOMPARE(arrivals, 2);
        // The geometry is derived from the layout's icon size and the fixture's render scale for
        // the application now shown.
        QCOMPARE(content.iconGeometry(),
                 KeymapAppIcon::iconGeometry(content.currentLayout().metrics.iconSize, fx.icons.renderScale(notes)));

        // A load that comes back after the key moved on to another application is dropped.
        set(QStringLiteral("Drafts"), fx.addApp(QStringLiteral("Pages"), Qt::blue));
        set(QStringLiteral("Sent"), mail);
        fx.finishLoads();
        QCOMPARE(middle(), QColor(Qt::red));
    }
};

// `QTEST_MAIN` builds the `main` that runs the test class. The moc include is needed because a
// `Q_OBJECT` class is declared in this source file.
QTEST_MAIN(TestKeyContent)
#include "tst_keycontent.moc"
