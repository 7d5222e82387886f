/*
 * Checks WindowShortcutAssigner, which gives each window id one key from a candidate list. assign
 * weighs previous bindings, title initials and the active window, plus nearness on a drawn
 * keyboard when key frames are given. adjacentKeyCodes and nearestFreeKey supply that nearness,
 * and letterKey reads the initial from a title. Keys are codes from the keyboard layout's
 * alphanumeric table, so test data is written as characters and mapped through code, and assign
 * rows are parsed from short id=key strings.
 */
#include "common/KeyboardLayout.h"
#include "windows/WindowShortcutAssigner.h"

#include <QTest>

using namespace quillora;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<quint16>)

namespace {

quint16 code(QChar c)
{
    // A character missing from the table yields 0 from QHash::value.
    return KeyboardLayout::alphanumericKeyCodesByCharacter().value(c);
}

QList<quint16> codes(const QString& keys)
{
    QList<quint16> out;
    for (QChar c : keys)
        out << code(c);
    return out;
}

// The letter and digit keys of the drawn keyboard: keys 220 by 219, 244 apart across and 243
// down, each row set off from the one above as on an ANSI keyboard.
QMap<quint16, QRectF> board()
{
    // Rows start at 244, 366, 427 and 549 across, so each row shifts 122, 61 and 122 from the one
    // above.
    const struct {
        const char* keys;
        double x;
    } rows[] = {{"1234567890", 244}, {"qwertyuiop", 366}, {"asdfghjkl", 427}, {"zxcvbnm", 549}};
    QMap<quint16, QRectF> frames;
    double y = 0;
    for (const auto& row : rows) {
        double x = row.x;
        // For example, M is the seventh key of the fourth row, so it spans 2013 to 2233 across at
        // 729 down.
        for (const char* k = row.keys; *k; ++k, x += 244)
            frames.insert(code(QLatin1Char(*k)), QRectF(x, y, 220, 219));
        y += 243;
    }
    return frames;
}

// "mail=m,maps=a" -> {mail: M, maps: A}.
QHash<QString, quint16> bindings(const QString& text)
{
    QHash<QString, quint16> out;
    for (const QString& pair : text.split(',', Qt::SkipEmptyParts))
        out.insert(pair.section('=', 0, 0), code(pair.section('=', 1)[0]));
    return out;
}

} // namespace

class TestWindowShortcutAssigner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void assign_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("titles"); // by position; "" for no title
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("candidates");
        QTest::addColumn<std::optional<QString>>("active");
        QTest::addColumn<bool>("withFrames");
        QTest::addColumn<QString>("expected");

        const QStringList mailMaps{"mail", "maps"};
        const QStringList mailMapsTitles{"Mail", "Maps"};
        const std::optional<QString> noActive;
        QTest::newRow("no items") << QStringList{} << QStringList{} << ""
                                  << "ma" << noActive << false << "";
        QTest::newRow("no candidates") << mailMaps << mailMapsTitles << ""
                                       << "" << noActive << true << "";
        // mail is first and takes its initial M. Then maps finds M taken and gets the first free
        // candidate, A.
        QTest::newRow("first in order gets the initial, the other the first free key")
            << mailMaps << mailMapsTitles << ""
            << "mapq" << noActive << false << "mail=m,maps=a";
        // With three items the previous P, third in mapq, is kept, and the third item, whose X is
        // not offered, falls to A.
        QTest::newRow("previous key in the pool and free is kept")
            << QStringList{"mail", "maps", "xcode"} << QStringList{"Mail", "Maps", "Xcode"} << "maps=p"
            << "mapq" << noActive << false << "mail=m,maps=p,xcode=a";
        // With two items P is fourth in maqp, and it is expected to be dropped, so maps takes the
        // fill, A.
        QTest::newRow("previous key beyond the pool is not kept") << mailMaps << mailMapsTitles << "maps=p"
                                                                  << "maqp" << noActive << false << "mail=m,maps=a";
        // The third item's initial A outranks the previous A of maps even though that item is
        // listed last; maps then gets P.
        QTest::newRow("previous key claimed by another's initial is not kept")
            << QStringList{"mail", "maps", "apple"} << QStringList{"Mail", "Maps", "Apple"} << "maps=a"
            << "mapq" << noActive << false << "mail=m,maps=p,apple=a";
        QTest::newRow("previous key already given out is not kept")
            << QStringList{"one", "two"} << QStringList{"", ""} << "one=b,two=b"
            << "ab" << noActive << false << "one=b,two=a";
        QTest::newRow("the active window first wins its initial")
            << mailMaps << mailMapsTitles << ""
            << "mapq" << std::optional<QString>("maps") << false << "maps=m,mail=a";
        QTest::newRow("an active window not listed changes nothing")
            << mailMaps << mailMapsTitles << ""
            << "mapq" << std::optional<QString>("notes") << false << "mail=m,maps=a";
        // For maps, M is taken. Among M's neighbours J, K and N, N lies beside it 244 across while
        // J and K are about 272 away diagonally, so N wins even over the previous Q.
        QTest::newRow("with frames: the nearest neighbour of the initial")
            << mailMaps << mailMapsTitles << "maps=q"
            << "mqjkn" << noActive << true << "mail=m,maps=n";
        // J and K are both about 272 from M, so candidate order decides in this row and the next.
        QTest::newRow("with frames: equally near neighbours go by candidate order")
            << mailMaps << mailMapsTitles << ""
            << "mqkj" << noActive << true << "mail=m,maps=k";
        QTest::newRow("with frames: equally near neighbours, the other order")
            << mailMaps << mailMapsTitles << ""
            << "mqjk" << noActive << true << "mail=m,maps=j";
        // None of M's neighbours are offered. H, about 439 away, is nearer than B, two keys along
        // at 488.
        QTest::newRow("with frames: the next ring when the first holds no free key")
            << mailMaps << mailMapsTitles << ""
            << "mqbh" << noActive << true << "mail=m,maps=h";
        // Z is not offered. X beside it is 244 away and A above about 272, so X.
        QTest::newRow("with frames: a letter that is not offered looks around itself")
            << QStringList{"zoom"} << QStringList{"Zoom"} << ""
            << "aqx" << noActive << true << "zoom=x";
        // With no frames there is no nearness, so the first free candidate, A.
        QTest::newRow("without frames: a letter that is not offered takes the fill")
            << QStringList{"zoom"} << QStringList{"Zoom"} << ""
            << "aqx" << noActive << false << "zoom=a";
        // With two items the pool is Q and X, so the previous X is kept and u2 takes Q.
        QTest::newRow("without frames: a letter that is not offered keeps its previous key")
            << QStringList{"zoom", "u2"} << QStringList{"Zoom", ""} << "zoom=x"
            << "qxa" << noActive << false << "zoom=x,u2=q";
        // Only three keys, so a4 and a5 get nothing.
        QTest::newRow("five untitled items and three keys")
            << QStringList{"a1", "a2", "a3", "a4", "a5"} << QStringList{"", "", "", "", ""} << ""
            << "qwe" << noActive << false << "a1=q,a2=w,a3=e";
        QTest::newRow("a key listed twice is given once")
            << QStringList{"u1", "u2", "u3"} << QStringList{"", "", ""} << ""
            << "aab" << noActive << false << "u1=a,u2=b";
        // The initial Z is claimed by zed, so u1 takes A and u2 is left without a key.
        QTest::newRow("the fill stops at the first item it cannot serve")
            << QStringList{"u1", "u2", "zed"} << QStringList{"", "", "Zed"} << ""
            << "az" << noActive << false << "u1=a,zed=z";
        QTest::newRow("an identifier listed twice is one item")
            << QStringList{"mail", "mail", "maps"} << QStringList{"Mail", "Mail", "Maps"} << ""
            << "mab" << noActive << false << "mail=m,maps=a";
    }

    void assign()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, titles);
        QFETCH(QString, previous);
        QFETCH(QString, candidates);
        QFETCH(std::optional<QString>, active);
        QFETCH(bool, withFrames);
        QFETCH(QString, expected);

        // Untitled items get no entry at all, not an empty title.
        QHash<QString, QString> titlesByID;
        for (int i = 0; i < ids.size(); ++i)
            if (!titles[i].isEmpty())
                titlesByID.insert(ids[i], titles[i]);
        // An empty frame map stands for no drawn keyboard.
        const auto result = WindowShortcutAssigner::assign(ids, bindings(previous), codes(candidates), titlesByID,
                                                           active, withFrames ? board() : QMap<quint16, QRectF>());
        QCOMPARE(result, bindings(expected));
    }

    void neighbours()
    {
        const auto neighbors = WindowShortcutAssigner::adjacentKeyCodes(board());
        // Beside it and the two keys of the row above that overlap it; never two places away.
        QCOMPARE(neighbors.value(code('m')), (QList<quint16>{code('j'), code('k'), code('n')}));
        // G has neighbours on both sides, T and Y above it, and V and B below it.
        QCOMPARE(neighbors.value(code('g')),
                 (QList<quint16>{code('f'), code('h'), code('v'), code('b'), code('y'), code('t')}));
        QVERIFY(!neighbors.value(code('m')).contains(code('b')));
        // Ascending key codes, every key listed.
        QCOMPARE(neighbors.size(), board().size());
        for (const auto& list : neighbors)
            QVERIFY(std::is_sorted(list.begin(), list.end()));
    }

    void nearestFreeKeySkipsClaimedAndUsedKeys()
    {
        const auto frames = board();
        const auto neighbors = WindowShortcutAssigner::adjacentKeyCodes(frames);
        const QList<quint16> candidates = codes("njkq");
        QHash<quint16, QString> claims{{code('n'), "notes"}};
        // N is nearest but claimed by another item, J is used: K.
        QCOMPARE(WindowShortcutAssigner::nearestFreeKey(code('m'), candidates, {code('j')}, frames, neighbors, claims,
                                                        "maps"),
                 std::optional<quint16>(code('k')));
        // An item may take a key it claims itself.
        QCOMPARE(WindowShortcutAssigner::nearestFreeKey(code('m'), candidates, {}, frames, neighbors, claims, "notes"),
                 std::optional<quint16>(code('n')));
        // Never the key itself, and nothing without a frame for it.
        QCOMPARE(WindowShortcutAssigner::nearestFreeKey(code('m'), codes("m"), {}, frames, neighbors, {}, "maps"),
                 std::nullopt);
        QCOMPARE(WindowShortcutAssigner::nearestFreeKey(999, candidates, {}, frames, neighbors, {}, "maps"),
                 std::nullopt);
    }

    void letterKey_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<quint16>>("key");
        // Leading spaces and line breaks are skipped, and lower case counts.
        QTest::newRow("spaces around a lower-case word") << "  safari \n" << std::optional<quint16>(1);
        QTest::newRow("capital") << "Mail" << std::optional<quint16>(46);
        QTest::newRow("digit") << "1Password" << std::optional<quint16>(18);
        // Only unaccented ASCII letters and digits give a key. A plain e followed by a combining
        // accent also gives none, so the whole first character is read, not just its first code
        // unit.
        QTest::newRow("accented capital") << QString::fromUtf8("Éclair") << std::optional<quint16>();
        QTest::newRow("letter with a combining accent")
            << QString::fromUtf8("e\u0301clair") << std::optional<quint16>();
        QTest::newRow("opening parenthesis") << "(draft)" << std::optional<quint16>();
        QTest::newRow("emoji") << QString::fromUtf8("🙂 smile") << std::optional<quint16>();
        // A full-width letter is not folded to its ASCII form.
        QTest::newRow("full-width letter") << QString::fromUtf8("ｍail") << std::optional<quint16>();
        QTest::newRow("blank") << "   " << std::optional<quint16>();
    }

    void letterKey()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<quint16>, key);
        QCOMPARE(WindowShortcutAssigner::letterKey(title), key);
    }
};

QTEST_GUILESS_MAIN(TestWindowShortcutAssigner)
#include "tst_windowshortcutassigner.moc"
