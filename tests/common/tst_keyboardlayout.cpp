/*
 * Builds keyboard layouts for the ANSI, ISO and JIS boards against simulated input sources and
 * checks their keys: how many there are, where each sits, which codes each row holds, and what
 * kind and legend each carries under both legend styles. Printable legends come from
 * KeyboardLabelProvider, which tries the current source, then the ASCII-capable one, then a
 * fallback table. The tests set the sources before a layout or provider is built, since a layout
 * keeps what it read at that moment. The remaining tests cover the fixed key-code tables, the
 * mapping from keyboard and layout types to a board, and a translated style name.
 */
#include "base/UserDefaults.h"
#include "common/AppLanguage.h"
#include "common/AppLocalization.h"
#include "common/KeyboardLabelProvider.h"
#include "common/KeyboardLayout.h"
#include "platform/sim/SimInputSources.h"

#include <QMap>
#include <QSet>
#include <QTest>

#include <functional>

using namespace quillora;
using platform::InputSources;
using platform::KeyboardInputSource;
using sim::SimInputSources;
using Kind = KeyboardKeySpec::Kind;

// Registered so these types can serve as data columns read with QFETCH.
Q_DECLARE_METATYPE(quillora::KeyboardPhysicalLayout)
Q_DECLARE_METATYPE(quillora::platform::KeyboardInputSource)
Q_DECLARE_METATYPE(std::optional<QString>)

// QtTest would pick our toString overloads (which return QString) for its messages, so the
// enumerations are compared by their raw texts and the records through QVERIFY2.

namespace {

// A linear search by id. The pointer points into the layout's own list and is valid only while
// that layout lives; nullptr means there is no such key.
const KeyboardKeySpec* findKey(const KeyboardLayout& layout, const QString& id)
{
    for (const auto& key : layout.keys)
        if (key.id == id)
            return &key;
    return nullptr;
}

// The key codes of one row (keys whose top is `y`), left to right as built.
QList<int> rowCodes(const KeyboardLayout& layout, double y)
{
    // Rows are picked by an exact match on the top edge, so only tops the layout uses, such as
    // 307, 550, 793 and 1036, find keys. A key without a code shows as -1.
    QList<int> codes;
    for (const auto& key : layout.keys)
        if (key.frame.y() == y)
            codes.append(key.keyCode ? int(*key.keyCode) : -1);
    return codes;
}

QString describe(const std::optional<KeyboardLegend>& legend)
{
    if (!legend)
        return QStringLiteral("<none>");
    return legend->primary + (legend->secondary ? QStringLiteral(" / ") + *legend->secondary : QString());
}

// Sets the simulated sources up as one row of a table describes them.
using SourceSetup = std::function<void(SimInputSources&)>;

SourceSetup current(KeyboardInputSource source)
{
    // The same source is both the current and the ASCII-capable one, so the second can't supply a
    // different legend.
    return [source](SimInputSources& s) { s.setCurrentSources(source, source); };
}

} // namespace

// Lets a setup function be a data column of the legend table.
Q_DECLARE_METATYPE(SourceSetup)

class TestKeyboardLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyLayoutHasItsKeysOnceWithinTheBoard_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::addColumn<int>("count");
        // ISO has one key more than ANSI, and JIS three more.
        QTest::newRow("ANSI") << KeyboardPhysicalLayout::ansi << 78;
        QTest::newRow("ISO") << KeyboardPhysicalLayout::iso << 79;
        QTest::newRow("JIS") << KeyboardPhysicalLayout::jis << 81;
    }

    void everyLayoutHasItsKeysOnceWithinTheBoard()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        QFETCH(int, count);
        SimInputSources sources;
        const KeyboardLayout layout(physical, KeyboardLegendStyle::modern, sources);
        QCOMPARE(toString(layout.physicalLayout), toString(physical));
        QCOMPARE(toString(layout.legendStyle), QStringLiteral("modern"));
        QCOMPARE(layout.keys.size(), count);
        // Keys are stored in build order, from escape first to the right arrow last.
        QCOMPARE(layout.keys.first().id, QStringLiteral("escape"));
        QCOMPARE(layout.keys.last().id, QStringLiteral("right-arrow"));

        QSet<QString> ids;
        QSet<int> codes;
        QStringList withoutCode;
        // Ids must be unique, and so must codes among the keys that have them. Every frame must
        // stay inside the margins: 3635 - 64 = 3571 and 1562 - 64 = 1498.
        for (const auto& key : layout.keys) {
            ids.insert(key.id);
            if (key.keyCode)
                codes.insert(*key.keyCode);
            else
                withoutCode.append(key.id);
            // Inside the 64-unit margins of the 3635 by 1562 board.
            QVERIFY2(key.frame.left() >= 64 && key.frame.top() >= 64 && key.frame.right() <= 3571
                         && key.frame.bottom() <= 1498,
                     qPrintable(key.id));
        }
        QCOMPARE(ids.size(), count);
        // One key fewer than the count has a code, because touch-id is the only key without one.
        QCOMPARE(codes.size(), count - 1);
        QCOMPARE(withoutCode, QStringList{QStringLiteral("touch-id")});

        // No two keys overlap, except the tall ISO return, whose rectangle reaches over the end
        // of the home row's backslash key (the drawn key is L-shaped).
        QStringList overlaps;
        // Each pair is tested once with i before j, so an overlap is named in build order. ANSI
        // has 78 × 77 / 2 = 3003 pairs.
        for (int i = 0; i < layout.keys.size(); ++i)
            for (int j = i + 1; j < layout.keys.size(); ++j)
                if (layout.keys[i].frame.intersects(layout.keys[j].frame))
                    overlaps.append(layout.keys[i].id + QLatin1Char('+') + layout.keys[j].id);
        QCOMPARE(overlaps,
                 physical == KeyboardPhysicalLayout::iso ? QStringList{QStringLiteral("return-iso+home-row-backslash")}
                                                         : QStringList{});
    }

    void keysSitWhereTheirLayoutPutsThem_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QRectF>("frame");
        const auto ansi = KeyboardPhysicalLayout::ansi;
        const auto iso = KeyboardPhysicalLayout::iso;
        const auto jis = KeyboardPhysicalLayout::jis;
        // Frames are in board units. Row tops step by 243, a 219-unit key plus a 24-unit gap.
        // Escape runs from 64 to 398, so f1 starts 24 later, at 422.
        QTest::newRow("escape is wide") << ansi << "escape" << 53 << QRectF(64, 64, 334, 219);
        QTest::newRow("f1") << ansi << "f1" << 122 << QRectF(422, 64, 220, 219);
        QTest::newRow("f12") << jis << "f12" << 111 << QRectF(3106, 64, 220, 219);
        QTest::newRow("touch id") << iso << "touch-id" << -1 << QRectF(3350, 64, 220, 219);
        QTest::newRow("delete") << ansi << "delete" << 51 << QRectF(3236, 307, 335, 219);
        QTest::newRow("q row letter 3") << ansi << "q-row-letter-3" << 15 << QRectF(1131, 550, 220, 219);
        QTest::newRow("home row letter 8") << iso << "home-row-letter-8" << 37 << QRectF(2427, 793, 220, 219);
        QTest::newRow("semicolon") << ansi << "semicolon" << 41 << QRectF(2671, 793, 220, 219);
        QTest::newRow("z row letter 6") << jis << "z-row-letter-6" << 46 << QRectF(2070, 1036, 220, 219);
        // The tall return spans two rows, from 550 to 1011. That is why it meets the home-row
        // backslash, which runs from 3159 to 3379 across and from 793 down.
        QTest::newRow("ISO tall return") << iso << "return-iso" << 36 << QRectF(3327, 550, 243.5, 461);
        QTest::newRow("ISO home row backslash") << iso << "home-row-backslash" << 42 << QRectF(3159, 793, 220, 219);
        QTest::newRow("ANSI Q row backslash") << ansi << "q-row-backslash" << 42 << QRectF(3327, 550, 243.5, 219);
        QTest::newRow("JIS Q row backslash") << jis << "q-row-backslash" << 42 << QRectF(3327, 550, 243.5, 219);
        QTest::newRow("ANSI return") << ansi << "return-horizontal" << 36 << QRectF(3159, 793, 412, 219);
        QTest::newRow("JIS return") << jis << "return-horizontal" << 36 << QRectF(3159, 793, 412, 219);
        QTest::newRow("ANSI left shift") << ansi << "left-shift" << 56 << QRectF(64, 1036, 518, 219);
        QTest::newRow("ISO left shift") << iso << "left-shift" << 56 << QRectF(64, 1036, 274, 219);
        QTest::newRow("ISO extra key") << iso << "iso-extra" << 50 << QRectF(362, 1036, 220, 219);
        QTest::newRow("JIS underscore") << jis << "jis-underscore" << 94 << QRectF(362, 1036, 220, 219);
        QTest::newRow("right shift") << iso << "right-shift" << 60 << QRectF(3046, 1036, 523, 219);
        QTest::newRow("ANSI space") << ansi << "space" << 49 << QRectF(1097, 1279, 1197, 219);
        QTest::newRow("ANSI right command") << ansi << "right-command" << 54 << QRectF(2318, 1279, 277, 219);
        QTest::newRow("ANSI right option") << ansi << "right-option" << 61 << QRectF(2619, 1279, 220, 219);
        QTest::newRow("JIS eisu") << jis << "eisu" << 102 << QRectF(1097, 1279, 220, 219);
        QTest::newRow("JIS space") << jis << "space" << 49 << QRectF(1341, 1279, 708, 219);
        QTest::newRow("JIS kana") << jis << "kana" << 104 << QRectF(2073, 1279, 220, 219);
        QTest::newRow("JIS right command") << jis << "right-command" << 54 << QRectF(2317, 1279, 277, 219);
        QTest::newRow("JIS right option") << jis << "right-option" << 61 << QRectF(2618, 1279, 157, 219);
        // The arrows share the bottom row. Left and right fill the lower 102 units from 1396. Up
        // runs from 1279 to 1385 and down from 1389 to 1498, the board's inner bottom.
        QTest::newRow("left arrow") << ansi << "left-arrow" << 123 << QRectF(2863, 1396, 220, 102);
        QTest::newRow("up arrow") << iso << "up-arrow" << 126 << QRectF(3107, 1279, 220, 106);
        QTest::newRow("down arrow") << jis << "down-arrow" << 125 << QRectF(3107, 1389, 220, 109);
        QTest::newRow("right arrow") << ansi << "right-arrow" << 124 << QRectF(3351, 1396, 220, 102);
    }

    void keysSitWhereTheirLayoutPutsThem()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        QFETCH(QString, id);
        QFETCH(int, keyCode);
        QFETCH(QRectF, frame);
        SimInputSources sources;
        const KeyboardLayout layout(physical, KeyboardLegendStyle::modern, sources);
        const auto* key = findKey(layout, id);
        // QVERIFY ends the row before a missing key would be dereferenced.
        QVERIFY(key);
        QCOMPARE(key->keyCode ? int(*key->keyCode) : -1, keyCode);
        QCOMPARE(key->frame, frame);
    }

    void rowsHoldTheirLayoutsKeyCodes_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::addColumn<QList<int>>("numberRow");
        QTest::addColumn<int>("qRowEnd");
        QTest::addColumn<int>("homeRowEnd");
        QTest::addColumn<QList<int>>("zRow");
        // The number row starts with 50 on ANSI and 10 on ISO. JIS has no such first key and puts
        // 93 before delete's 51.
        QTest::newRow("ANSI") << KeyboardPhysicalLayout::ansi
                              << QList<int>{50, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24, 51} << 42 << 36
                              << QList<int>{56, 6, 7, 8, 9, 11, 45, 46, 43, 47, 44, 60};
        QTest::newRow("ISO") << KeyboardPhysicalLayout::iso
                             << QList<int>{10, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24, 51} << 36 << 42
                             << QList<int>{56, 50, 6, 7, 8, 9, 11, 45, 46, 43, 47, 44, 60};
        QTest::newRow("JIS") << KeyboardPhysicalLayout::jis
                             << QList<int>{18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24, 93, 51} << 42 << 36
                             << QList<int>{56, 94, 6, 7, 8, 9, 11, 45, 46, 43, 47, 44, 60};
    }

    void rowsHoldTheirLayoutsKeyCodes()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        QFETCH(QList<int>, numberRow);
        QFETCH(int, qRowEnd);
        QFETCH(int, homeRowEnd);
        QFETCH(QList<int>, zRow);
        SimInputSources sources;
        const KeyboardLayout layout(physical, KeyboardLegendStyle::modern, sources);
        QCOMPARE(rowCodes(layout, 307), numberRow);
        // The Q and home rows share every code but the last. On ISO the tall return, 36, starts at
        // the Q row's top, so that row ends with it and the home row ends with the backslash, 42.
        // ANSI and JIS have them the other way round.
        QCOMPARE(rowCodes(layout, 550), (QList<int>{48, 12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30, qRowEnd}));
        QCOMPARE(rowCodes(layout, 793), (QList<int>{57, 0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39, homeRowEnd}));
        // On ISO and JIS the Z row has one extra key right after the left shift: 50, the ISO extra
        // key, or 94, the JIS underscore.
        QCOMPARE(rowCodes(layout, 1036), zRow);
    }

    void keysCarryTheirKindsSymbolsAndLabels()
    {
        SimInputSources sources;
        // JIS with the classic style, so the eisu and kana keys exist. Each kind must match in
        // case and in every text it carries.
        const KeyboardLayout jis(KeyboardPhysicalLayout::jis, KeyboardLegendStyle::classic, sources);
        // Expected texts are built from UTF-16 literals, so non-ASCII symbols are compared unit
        // for unit.
        const auto text = [](const char16_t* utf16) { return QString::fromUtf16(utf16); };
        const QList<std::pair<const char*, Kind>> expected{
            {"f1", Kind::function(text(u"sun.min"), text(u"F1"))},
            {"f3", Kind::function(text(u"rectangle.3.group"), text(u"F3"))},
            {"f8", Kind::function(text(u"playpause"), text(u"F8"))},
            {"f12", Kind::function(text(u"speaker.wave.3"), text(u"F12"))},
            {"fn", Kind::modifier(text(u"fn"), text(u"globe"))},
            {"control", Kind::modifier(text(u"control"), text(u"\u2303"))},
            {"right-option", Kind::modifier(text(u"option"), text(u"\u2325"))},
            {"right-command", Kind::modifier(text(u"command"), text(u"\u2318"))},
            {"eisu", Kind::modifier(text(u"\u82F1\u6570"), std::nullopt)},
            {"kana", Kind::modifier(text(u"\u304B\u306A"), std::nullopt)},
            {"escape", Kind::plain(Kind::Case::escape)},
            {"touch-id", Kind::plain(Kind::Case::touchID)},
            {"delete", Kind::plain(Kind::Case::deleteKey)},
            {"return-horizontal", Kind::plain(Kind::Case::returnKey)},
            {"jis-underscore", Kind::plain(Kind::Case::printable)},
            // The up arrow has no variation selector; the other three ask for the text form.
            {"up-arrow", Kind::arrow(text(u"\u25B2"))},
            {"left-arrow", Kind::arrow(text(u"\u25C0\uFE0E"))},
            {"down-arrow", Kind::arrow(text(u"\u25BC\uFE0E"))},
            {"right-arrow", Kind::arrow(text(u"\u25B6\uFE0E"))},
        };
        for (const auto& [id, kind] : expected) {
            const auto* key = findKey(jis, QString::fromLatin1(id));
            // The id is printed when a key is missing or its kind differs.
            QVERIFY2(key && key->kind == kind, id);
        }

        // Kinds are equal only when their cases and all their texts are.
        QVERIFY(Kind::modifier(QStringLiteral("option"), std::nullopt)
                != Kind::modifier(QStringLiteral("option"), QStringLiteral("\u2325")));
        // Sharing the text x doesn't make an arrow equal to a function key, because the case
        // differs.
        QVERIFY(Kind::arrow(QStringLiteral("x")) != Kind::function(QStringLiteral("x"), QString()));
        QVERIFY(Kind::plain(Kind::Case::shift) != Kind::plain(Kind::Case::tab));
    }

    void theStyleChangesOnlyTheFixedLegends_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::addColumn<QString>("returnId");
        QTest::newRow("ANSI") << KeyboardPhysicalLayout::ansi << "return-horizontal";
        QTest::newRow("ISO") << KeyboardPhysicalLayout::iso << "return-iso";
        QTest::newRow("JIS") << KeyboardPhysicalLayout::jis << "return-horizontal";
    }

    void theStyleChangesOnlyTheFixedLegends()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        QFETCH(QString, returnId);
        SimInputSources sources;
        const KeyboardLayout modern(physical, KeyboardLegendStyle::modern, sources);
        const KeyboardLayout classic(physical, KeyboardLegendStyle::classic, sources);
        // Both styles build the same keys in the same order, which the index-by-index loop below
        // relies on. A second classic build equals the first, so building is repeatable.
        QCOMPARE(classic.keys.size(), modern.keys.size());
        QVERIFY(!(classic == modern));
        QVERIFY(KeyboardLayout(physical, KeyboardLegendStyle::classic, sources) == classic);

        QMap<QString, QString> changed; // id → "classic | modern"
        for (int i = 0; i < modern.keys.size(); ++i) {
            // The copy keeps the classic key but takes the modern legend, so any difference beyond
            // the legend fails the equality.
            KeyboardKeySpec withModernLegend = classic.keys[i];
            withModernLegend.legend = modern.keys[i].legend;
            QVERIFY2(withModernLegend == modern.keys[i], qPrintable(modern.keys[i].id)); // only the legend differs
            if (classic.keys[i].legend != modern.keys[i].legend)
                changed.insert(modern.keys[i].id,
                               describe(classic.keys[i].legend) + QStringLiteral(" | ")
                                   + describe(modern.keys[i].legend));
        }
        // The six keys whose legends differ. The return key's id depends on the board, and escape
        // shows esc under both styles.
        const QMap<QString, QString> expected{
            {QStringLiteral("tab"), QStringLiteral("tab | \u21E5")},
            {QStringLiteral("caps-lock"), QStringLiteral("caps lock | \u21EA")},
            {QStringLiteral("left-shift"), QStringLiteral("shift | \u21E7")},
            {QStringLiteral("right-shift"), QStringLiteral("shift | \u21E7")},
            {QStringLiteral("delete"), QStringLiteral("delete | \u232B")},
            {returnId, QStringLiteral("return | \u21A9")},
        };
        QCOMPARE(changed, expected);
        const std::optional<KeyboardLegend> esc = KeyboardLegend{QStringLiteral("esc"), std::nullopt};
        QVERIFY(findKey(classic, QStringLiteral("escape"))->legend == esc);
        QVERIFY(findKey(modern, QStringLiteral("escape"))->legend == esc);

        // Keys drawn from their kind carry no legend; every other key has one.
        for (const auto& key : classic.keys) {
            // Function, modifier, arrow, space and touch-id keys are drawn from their kind and
            // must have no legend. Every other kind, printable included, must have one.
            const auto kind = key.kind.kindCase();
            const bool drawnFromKind = kind == Kind::Case::function || kind == Kind::Case::modifier
                || kind == Kind::Case::arrow || kind == Kind::Case::space || kind == Kind::Case::touchID;
            QVERIFY2(key.legend.has_value() != drawnFromKind, qPrintable(key.id));
        }
    }

    void printableKeysShowWhatTheCurrentSourceTypes_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::addColumn<KeyboardInputSource>("source");
        QTest::newRow("US on ANSI") << KeyboardPhysicalLayout::ansi << SimInputSources::unitedStates();
        QTest::newRow("German on ISO") << KeyboardPhysicalLayout::iso << SimInputSources::german();
        QTest::newRow("Japanese on JIS") << KeyboardPhysicalLayout::jis << SimInputSources::japanese();
    }

    void printableKeysShowWhatTheCurrentSourceTypes()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        QFETCH(KeyboardInputSource, source);
        SimInputSources sources;
        // The board's own source is current and US is the ASCII-capable one. Each printable legend
        // must match what a provider on the same sources gives for that key code.
        sources.setCurrentSources(source, SimInputSources::unitedStates());
        const KeyboardLayout layout(physical, KeyboardLegendStyle::modern, sources);
        const KeyboardLabelProvider labels(sources);
        int printable = 0;
        for (const auto& key : layout.keys) {
            if (key.kind.kindCase() != Kind::Case::printable)
                continue;
            ++printable;
            QCOMPARE(describe(key.legend), describe(labels.legend(*key.keyCode)));
        }
        // ANSI has 47 printable keys, the same count as the preferred binding list; ISO and JIS
        // have one more each.
        QCOMPARE(printable, physical == KeyboardPhysicalLayout::ansi ? 47 : 48);
    }

    void aLayoutShowsTheSourceCurrentWhenItIsBuilt()
    {
        SimInputSources sources;
        sources.setCurrentSources(SimInputSources::german(), SimInputSources::german());
        // The German layout is built while German is current. Switching the sources to French
        // afterwards leaves it unchanged, so it still shows Y where the later French layout shows
        // W.
        const KeyboardLayout german(KeyboardPhysicalLayout::iso, KeyboardLegendStyle::modern, sources);
        sources.setCurrentSources(SimInputSources::french(), SimInputSources::french());
        const KeyboardLayout french(KeyboardPhysicalLayout::iso, KeyboardLegendStyle::modern, sources);
        QVERIFY(!(german == french));
        QCOMPARE(describe(findKey(german, QStringLiteral("z-row-letter-0"))->legend), QStringLiteral("Y"));
        QCOMPARE(describe(findKey(german, QStringLiteral("iso-extra"))->legend), QStringLiteral("< / >"));
        QCOMPARE(describe(findKey(french, QStringLiteral("z-row-letter-0"))->legend), QStringLiteral("W"));
        QCOMPARE(describe(findKey(french, QStringLiteral("number-1"))->legend), QStringLiteral("& / 1"));
    }

    void legendsComeFromTheSourceOrTheFallbackTable_data()
    {
        QTest::addColumn<SourceSetup>("setup");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<std::optional<QString>>("secondary");
        const std::optional<QString> none;
        const auto us = current(SimInputSources::unitedStates());
        const auto german = current(SimInputSources::german());
        const auto french = current(SimInputSources::french());
        const auto japanese = current(SimInputSources::japanese());
        // There is neither a current nor an ASCII-capable source, so only the fallback table is
        // left.
        const auto noSource = SourceSetup([](SimInputSources& s) { s.setCurrentSources(std::nullopt, std::nullopt); });
        // Wraps a made-up map from key code to plain and shifted output into a source named test.
        const auto odd = [](QHash<quint16, SimInputSources::Key> keys) {
            return current(SimInputSources::layoutSource(QStringLiteral("test"), keys));
        };

        // A letter whose shifted output is its own capital shows that capital alone, with no
        // secondary.
        QTest::newRow("US letter shows one capital") << us << 0 << "A" << none;
        QTest::newRow("US digit shows its shifted symbol") << us << 18 << "1" << std::optional<QString>("!");
        QTest::newRow("US grave accent with tilde") << us << 50 << "`" << std::optional<QString>("~");
        // US types nothing on 93 or 10, so the fallback table supplies their symbols.
        QTest::newRow("US key without output falls back to yen") << us << 93 << "¥" << none;
        QTest::newRow("US key without output falls back to section") << us << 10 << "§" << none;
        // A control character is not shown, and return has no fallback, so the primary is empty.
        QTest::newRow("return types a control character and has no fallback") << us << 36 << "" << none;
        // French shows the unshifted symbol first and the digit as the secondary.
        QTest::newRow("French digit key shows the symbol first") << french << 18 << "&" << std::optional<QString>("1");
        QTest::newRow("French accented letter over a digit") << french << 19 << "é" << std::optional<QString>("2");
        QTest::newRow("French dead key shows its accents") << french << 33 << "^" << std::optional<QString>("¨");
        QTest::newRow("German Y where US has Z") << german << 6 << "Y" << none;
        QTest::newRow("German Z where US has Y") << german << 16 << "Z" << none;
        QTest::newRow("German umlaut capitalised") << german << 33 << "Ü" << none;
        QTest::newRow("German sharp s keeps its question mark") << german << 27 << "ß" << std::optional<QString>("?");
        QTest::newRow("Japanese yen key") << japanese << 93 << "¥" << std::optional<QString>("|");
        QTest::newRow("same non-letter plain and shifted shows it alone") << japanese << 94 << "_" << none;
        QTest::newRow("lower-case letter over another letter shows both")
            << odd({{0, {"a", "å"}}}) << 0 << "a" << std::optional<QString>("å");
        QTest::newRow("control characters trimmed at both ends")
            << odd({{41, {"\x1b;\r", "\u200E:\x7f"}}}) << 41 << ";" << std::optional<QString>(":");
        // Eight UTF-16 units is the most a legend may hold. Nine are dropped, and key 1 falls back
        // to S.
        QTest::newRow("eight units fit") << odd({{0, {"abcdefgh", "ABCDEFGH"}}}) << 0 << "ABCDEFGH" << none;
        QTest::newRow("nine units do not") << odd({{1, {"abcdefghi", "ABCDEFGHI"}}}) << 1 << "S" << none;
        // A source whose A key types only a carriage return counts as typing nothing, so the
        // fallback A is shown.
        QTest::newRow("carriage return counts as nothing")
            << current(SimInputSources::carriageReturnOnA()) << 0 << "A" << none;
        QTest::newRow("no source at all") << noSource << 18 << "1" << none;
        QTest::newRow("no source and no fallback") << noSource << 49 << "" << none;
        // A current source without layout data is skipped in favour of the ASCII-capable one, here
        // French.
        QTest::newRow("source without layout data gives way to the ASCII-capable one")
            << SourceSetup([](SimInputSources& s) {
                   s.setCurrentSources(SimInputSources::withoutKeyLayoutData(), SimInputSources::french());
               })
            << 18 << "&" << std::optional<QString>("1");
        QTest::newRow("an ASCII-capable source without layout data gives nothing")
            << SourceSetup([](SimInputSources& s) {
                   const auto source = SimInputSources::withoutKeyLayoutData();
                   s.setCurrentSources(source, source);
               })
            << 18 << "1" << none;
        QTest::newRow("no ASCII-capable source either") << SourceSetup([](SimInputSources& s) {
            s.setCurrentSources(SimInputSources::withoutKeyLayoutData(), std::nullopt);
        }) << 50 << "`" << none;
        // Layout data that fails to translate ends as if there were none: the fallback 1 with no
        // secondary.
        QTest::newRow("unreadable layout data fails the translation")
            << current(KeyboardInputSource{QStringLiteral("broken"), QByteArray("\x01\x02not a layout")}) << 18 << "1"
            << none;
    }

    void legendsComeFromTheSourceOrTheFallbackTable()
    {
        QFETCH(SourceSetup, setup);
        QFETCH(int, keyCode);
        QFETCH(QString, primary);
        QFETCH(std::optional<QString>, secondary);
        SimInputSources sources;
        setup(sources);
        // A fresh provider reads the sources as the setup left them.
        const auto legend = KeyboardLabelProvider(sources).legend(quint16(keyCode));
        QCOMPARE(legend.primary, primary);
        QCOMPARE(legend.secondary.value_or(QStringLiteral("<none>")), secondary.value_or(QStringLiteral("<none>")));
    }

    void capitalsDoNotFollowTheUsersLocale()
    {
        const QLocale saved;
        // Under a Turkish default locale, upper-casing could turn key 34's letter into the dotted
        // capital. The legend must still be I.
        QLocale::setDefault(QLocale(QStringLiteral("tr_TR")));
        SimInputSources sources;
        const auto legend = KeyboardLabelProvider(sources).legend(34);
        // The default is restored before the comparison, since a failing QCOMPARE returns early
        // and would leave Turkish set for later tests.
        QLocale::setDefault(saved);
        QCOMPARE(legend.primary, QStringLiteral("I")); // not the Turkish dotted capital
    }

    void bindingAndAlphanumericTables()
    {
        // The order matters: this is compared as a list, not as a set.
        const QList<quint16> preferred{38, 40, 37, 4,  41, 3,  2,  1,  0,  5,  9,  11, 45, 46, 12, 13,
                                       14, 15, 17, 16, 32, 34, 31, 35, 6,  7,  8,  18, 19, 20, 21, 23,
                                       22, 26, 28, 25, 29, 27, 24, 33, 30, 42, 39, 43, 47, 44, 50};
        QCOMPARE(KeyboardLayout::preferredBindingKeyCodes(), preferred);

        // The preferred codes are exactly the printable keys of the ANSI board, and the letter and
        // digit keys are among them.
        SimInputSources sources;
        const KeyboardLayout ansi(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, sources);
        QSet<quint16> printable;
        for (const auto& key : ansi.keys)
            if (key.kind.kindCase() == Kind::Case::printable)
                printable.insert(*key.keyCode);
        // As a set, the preferred codes must be exactly the printable ANSI keys.
        QCOMPARE(printable, QSet<quint16>(preferred.cbegin(), preferred.cend()));

        const auto& alphanumeric = KeyboardLayout::alphanumericKeyCodes();
        const auto& byCharacter = KeyboardLayout::alphanumericKeyCodesByCharacter();
        // The values of the table keyed by character must form the same set as the alphanumeric
        // codes.
        QCOMPARE(alphanumeric, QSet<quint16>(byCharacter.cbegin(), byCharacter.cend()));
        QCOMPARE(alphanumeric.size(), 36);
        QVERIFY(printable.contains(alphanumeric));
        // 41, the semicolon, and 50 are printable but not alphanumeric.
        QVERIFY(!alphanumeric.contains(41) && !alphanumeric.contains(50));
    }

    void theKeyboardTypeChoosesTheGeometry_data()
    {
        QTest::addColumn<quint32>("keyboardType");
        QTest::addColumn<KeyboardPhysicalLayout>("expected");
        QTest::newRow("ANSI") << SimInputSources::ansiKeyboardType << KeyboardPhysicalLayout::ansi;
        QTest::newRow("ISO") << SimInputSources::isoKeyboardType << KeyboardPhysicalLayout::iso;
        QTest::newRow("JIS") << SimInputSources::jisKeyboardType << KeyboardPhysicalLayout::jis;
        // A type the code doesn't know falls back to the ANSI board.
        QTest::newRow("unknown type") << quint32(99) << KeyboardPhysicalLayout::ansi;
    }

    void theKeyboardTypeChoosesTheGeometry()
    {
        QFETCH(quint32, keyboardType);
        QFETCH(KeyboardPhysicalLayout, expected);
        SimInputSources sources;
        sources.setKeyboardType(keyboardType);
        QCOMPARE(toString(currentKeyboardPhysicalLayout(sources)), toString(expected));
    }

    void layoutTypesMapToGeometries()
    {
        // Only the exact codes, in capitals and with the trailing space, pick ISO or JIS. A zero
        // byte in place of the space, lower case, ANSI itself or the unknown type all give ANSI.
        QCOMPARE(toString(keyboardPhysicalLayout(platform::fourCharCode("ISO "))), QStringLiteral("iso"));
        QCOMPARE(toString(keyboardPhysicalLayout(platform::fourCharCode("JIS "))), QStringLiteral("jis"));
        QCOMPARE(toString(keyboardPhysicalLayout(platform::fourCharCode("ANSI"))), QStringLiteral("ansi"));
        QCOMPARE(toString(keyboardPhysicalLayout(platform::fourCharCode("ISO\0"))), QStringLiteral("ansi"));
        QCOMPARE(toString(keyboardPhysicalLayout(platform::fourCharCode("iso "))), QStringLiteral("ansi"));
        QCOMPARE(toString(keyboardPhysicalLayout(InputSources::unknownLayoutType)), QStringLiteral("ansi"));
        QCOMPARE(toString(KeyboardPhysicalLayout::jis), QStringLiteral("jis"));
    }

    void theStylesNamesAreTranslated()
    {
        UserDefaults defaults;
        AppLocalization::Options options;
        // German is both the preferred and the chosen language. The localization is the shared one
        // only while the style name is read.
        options.preferredLanguages = QStringList{QStringLiteral("de")};
        AppLocalization localization(defaults, options);
        localization.setLanguage(AppLanguage::German);
        AppLocalization::setShared(&localization);
        const QString classic = displayName(KeyboardLegendStyle::classic);
        // Cleared before the comparison, so the shared pointer never outlives the local object,
        // even if the check fails.
        AppLocalization::setShared(nullptr);
        QCOMPARE(classic, QStringLiteral("Klassisch"));
    }
};

// No GUI application object is created, as nothing in these tests paints.
QTEST_GUILESS_MAIN(TestKeyboardLayout)
#include "tst_keyboardlayout.moc"
