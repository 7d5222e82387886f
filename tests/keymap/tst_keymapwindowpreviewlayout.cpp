#include "common/KeyboardLayout.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "platform/sim/SimInputSources.h"
#include "support/KeymapBoardRegion.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace quillora;
using namespace quillora::KeymapWindowPreviewLayout;
using Placements = QList<KeymapWindowPreviewPlacement>;
using Codes = QList<quint16>;

Q_DECLARE_METATYPE(quillora::KeymapWindowPreviewLayout::KeyFrames)
Q_DECLARE_METATYPE(quillora::KeyboardPhysicalLayout)

namespace {

KeyboardLayout layoutOf(KeyboardPhysicalLayout physical)
{
    sim::SimInputSources sources;
    return KeyboardLayout(physical, KeyboardLegendStyle::modern, sources);
}

const KeyFrames& ansiFrames()
{
    static const KeyFrames frames = keyFrames(layoutOf(KeyboardPhysicalLayout::ansi));
    return frames;
}

const QRectF wholeBoard(0, 0, 3635, 1562);

// A small key centred on (x, y), for fixtures whose arithmetic is easy to follow.
QRectF at(double x, double y, double size = 10)
{
    return QRectF(x - size / 2, y - size / 2, size, size);
}

QString describe(const Placements& placements)
{
    QStringList parts;
    for (const auto& p : placements)
        parts << QStringLiteral("%1@(%2, %3, %4 × %5)")
                     .arg(p.keyCode)
                     .arg(p.frame.x(), 0, 'g', 17)
                     .arg(p.frame.y(), 0, 'g', 17)
                     .arg(p.frame.width(), 0, 'g', 17)
                     .arg(p.frame.height(), 0, 'g', 17);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString describe(const Codes& codes)
{
    QStringList parts;
    for (quint16 code : codes)
        parts << QString::number(code);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The scale a placed thumbnail was made at, recognised by its width among every pass's scales.
double scaleOf(const QRectF& frame)
{
    for (const auto& pass : searchPasses())
        for (double scale : pass.scales)
            if (frame.width() == scale * previewSize().width())
                return scale;
    return std::nan("");
}

// How far apart two rectangles are: the larger of the horizontal and the vertical gap
// (negative when they overlap).
double separation(const QRectF& a, const QRectF& b)
{
    const double dx = std::max(b.left() - a.right(), a.left() - b.right());
    const double dy = std::max(b.top() - a.bottom(), a.top() - b.bottom());
    return std::max(dx, dy);
}

// Everything a layout promises: one thumbnail per key, inside the region, clear of every key
// that has a thumbnail by half its clearance and of every other thumbnail by half the larger
// clearance.
void verifyLayout(const Placements& result, const Codes& keys, const KeyFrames& frames, const QRectF& region)
{
    QCOMPARE(result.size(), keys.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        const auto& placement = result[i];
        QCOMPARE(placement.keyCode, keys[i]);
        const double scale = scaleOf(placement.frame);
        QVERIFY2(!std::isnan(scale), qPrintable(describe({placement})));
        QCOMPARE(placement.frame.height(), scale * previewSize().height());
        QVERIFY2(contains(region, placement.frame), qPrintable(describe({placement})));
        const double clearance = std::max(scale * previewGap, minimumClearance);
        for (quint16 key : keys)
            QVERIFY2(separation(frames.value(key), placement.frame) >= clearance / 2,
                     qPrintable(QStringLiteral("key %1 against %2").arg(key).arg(describe({placement}))));
        for (qsizetype j = 0; j < i; ++j) {
            const double other = std::max(scaleOf(result[j].frame) * previewGap, minimumClearance);
            QVERIFY2(separation(result[j].frame, placement.frame) >= std::max(clearance, other) / 2,
                     qPrintable(describe({result[j], placement})));
        }
    }
}

Codes sorted(Codes codes)
{
    std::sort(codes.begin(), codes.end());
    return codes;
}

} // namespace

class TestKeymapWindowPreviewLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rectangleConventions_data()
    {
        QTest::addColumn<QRectF>("a");
        QTest::addColumn<QRectF>("b");
        QTest::addColumn<bool>("intersecting");
        QTest::addColumn<bool>("aContainsB");
        const QRectF box(0, 0, 100, 50);
        QTest::newRow("touching on the right") << box << QRectF(100, 0, 30, 50) << false << false;
        QTest::newRow("touching below") << box << QRectF(0, 50, 100, 10) << false << false;
        QTest::newRow("touching at a corner") << box << QRectF(100, 50, 10, 10) << false << false;
        QTest::newRow("overlapping by a sliver")
            << box << QRectF(std::nextafter(100.0, 0.0), 0, 30, 50) << true << false;
        QTest::newRow("on every edge") << box << box << true << true;
        QTest::newRow("on the left and top edges") << box << QRectF(0, 0, 10, 10) << true << true;
        QTest::newRow("a sliver out") << box << QRectF(0, 0, 100, std::nextafter(50.0, 100.0)) << true << false;
    }

    void rectangleConventions()
    {
        QFETCH(QRectF, a);
        QFETCH(QRectF, b);
        QFETCH(bool, intersecting);
        QFETCH(bool, aContainsB);
        QCOMPARE(intersects(a, b), intersecting);
        QCOMPARE(intersects(b, a), intersecting);
        QCOMPARE(contains(a, b), aContainsB);
        QCOMPARE(enlarged(QRectF(10, 20, 30, 40), 4.5), QRectF(5.5, 15.5, 39, 49));
    }

    void keyFramesHoldTheKeysThatCanStandForAWindow_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::newRow("ANSI") << KeyboardPhysicalLayout::ansi;
        QTest::newRow("ISO") << KeyboardPhysicalLayout::iso;
        QTest::newRow("JIS") << KeyboardPhysicalLayout::jis;
    }

    void keyFramesHoldTheKeysThatCanStandForAWindow()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        using Case = KeyboardKeySpec::Kind::Case;
        KeyboardLayout layout = layoutOf(physical);
        // A repeated code: the first key in the layout's order keeps its frame.
        const KeyboardKeySpec& first =
            *std::find_if(layout.keys.cbegin(), layout.keys.cend(), [](const auto& key) { return key.keyCode == 38; });
        KeyboardKeySpec repeat = first;
        repeat.id = QStringLiteral("repeat");
        repeat.frame.translate(0, 500);
        layout.keys.append(repeat);

        const KeyFrames frames = keyFrames(layout);
        for (const auto& key : layout.keys) {
            const Case kind = key.kind.kindCase();
            const bool excluded =
                kind == Case::function || kind == Case::escape || kind == Case::touchID || kind == Case::space;
            if (excluded)
                QVERIFY2(!key.keyCode || !frames.contains(*key.keyCode), qPrintable(key.id));
            else if (key.keyCode && key.id != QStringLiteral("repeat"))
                QVERIFY2(frames.value(*key.keyCode) == key.frame, qPrintable(key.id));
        }
        QVERIFY(!frames.contains(53) && !frames.contains(49) && !frames.contains(122));
        QVERIFY(frames.contains(48) && frames.contains(56) && frames.contains(123) && frames.contains(36));
    }

    void keyChoice_data()
    {
        QTest::addColumn<KeyFrames>("frames");
        QTest::addColumn<Codes>("candidates");
        QTest::addColumn<int>("count");
        QTest::addColumn<Codes>("expected");
        // Letters 0 to 3 (a s d f) and two other keys (41 ; and 39 ') on a line.
        const KeyFrames line{{0, at(0, 0)},    {1, at(100, 0)},   {2, at(2000, 0)},
                             {3, at(1000, 0)}, {41, at(3000, 0)}, {39, at(-500, 0)}};
        QTest::newRow("no candidates") << line << Codes{} << 3 << Codes{};
        QTest::newRow("a count of 0") << line << Codes{0, 1, 2} << 0 << Codes{};
        QTest::newRow("a negative count") << line << Codes{0, 1, 2} << -2 << Codes{};
        QTest::newRow("candidates without frames only") << line << Codes{7, 8} << 2 << Codes{};
        // Farthest-point order: letters first, each the farthest from those taken; the other
        // keys after them, whatever their distance. The count is cut to the candidates.
        QTest::newRow("farthest-point order, all of it")
            << line << Codes{41, 99, 0, 1, 39, 2, 3, 0} << 40 << Codes{0, 2, 3, 1, 41, 39};
        QTest::newRow("the first other key leads when there is no letter") << line << Codes{39, 41} << 1 << Codes{39};
        // 1 and 2 mirror each other about 0 at the board's centre: equally far and equally
        // good, so the earlier candidate wins.
        const KeyFrames mirrored{{0, at(1817.5, 781)}, {1, at(1317.5, 781)}, {2, at(2317.5, 781)}};
        QTest::newRow("ties go to the earlier candidate") << mirrored << Codes{0, 2, 1} << 2 << Codes{0, 2};
        QTest::newRow("ties go to the earlier candidate, reversed") << mirrored << Codes{0, 1, 2} << 2 << Codes{0, 1};
        // Compact choice: after A, the key at the centre; then the one below it, which is
        // farther from the centre but far less crowded than the one beside it.
        const KeyFrames compact{
            {0, at(-182.5, 781)}, {1, at(1817.5, 781)}, {2, at(2117.5, 781)}, {3, at(1817.5, 1881)}};
        QTest::newRow("compact choice of 2") << compact << Codes{0, 1, 2, 3} << 2 << Codes{0, 1};
        QTest::newRow("compact choice of 3") << compact << Codes{0, 1, 2, 3} << 3 << Codes{0, 1, 3};
        // Letters are used up before other keys even when an other key scores far better.
        const KeyFrames lettersFirst{{0, at(-182.5, 781)}, {1, at(3000, 1500)}, {41, at(1817.5, 781)}};
        QTest::newRow("compact choice takes letters first") << lettersFirst << Codes{41, 0, 1} << 3 << Codes{0, 1, 41};
    }

    void keyChoice()
    {
        QFETCH(KeyFrames, frames);
        QFETCH(Codes, candidates);
        QFETCH(int, count);
        QFETCH(Codes, expected);
        const Codes chosen = keyCodes(count, candidates, frames);
        QVERIFY2(chosen == expected, qPrintable(describe(chosen)));
    }

    void keyChoiceOnTheKeyboard_data()
    {
        QTest::addColumn<int>("count");
        for (int count : {1, 2, 4, 5, 8, 36, 40, 47, 60})
            QTest::addRow("%d windows", count) << count;
    }

    void keyChoiceOnTheKeyboard()
    {
        QFETCH(int, count);
        const Codes candidates = KeyboardLayout::preferredBindingKeyCodes();
        const Codes order = previewFriendlyKeyOrder(candidates, ansiFrames());
        const Codes chosen = keyCodes(count, candidates, ansiFrames());
        const int n = std::min(count, int(candidates.size()));
        QCOMPARE(chosen.size(), n);
        QCOMPARE(QSet<quint16>(chosen.cbegin(), chosen.cend()).size(), n);
        // J leads the binding order and is a letter: it comes first whatever the count.
        QCOMPARE(chosen.first(), quint16(38));
        QCOMPARE(order.first(), quint16(38));
        // Small pages take the compact choice, larger ones the refined farthest-point prefix.
        const Codes refined = balancedKeyCodes(order.first(n), order, ansiFrames());
        QVERIFY(chosen == (n < 5 ? compactKeyCodes(n, order, ansiFrames()) : refined));
        // Every letter and digit key before any other key.
        const auto& alphanumeric = KeyboardLayout::alphanumericKeyCodes();
        const auto others =
            std::count_if(chosen.cbegin(), chosen.cend(), [&](quint16 code) { return !alphanumeric.contains(code); });
        QCOMPARE(int(others), std::max(0, n - int(alphanumeric.size())));
    }

    void balancedRefinement_data()
    {
        QTest::addColumn<KeyFrames>("frames");
        QTest::addColumn<Codes>("selection");
        QTest::addColumn<Codes>("pool");
        QTest::addColumn<Codes>("expected");
        // Six letter keys on one spot: every position but the first gains a lot by moving.
        // Alternatives 6 to 9 and 11 lie within a thumbnail width; 12 (just beyond it) and 27
        // (not a letter) would gain even more than 8 and 9 but may not be taken. Only four
        // swaps happen, so 5 stays where it is, and 0, first, never moves.
        KeyFrames crowd{{6, at(500, 0)},    {7, at(-500, 0)}, {8, at(0, 500)},  {9, at(0, -500)},
                        {11, at(350, 350)}, {12, at(0, 510)}, {27, at(0, -505)}};
        for (quint16 code : {0, 1, 2, 3, 4, 5})
            crowd.insert(code, at(0, 0));
        QTest::newRow("four swaps at most, same group, near the first key")
            << crowd << Codes{0, 1, 2, 3, 4, 5} << Codes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 27}
            << Codes{0, 6, 7, 8, 9, 5};
        // 1 moves off 2 to 3; moving on to 4 would gain again, but 4 is more than a thumbnail
        // width from where 1 was.
        const KeyFrames drift{{0, at(-3000, 0)}, {1, at(0, 0)}, {2, at(0, 0)}, {3, at(500, 0)}, {4, at(900, 0)}};
        QTest::newRow("measured from the position's first key")
            << drift << Codes{0, 1, 2} << Codes{0, 1, 2, 3, 4} << Codes{0, 3, 2};
        QTest::newRow("two keys are kept as they are") << crowd << Codes{0, 1} << Codes{0, 1, 6, 7} << Codes{0, 1};
        // Moving 2 to 3 gains about 0.00005 (not enough); moving it to 4 about 0.0008.
        const KeyFrames tiny{
            {0, at(0, 0)}, {1, at(2000, 0)}, {2, at(700, 1000)}, {3, at(701, 1000)}, {4, at(700, 1010)}};
        QTest::newRow("a gain below 0.0001 is not taken")
            << tiny << Codes{0, 1, 2} << Codes{0, 1, 2, 3} << Codes{0, 1, 2};
        QTest::newRow("a larger gain is") << tiny << Codes{0, 1, 2} << Codes{0, 1, 2, 3, 4} << Codes{0, 1, 4};
    }

    void balancedRefinement()
    {
        QFETCH(KeyFrames, frames);
        QFETCH(Codes, selection);
        QFETCH(Codes, pool);
        QFETCH(Codes, expected);
        const Codes refined = balancedKeyCodes(selection, pool, frames);
        QVERIFY2(refined == expected, qPrintable(describe(refined)));
    }

    void candidatePositions_data()
    {
        QTest::addColumn<QRectF>("key");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("boardMidX");
        QTest::addColumn<QList<QRectF>>("expected");
        const QSizeF size(50, 30);
        // Key (100, 200, 20 × 10), spacing 5: left x 45, right x 125; centred y 190; below 215,
        // above 165.
        const QRectF key(100, 200, 20, 10);
        const QList<QRectF> rightOutward{
            {125, 190, 50, 30}, {45, 190, 50, 30},  {125, 200, 50, 30}, {45, 200, 50, 30},
            {125, 180, 50, 30}, {45, 180, 50, 30},  {85, 215, 50, 30},  {85, 165, 50, 30},
            {100, 215, 50, 30}, {100, 165, 50, 30}, {70, 215, 50, 30},  {70, 165, 50, 30},
        };
        QList<QRectF> leftOutward = rightOutward;
        for (int i = 0; i < 6; i += 2)
            std::swap(leftOutward[i], leftOutward[i + 1]);
        QTest::newRow("left of the middle") << key << size << 111.0 << leftOutward;
        QTest::newRow("on the middle: right is outward") << key << size << 110.0 << rightOutward;
        QTest::newRow("right of the middle") << key << size << 109.0 << rightOutward;
        // A key of the thumbnail's own size: the side positions coincide, and so do the three
        // below and the three above.
        QTest::newRow("repeats removed") << QRectF(100, 200, 50, 30) << size << 0.0
                                         << QList<QRectF>{{155, 200, 50, 30},
                                                          {45, 200, 50, 30},
                                                          {100, 235, 50, 30},
                                                          {100, 165, 50, 30}};
    }

    void candidatePositions()
    {
        QFETCH(QRectF, key);
        QFETCH(QSizeF, size);
        QFETCH(double, boardMidX);
        QFETCH(QList<QRectF>, expected);
        QCOMPARE(adjacentFrames(key, size, 5, boardMidX), expected);
    }

    void singleThumbnail_data()
    {
        QTest::addColumn<quint16>("keyCode");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<QString>("where");
        // Centred below and centred above tie on every measure; the one below is made first.
        QTest::newRow("J: centred below") << quint16(38) << wholeBoard << QStringLiteral("below");
        QTest::newRow("V: centred below") << quint16(9) << wholeBoard << QStringLiteral("below");
        // 1 sits left of the middle; its outward side lies beyond the board, inside the panel.
        QTest::newRow("1: on its left") << quint16(18) << test::keymapPanelBoardRegion(1920, 1080)
                                        << QStringLiteral("left");
        QTest::newRow("0: on its right") << quint16(29) << wholeBoard << QStringLiteral("right");
        QTest::newRow("L: on its right") << quint16(37) << wholeBoard << QStringLiteral("right");
        // Without room on the outward side every other place counts as unpreferred, the inward
        // side too; centred below is the nearest of them.
        QTest::newRow("0 without room on its right: centred below")
            << quint16(29) << QRectF(0, 0, 3200, 1562) << QStringLiteral("below");
    }

    void singleThumbnail()
    {
        QFETCH(quint16, keyCode);
        QFETCH(QRectF, region);
        QFETCH(QString, where);
        const QRectF key = ansiFrames().value(keyCode);
        const QSizeF size = previewSize();
        QRectF expected;
        if (where == QStringLiteral("below"))
            expected = QRectF(key.center().x() - size.width() / 2, key.bottom() + 18, size.width(), size.height());
        else
            expected = QRectF(where == QStringLiteral("left") ? key.left() - 18 - size.width() : key.right() + 18,
                              key.center().y() - size.height() / 2, size.width(), size.height());
        const Placements result = placements({keyCode}, ansiFrames(), region, size, previewGap);
        QVERIFY2(result == (Placements{{keyCode, expected}}), qPrintable(describe(result)));
    }

    void pages_data()
    {
        QTest::addColumn<Codes>("keys");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("fullSize");
        const Codes candidates = KeyboardLayout::preferredBindingKeyCodes();
        // Pages of up to 8 windows keep full-size thumbnails on the keyboard's own area already.
        for (int count : {2, 4, 8, 16, 47}) {
            const Codes keys = sorted(keyCodes(count, candidates, ansiFrames()));
            QTest::addRow("%d windows on the board", count) << keys << wholeBoard << (count <= 8);
            QTest::addRow("%d windows in a 1920 x 1080 panel", count)
                << keys << test::keymapPanelBoardRegion(1920, 1080) << (count <= 8);
        }
        // Keys the choice would never pick together: neighbours, all letters of one row.
        QTest::newRow("the home row") << Codes{0, 1, 2, 3, 4, 5, 37, 38, 40} << wholeBoard << false;
        // Full size fits only when the most constrained keys (1, 2, 3 and the grave accent at
        // the left edge) are placed first; in the given order the first pass runs out of room.
        QTest::newRow("most constrained first") << Codes{15, 47, 19, 18, 5, 45, 50, 20, 30} << wholeBoard << true;
    }

    void pages()
    {
        QFETCH(Codes, keys);
        QFETCH(QRectF, region);
        QFETCH(bool, fullSize);
        const Placements result = placements(keys, ansiFrames(), region, previewSize(), previewGap);
        verifyLayout(result, keys, ansiFrames(), region);
        if (fullSize)
            QVERIFY2(std::all_of(result.cbegin(), result.cend(), [](const auto& p) { return scaleOf(p.frame) == 1.0; }),
                     qPrintable(describe(result)));
        else
            QVERIFY2(std::any_of(result.cbegin(), result.cend(), [](const auto& p) { return scaleOf(p.frame) < 1.0; }),
                     qPrintable(describe(result)));
        // The same input always gives the same layout.
        QVERIFY(placements(keys, ansiFrames(), region, previewSize(), previewGap) == result);
    }

    // Two keys side by side in a region that leaves one layout at the given scale: each
    // thumbnail centred below its key. Full-size thumbnails may come 9 apart, the smallest 1.
    void tightestSpacing_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("full size, 9 apart") << 1.0 << 9.0 << QStringLiteral("fits");
        QTest::newRow("full size, less than 9 apart") << 1.0 << 8.99 << QStringLiteral("shrinks");
        QTest::newRow("smallest, 1 apart") << 0.05 << 1.0 << QStringLiteral("fits");
        QTest::newRow("smallest, less than 1 apart") << 0.05 << 0.99 << QStringLiteral("fits nowhere");
    }

    void tightestSpacing()
    {
        QFETCH(double, scale);
        QFETCH(double, spacing);
        QFETCH(QString, outcome);
        const QSizeF size = previewSize() * scale;
        const double clearance = std::max(scale * previewGap, minimumClearance);
        const KeyFrames frames{{0, at(0, 5)}, {1, at(size.width() + spacing, 5)}};
        // A hair of slack, so that rounding in the region's own edges does not decide the case.
        const QRectF region(-size.width() / 2, 0, 2 * size.width() + spacing + 1e-9,
                            10 + clearance + size.height() + 1e-9);
        const Placements result = placements({0, 1}, frames, region, previewSize(), previewGap);
        if (outcome == QStringLiteral("fits nowhere")) {
            QVERIFY2(result.isEmpty(), qPrintable(describe(result)));
            return;
        }
        verifyLayout(result, {0, 1}, frames, region);
        if (outcome == QStringLiteral("shrinks")) {
            // Only one of them needs to: a full-size and a smaller thumbnail beat two smaller.
            QVERIFY2(std::min(scaleOf(result[0].frame), scaleOf(result[1].frame)) < scale,
                     qPrintable(describe(result)));
            return;
        }
        const auto below = [&](quint16 key) {
            return QRectF(frames.value(key).center().x() - size.width() / 2, 10 + clearance, size.width(),
                          size.height());
        };
        QVERIFY2(result == (Placements{{0, below(0)}, {1, below(1)}}), qPrintable(describe(result)));
        QCOMPARE(result[1].frame.left() - result[0].frame.right(), spacing);
    }

    // Two keys one above the other near the bottom: the lower key's thumbnail goes above it, so
    // the upper key's goes above too. The shrinking passes offer up to 72 candidates per key
    // and must find the same full-size layout.
    void everyPassFindsTheFullSizeLayout_data()
    {
        QTest::addColumn<int>("pass");
        for (int pass = 0; pass < searchPasses().size(); ++pass)
            QTest::addRow("pass %d", pass + 1) << pass;
    }

    void everyPassFindsTheFullSizeLayout()
    {
        QFETCH(int, pass);
        const KeyFrames frames{{0, QRectF(750, 350, 220, 219)}, {1, QRectF(700, 1100, 220, 219)}};
        const QSizeF size = previewSize();
        const auto above = [&](quint16 key) {
            const QRectF frame = frames.value(key);
            return QRectF(frame.center().x() - size.width() / 2, frame.top() - 18 - size.height(), size.width(),
                          size.height());
        };
        const auto& scales = searchPasses()[pass].scales;
        const Placements result =
            searchPlacements({0, 1}, frames, wholeBoard, size, previewGap, scales, searchPasses()[pass].beamWidth);
        QVERIFY2(result == (Placements{{0, above(0)}, {1, above(1)}}), qPrintable(describe(result)));
    }

    // In a shrinking pass, size counts before the preferred side: with no room at full size
    // above or below the key, a full-size thumbnail beside it beats a smaller one below it.
    void sizeBeforePreferredSide()
    {
        const KeyFrames frames{{0, QRectF(1000, 100, 220, 219)}};
        const QRectF region(0, 0, 3635, 100 + 219 + 18 + 250);
        const QSizeF size = previewSize();
        const auto& pass = searchPasses()[1];
        const Placements result = searchPlacements({0}, frames, region, size, previewGap, pass.scales, pass.beamWidth);
        const QRectF outward(1000 - 18 - size.width(), 209.5 - size.height() / 2, size.width(), size.height());
        QVERIFY2(result == (Placements{{0, outward}}), qPrintable(describe(result)));
    }

    // Two layouts of the same scales and penalties: the one with the shorter total distance
    // wins even though the other is made first. A, wide, is placed first; centred below it
    // pushes B, narrow, to a left-aligned place; right-aligned below it leaves B centred, and
    // that is shorter in all because A's wide key keeps its own offset small.
    void shorterDistanceWins()
    {
        const KeyFrames frames{{0, QRectF(-50, -5, 100, 10)}, {1, at(400, 0)}};
        // Nothing fits above the keys.
        const QRectF region(-2000, -5, 4500, 2000);
        const QSizeF size = previewSize();
        const Placements result = placements({0, 1}, frames, region, size, previewGap);
        const Placements expected{{0, QRectF(50 - size.width(), 23, size.width(), size.height())},
                                  {1, QRectF(400 - size.width() / 2, 23, size.width(), size.height())}};
        QVERIFY2(result == expected, qPrintable(describe(result)));
    }

    void searchEdges()
    {
        // No keys: a complete layout of nothing.
        QVERIFY(placements({}, ansiFrames(), wholeBoard, previewSize(), previewGap).isEmpty());
        // Keys without a frame are left out; a repeated key is placed once.
        const Placements one = placements({999, 38, 38}, ansiFrames(), wholeBoard, previewSize(), previewGap);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one.first().keyCode, quint16(38));
        // A region too small for any thumbnail, or not a region at all: nothing.
        for (const QRectF& region : {QRectF(0, 0, 3635, 300), QRectF(0, 0, -3635, 1562), QRectF()})
            QVERIFY(placements({38}, ansiFrames(), region, previewSize(), previewGap).isEmpty());
        QVERIFY(placements({38}, ansiFrames(), wholeBoard, previewSize(), std::nan("")).isEmpty());
        // One pass on its own with a key that has no frame fails instead of guessing.
        QVERIFY(searchPlacements({38, 999}, ansiFrames(), wholeBoard, previewSize(), previewGap, {1.0}, 64).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeymapWindowPreviewLayout)
#include "tst_keymapwindowpreviewlayout.moc"
