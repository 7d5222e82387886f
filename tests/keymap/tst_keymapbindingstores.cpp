/*
 * Checks the four Keymap stores that keep window shortcuts, hidden windows, running-application
 * bindings and favourite applications in UserDefaults, each under its own key. Window bindings and
 * hidden windows are stored as compact JSON bytes. Loading them rejects the whole value on any
 * malformed entry, and saving writes members in UTF-16 order of their names, so equal content
 * gives equal bytes. Running bindings and favourites are stored as dictionaries: entries whose key
 * code is out of range or unreadable are dropped one by one, but a value of the wrong type empties
 * the whole load. A timing check holds saving to the same order of cost as reading.
 */
#include "base/UserDefaults.h"
#include "keymap/FavoriteAppBindingStore.h"
#include "keymap/HiddenKeymapWindowStore.h"
#include "keymap/RunningAppBindingStore.h"
#include "keymap/WindowShortcutBindingStore.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

using WindowBindings = WindowShortcutBindingStore::Bindings;
using Favorites = FavoriteAppBindingStore::Favorites;

// Registered so that QTest data columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(quillora::WindowShortcutBindingStore::Bindings)
Q_DECLARE_METATYPE(quillora::RunningAppBindingStore::Bindings)
Q_DECLARE_METATYPE(quillora::FavoriteAppBindingStore::Favorites)
Q_DECLARE_METATYPE(std::optional<quint16>)

namespace {

// The keys each store must report and write under, fixed here so that a store using another key
// fails storesUseTheirOwnKeys.
const QString windowKey = QStringLiteral("keymap.windowBindings");
const QString hiddenKey = QStringLiteral("keymap.hiddenWindows");
const QString runningKey = QStringLiteral("keymap.runningAppBindings");
const QString favoritesKey = QStringLiteral("keymap.favoriteApps");

// Builds a QVariantMap from pairs. A repeated key keeps its last value, since insert replaces.
QVariantMap dictionary(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

} // namespace

class TestKeymapBindingStores : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storesUseTheirOwnKeys()
    {
        UserDefaults defaults;
        QCOMPARE(WindowShortcutBindingStore(defaults).storageKey(), windowKey);
        QCOMPARE(HiddenKeymapWindowStore(defaults).storageKey(), hiddenKey);
        QCOMPARE(RunningAppBindingStore(defaults).storageKey(), runningKey);
        QCOMPARE(FavoriteAppBindingStore(defaults).storageKey(), favoritesKey);
    }

    // Window bindings: all or nothing.

    void windowBindingsLoad_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<WindowBindings>("expected");

        // Codes 0 and 65535 are the two ends of the quint16 range and must load. A code outside
        // that range, a negative, fractional or text code, or a wrong shape anywhere makes the
        // whole load empty.
        const WindowBindings both{{"mail", {{"w1", 38}, {"w2", 0}}}, {"notes", {{"n", 65535}}}};
        auto json = [](const char* text) { return QVariant(QByteArray(text)); };
        QTest::newRow("valid, with the extreme codes")
            << json(R"({"mail":{"w1":38,"w2":0},"notes":{"n":65535}})") << both;
        QTest::newRow("an application without windows") << json(R"({"mail":{}})") << WindowBindings{{"mail", {}}};
        // JSON numbers carry no integer type, so 38.0 loads as 38; only whole values are accepted.
        QTest::newRow("a whole number written with a fraction")
            << json(R"({"mail":{"w":38.0}})") << WindowBindings{{"mail", {{"w", 38}}}};
        QTest::newRow("one code 70000 empties every application")
            << json(R"({"mail":{"w1":38},"notes":{"n":70000}})") << WindowBindings{};
        QTest::newRow("one code -1") << json(R"({"mail":{"w1":38},"notes":{"n":-1}})") << WindowBindings{};
        QTest::newRow("one code 1.5") << json(R"({"mail":{"w1":38},"notes":{"n":1.5}})") << WindowBindings{};
        QTest::newRow("a code as text") << json(R"({"mail":{"w1":38,"w2":"4"}})") << WindowBindings{};
        QTest::newRow("an application holding an array")
            << json(R"({"mail":{"w1":38},"notes":[4]})") << WindowBindings{};
        QTest::newRow("top level an array") << json(R"([{"mail":{"w1":38}}])") << WindowBindings{};
        // The closing brace is missing, so the text does not parse as JSON.
        QTest::newRow("not JSON") << json(R"({"mail":{"w1":38})") << WindowBindings{};
        // Only byte data is parsed; the same JSON held as a QString loads nothing.
        QTest::newRow("JSON text stored as text, not data")
            << QVariant(QStringLiteral(R"({"mail":{"w1":38}})")) << WindowBindings{};
        QTest::newRow("a dictionary") << QVariant(dictionary({{"mail", 38}})) << WindowBindings{};
    }

    void windowBindingsLoad()
    {
        QFETCH(QVariant, stored);
        QFETCH(WindowBindings, expected);
        UserDefaults defaults;
        // setValue stores the variant as given, so each row shows the store the raw form it will
        // find.
        defaults.setValue(windowKey, stored);
        QCOMPARE(WindowShortcutBindingStore(defaults).load(), expected);
    }

    void windowBindingsSaveCompactJsonThatRoundTrips()
    {
        UserDefaults defaults;
        WindowShortcutBindingStore store(defaults);
        QVERIFY(store.load().isEmpty()); // nothing stored yet

        store.save({{"mail", {{"w1", 38}}}});
        // Compact JSON, with no spaces between tokens.
        QCOMPARE(defaults.dataValue(windowKey), QByteArray(R"({"mail":{"w1":38}})"));

        // Also covers an application with no windows and non-ASCII names.
        const WindowBindings many{{"mail", {{"w1", 38}, {"w2", 65535}, {"w3", 0}}}, {"notes", {}}, {"é", {{"ü", 7}}}};
        store.save(many);
        QCOMPARE(store.load(), many);
        // dataValue returns an optional, and -> reaches the stored bytes.
        QVERIFY(!defaults.dataValue(windowKey)->contains(' '));
    }

    // The stored bytes are what they always were: compact JSON whose members follow their names
    // in UTF-16 order (a character beyond U+FFFF before U+FB01), the lists as they were given.
    void savedValuesKeepTheirBytes()
    {
        UserDefaults defaults;
        // In UTF-16 this character is a surrogate pair whose first unit, 0xD83D, is below 0xFB01,
        // so it sorts before the ligature even though its code point is higher.
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        const QString ligature(QChar(0xFB01));
        // In the mail member, "B" (0x42) sorts before "a" (0x61), and "window-10" before
        // "window-2" because '1' is below '2'. The empty name sorts first at both levels.
        WindowShortcutBindingStore(defaults).save({
            {"mail", {{"window-10", 3}, {"window-2", 40}, {"B", 0}, {"a", 65535}}},
            {QStringLiteral("é"), {{emoji, 1}, {ligature, 2}, {"", 7}}},
            {"Mail", {}},
            {emoji + "app", {{"w", 12}}},
            {"", {{"x", 5}}},
        });
        QCOMPARE(QString::fromUtf8(*defaults.dataValue(windowKey)),
                 QStringLiteral(R"({"":{"x":5},"Mail":{},"mail":{"B":0,"a":65535,"window-10":3,"window-2":40},)")
                     + QStringLiteral(R"("é":{"":7,"😀":1,"ﬁ":2},"😀app":{"w":12}})"));

        // Application names are sorted: "Notes" comes before "mail", which comes before "notes".
        // The list for the ligature keeps the emoji ahead of "a", which is not UTF-16 order.
        HiddenKeymapWindowStore(defaults).save(
            {{"mail", {"window-10", "window-2"}}, {emoji, {ligature}}, {ligature, {emoji, "a"}}, {"Notes", {}}, {"notes", {"n"}}});
        QCOMPARE(QString::fromUtf8(*defaults.dataValue(hiddenKey)),
                 QStringLiteral(R"({"Notes":[],"mail":["window-10","window-2"],"notes":["n"],"😀":["ﬁ"],"ﬁ":["😀","a"]})"));
    }

    // Saving takes time in proportion to what is saved, as reading it back does: a value built
    // by moving its members on every insert took ten times as long as reading for 100,000
    // windows (2.5 s at release speed), and more the more there were. Measured against the
    // reading on the same machine at the same moment, so that a loaded machine slows both.
    void savingIsAsQuickAsReading_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("keys of 100,000 windows of one application") << false;
        QTest::newRow("hidden windows of 100,000 applications") << true;
    }

    void savingIsAsQuickAsReading()
    {
        QFETCH(bool, hidden);
        constexpr int many = 100000;
        UserDefaults defaults;
        WindowBindings windows;
        HiddenKeymapWindowStore::HiddenWindows hiddenWindows;
        for (int i = 0; i < many; ++i) {
            // One case gives 100,000 windows to one application, the other one window to each of
            // 100,000 applications.
            const QString id = QStringLiteral("window-%1").arg(i);
            if (hidden)
                hiddenWindows.insert(QStringLiteral("com.example.app%1").arg(i), {id});
            else
                windows["com.example.front"].insert(id, quint16(i % 128));
        }
        WindowShortcutBindingStore windowStore(defaults);
        HiddenKeymapWindowStore hiddenStore(defaults);
        QElapsedTimer timer;
        timer.start();
        hidden ? hiddenStore.save(hiddenWindows) : windowStore.save(windows);
        // restart returns the save time and starts timing the load, so each is measured alone.
        const qint64 saving = timer.restart();
        if (hidden)
            QCOMPARE(hiddenStore.load(), hiddenWindows);
        else
            QCOMPARE(windowStore.load(), windows);
        const qint64 reading = timer.elapsed();
        // Saving may take up to five times the reading time plus 20 ms, so short runs on a busy
        // machine do not fail on noise.
        QVERIFY2(saving <= 5 * reading + 20,
                 qPrintable(QStringLiteral("saved in %1 ms, read in %2 ms").arg(saving).arg(reading)));
    }

    void idsThatAreNotValidUtf16RoundTrip()
    {
        // A lone surrogate has no UTF-8 form; it must come back as it went in, not as a
        // replacement character that would name another window.
        UserDefaults defaults;
        WindowShortcutBindingStore windows(defaults);
        HiddenKeymapWindowStore hidden(defaults);
        // 0xD800 is a high surrogate with no low surrogate after it.
        const QString loneSurrogate = QStringLiteral("w") + QChar(0xD800);
        windows.save({{"mail", {{loneSurrogate, 40}}}});
        // hide takes the window id first and the application id second.
        hidden.hide(loneSurrogate, "mail");
        QCOMPARE(windows.load(), (WindowBindings{{"mail", {{loneSurrogate, 40}}}}));
        QCOMPARE(hidden.hiddenWindowIDs("mail"), QSet<QString>{loneSurrogate});
    }

    // Hidden windows.

    void hidingKeepsTheListSortedAndAlwaysRewrites()
    {
        UserDefaults defaults;
        HiddenKeymapWindowStore store(defaults);
        // Inserted out of order. The loaded list comes back sorted, with "window-10" before
        // "window-2" as text order gives.
        store.hide("window-2", "mail");
        store.hide("window-10", "mail");
        store.hide("n", "notes");
        QCOMPARE(store.load(),
                 (HiddenKeymapWindowStore::HiddenWindows{{"mail", {"window-10", "window-2"}}, {"notes", {"n"}}}));
        QCOMPARE(store.hiddenWindowIDs("mail"), (QSet<QString>{"window-2", "window-10"}));
        QCOMPARE(store.hiddenWindowIDs("maps"), QSet<QString>());

        // The same list, spelt out loosely: hiding a window already hidden writes it out anew.
        defaults.setData(hiddenKey, R"({ "mail" : [ "window-10", "window-2" ] })");
        QSignalSpy writes(&defaults, &UserDefaults::valueChanged);
        store.hide("window-2", "mail");
        QCOMPARE(writes.count(), 1);
        QCOMPARE(defaults.dataValue(hiddenKey), QByteArray(R"({"mail":["window-10","window-2"]})"));
    }

    void sortedWindowIDs_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("expected");

        const QString ligature(QChar(0xFB01));
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        const QString composed(QChar(0xE9)); // é
        const QString decomposed = QStringLiteral("e\u0301"); // é as e and a combining accent
        // Byte order of ASCII puts upper case before lower case, and "window-10" before
        // "window-2".
        QTest::newRow("ASCII in byte order") << QStringList{"b", "window-2", "B", "window-10", "a"}
                                             << QStringList{"B", "a", "b", "window-10", "window-2"};
        QTest::newRow("repeats dropped") << QStringList{"w", "v", "w"} << QStringList{"v", "w"};
        QTest::newRow("a character beyond U+FFFF after one below it")
            << QStringList{emoji, ligature} << QStringList{ligature, emoji};
        // Sorting goes by composed form: e followed by U+0301 composes to U+00E9, which sorts
        // after "f".
        QTest::newRow("by the composed form") << QStringList{decomposed, "f"} << QStringList{"f", decomposed};
        // The two spellings sort to the same place and are both kept, side by side, rather than
        // one being dropped as a repeat.
        QTest::newRow("spellings of one text side by side")
            << QStringList{"f", decomposed, composed, "d"} << QStringList{"d", "f", decomposed, composed};
    }

    void sortedWindowIDs()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, expected);
        QCOMPARE(HiddenKeymapWindowStore::sortedWindowIDs(ids), expected);
    }

    void unreadableHiddenWindowsReadAsEmpty_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("a number in a list") << QVariant(QByteArray(R"({"mail":["w1",2]})"));
        QTest::newRow("a text instead of a list") << QVariant(QByteArray(R"({"mail":["w1"],"notes":"n"})"));
        QTest::newRow("top level an array") << QVariant(QByteArray(R"([["w1"]])"));
        // A bare word, not a JSON document.
        QTest::newRow("not JSON") << QVariant(QByteArray("mail"));
        // A QStringList, not bytes, so there is nothing to parse.
        QTest::newRow("a text list, not data") << QVariant(QStringList{"w1"});
    }

    void unreadableHiddenWindowsReadAsEmpty()
    {
        QFETCH(QVariant, stored);
        UserDefaults defaults;
        defaults.setValue(hiddenKey, stored);
        HiddenKeymapWindowStore store(defaults);
        QVERIFY(store.load().isEmpty());
        QVERIFY(store.hiddenWindowIDs("mail").isEmpty());

        // hide on a damaged value starts from empty, so only the new entry is written.
        store.hide("w2", "notes"); // the next write replaces the damaged value
        QCOMPARE(defaults.dataValue(hiddenKey), QByteArray(R"({"notes":["w2"]})"));
    }

    // Running applications.

    void runningBindingsLoad_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<RunningAppBindingStore::Bindings>("expected");

        // Integer codes outside 0..65535 are dropped one at a time, and the rest survive.
        QTest::newRow("codes out of range dropped one by one")
            << QVariant(dictionary({{"mail", 12}, {"notes", 70000}, {"maps", -1}, {"music", 65535}}))
            << RunningAppBindingStore::Bindings{{"mail", 12}, {"music", 65535}};
        // A wrong value type empties everything, even "3" or 3.0, whose number would be a valid
        // code.
        QTest::newRow("one text value empties it")
            << QVariant(dictionary({{"mail", 12}, {"notes", QStringLiteral("3")}}))
            << RunningAppBindingStore::Bindings{};
        QTest::newRow("one double value empties it")
            << QVariant(dictionary({{"mail", 12}, {"notes", 3.0}})) << RunningAppBindingStore::Bindings{};
        // The top level is a number rather than a dictionary.
        QTest::newRow("not a dictionary") << QVariant(qint64(12)) << RunningAppBindingStore::Bindings{};
    }

    void runningBindingsLoad()
    {
        QFETCH(QVariant, stored);
        QFETCH(RunningAppBindingStore::Bindings, expected);
        UserDefaults defaults;
        defaults.setValue(runningKey, stored);
        QCOMPARE(RunningAppBindingStore(defaults).load(), expected);
    }

    void runningBindingsSaveIntegers()
    {
        UserDefaults defaults;
        // The earlier "old" entry is replaced, not merged with the new bindings.
        defaults.setDictionary(runningKey, dictionary({{"old", 3}}));
        RunningAppBindingStore store(defaults);
        store.save({{"mail", 12}, {"notes", 65535}});
        QCOMPARE(defaults.dictionaryValue(runningKey), dictionary({{"mail", qint64(12)}, {"notes", qint64(65535)}}));
        // Codes are stored as 64-bit integers, whatever width they were given in.
        QCOMPARE(defaults.dictionaryValue(runningKey)->value("mail").typeId(), int(QMetaType::LongLong));
    }

    // Favourites.

    void parseKeyCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<quint16>>("expected");
        const std::optional<quint16> none;
        // Accepted text is one optional sign followed by ASCII digits, with a value from 0 to
        // 65535. Leading zeros and "-0" are allowed.
        QTest::newRow("plain") << "38" << std::optional<quint16>(38);
        QTest::newRow("plus sign") << "+40" << std::optional<quint16>(40);
        QTest::newRow("minus zero") << "-0" << std::optional<quint16>(0);
        QTest::newRow("leading zeros") << "0007" << std::optional<quint16>(7);
        QTest::newRow("largest") << "65535" << std::optional<quint16>(65535);
        QTest::newRow("too large") << "65536" << none;
        // Too many digits for any integer type must be rejected rather than wrapping round.
        QTest::newRow("far too large") << "99999999999999999999" << none;
        QTest::newRow("negative") << "-1" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("sign alone") << "+" << none;
        QTest::newRow("two signs") << "+-4" << none;
        QTest::newRow("letter") << "x" << none;
        QTest::newRow("trailing letter") << "4x" << none;
        QTest::newRow("space") << " 4" << none;
        QTest::newRow("fraction") << "4.0" << none;
        // Only ASCII digits count, so this Unicode digit is rejected.
        QTest::newRow("non-ASCII digit") << QStringLiteral("\u0664") << none; // Arabic-Indic four
    }

    void parseKeyCode()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<quint16>, expected);
        QCOMPARE(FavoriteAppBindingStore::parseKeyCode(text), expected);
    }

    void favoritesLoad_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<Favorites>("expected");

        // Favourites are keyed by code text. Keys that do not parse are dropped one at a time, and
        // "+40" loads as 40.
        QTest::newRow("keys that are not codes dropped one by one")
            << dictionary({{"38", "mail"}, {"x", "notes"}, {"+40", "maps"}}) << Favorites{{38, "mail"}, {40, "maps"}};
        QTest::newRow("minus zero") << dictionary({{"-0", "mail"}}) << Favorites{{0, "mail"}};
        // Values must be text, so one number value empties the whole load.
        QTest::newRow("one number value empties it") << dictionary({{"38", "mail"}, {"40", qint64(7)}}) << Favorites{};
        // Three spellings of code 7 compete, and the plain "7" wins over "07" and "+7".
        QTest::newRow("two spellings of one code: the plain one wins")
            << dictionary({{"07", "notes"}, {"7", "mail"}, {"+7", "maps"}}) << Favorites{{7, "mail"}};
        // With no plain spelling, QMap's key order decides: '+' (0x2B) comes before '0' (0x30), so
        // "+7" is first and maps wins.
        QTest::newRow("two spellings, neither plain: the first in text order")
            << dictionary({{"07", "notes"}, {"+7", "maps"}}) << Favorites{{7, "maps"}};
    }

    void favoritesLoad()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(Favorites, expected);
        UserDefaults defaults;
        defaults.setDictionary(favoritesKey, stored);
        QCOMPARE(FavoriteAppBindingStore(defaults).load(), expected);
    }

    void favoritesSaveThePlainSpelling()
    {
        UserDefaults defaults;
        defaults.setDictionary(favoritesKey, dictionary({{"38", "mail"}, {"x", "notes"}, {"+40", "maps"}}));
        FavoriteAppBindingStore store(defaults);
        // Loading and saving again drops the unreadable "x" and rewrites "+40" in its plain
        // spelling, "40".
        store.save(store.load());
        QCOMPARE(defaults.dictionaryValue(favoritesKey), dictionary({{"38", "mail"}, {"40", "maps"}}));

        // The stored value is now bytes rather than a dictionary, so the next load is empty.
        defaults.setValue(favoritesKey, QByteArray("38")); // not a dictionary
        QVERIFY(store.load().isEmpty());
    }
};

// The stores only read and write UserDefaults, so a core application without widgets is enough.
QTEST_GUILESS_MAIN(TestKeymapBindingStores)
#include "tst_keymapbindingstores.moc"
