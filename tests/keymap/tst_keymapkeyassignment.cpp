/*
 * Checks how shortcut keys are handed out. It covers which key codes each physical keyboard layout
 * offers, how WindowShortcutBindingStore splits an application's windows into pages and binds each
 * window to a key, and how RunningAppBindingStore binds running applications to keys around
 * favourite pins. Each test builds a fresh UserDefaults and store, seeds remembered bindings with
 * save, then calls assignPages or assign. It checks both the returned keys and what load reads
 * back, so every result is expected to be written through to the defaults. Helpers turn short text
 * such as "a=d,b=f" into binding maps, and the ANSI layout, frames and candidates are cached in
 * function-local statics.
 */
#include "base/UserDefaults.h"
#include "common/KeyboardLayout.h"
#include "keymap/KeymapShortcutKeys.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "keymap/RunningAppBindingStore.h"
#include "keymap/WindowShortcutBindingStore.h"
#include "platform/sim/SimInputSources.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using Codes = QList<quint16>;
using Page = WindowShortcutBindingStore::Page;
using WindowBindings = WindowShortcutBindingStore::WindowBindings;
using AppKeys = QHash<QString, quint16>;
using Favorites = QMap<quint16, QString>;

// Lets QTest data columns hold these types, since QFETCH carries each column value through
// QVariant.
Q_DECLARE_METATYPE(quillora::KeyboardPhysicalLayout)
Q_DECLARE_METATYPE(std::optional<quint32>)
Q_DECLARE_METATYPE(QList<std::optional<quint32>>)

namespace {

// Builds a layout for one physical keyboard from a simulated input-source set with the modern
// legend style, so the tests get the same layout on any machine.
KeyboardLayout layoutOf(KeyboardPhysicalLayout physical)
{
    sim::SimInputSources sources;
    return KeyboardLayout(physical, KeyboardLegendStyle::modern, sources);
}

// Built once on first call and shared by every test; the cached frames and candidates below are
// derived from this one instance.
const KeyboardLayout& ansi()
{
    static const KeyboardLayout layout = layoutOf(KeyboardPhysicalLayout::ansi);
    return layout;
}

// Key frames of the ANSI preview, computed once; tests pass them to the placement or pick single
// entries out of them.
const KeymapWindowPreviewLayout::KeyFrames& ansiFrames()
{
    static const auto frames = KeymapWindowPreviewLayout::keyFrames(ansi());
    return frames;
}

// The ordered ANSI candidate list, computed once and used as the full key supply in several tests.
const Codes& ansiCandidates()
{
    static const Codes codes = KeymapShortcutKeys::availableShortcutKeyCodes(ansi());
    return codes;
}

// Looks the character up in the alphanumeric table; value() yields 0 for a character the table
// lacks.
quint16 code(char c)
{
    return KeyboardLayout::alphanumericKeyCodesByCharacter().value(QLatin1Char(c));
}

// Converts each character of a null-terminated string to its key code, in order; codes("dfgk")
// gives the candidate list D, F, G, K.
Codes codes(const char* keys)
{
    Codes out;
    for (const char* k = keys; *k; ++k)
        out << code(*k);
    return out;
}

ApplicationItem app(const QString& id, const QString& name, std::optional<QString> bundleIdentifier = std::nullopt)
{
    ApplicationItem item;
    item.id = id;
    item.name = name;
    item.bundleIdentifier = bundleIdentifier;
    return item;
}

// Every test window belongs to the same Mail application item and leaves the last field unset;
// only the id, title and optional window number vary.
KeymapWindow window(const QString& id, const QString& title, std::optional<quint32> number = std::nullopt)
{
    return KeymapWindow{id, title, app("mail", "Mail"), number, std::nullopt};
}

// Window id -> key over all pages.
WindowBindings keysOf(const QList<Page>& pages)
{
    // Pages map key to window, so this inverts them; if one id sat on two pages, the later page's
    // key would win.
    WindowBindings keys;
    for (const Page& page : pages)
        for (auto it = page.begin(); it != page.end(); ++it)
            keys.insert(it->id, it.key());
    return keys;
}

// "a=d,b=f" -> {a: D, b: F}.
WindowBindings bindings(const QString& text)
{
    // Empty pairs are skipped, so "" yields an empty map. The id is the text before the first '='
    // and the key is the first character after it, so "b=g" becomes {b: code('g')}.
    WindowBindings out;
    for (const QString& pair : text.split(',', Qt::SkipEmptyParts))
        out.insert(pair.section('=', 0, 0), code(pair.section('=', 1).at(0).toLatin1()));
    return out;
}

AppKeys appKeysOf(const QHash<quint16, ApplicationItem>& apps)
{
    AppKeys keys;
    for (auto it = apps.begin(); it != apps.end(); ++it)
        keys.insert(it->id, it.key());
    return keys;
}

} // namespace

class TestKeymapKeyAssignment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void availableShortcutKeyCodes_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::addColumn<Codes>("expected");

        // Each row gives the exact ordered list. ISO appends one code to the preferred keys, and
        // JIS drops one and appends two, as the row names describe.
        const Codes& preferred = KeyboardLayout::preferredBindingKeyCodes();
        Codes jis = preferred;
        // removeOne drops only the first occurrence and keeps the rest of the preferred order
        // intact.
        jis.removeOne(50);
        QTest::newRow("ANSI: the preferred keys") << KeyboardPhysicalLayout::ansi << preferred;
        QTest::newRow("ISO: then the key beside the left shift")
            << KeyboardPhysicalLayout::iso << preferred + Codes{10};
        QTest::newRow("JIS: no grave accent, then yen and underscore")
            << KeyboardPhysicalLayout::jis << jis + Codes{93, 94};
    }

    void availableShortcutKeyCodes()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        QFETCH(Codes, expected);
        // QCOMPARE on lists also checks order, so a layout that offered the right keys in another
        // order would fail.
        QCOMPARE(KeymapShortcutKeys::availableShortcutKeyCodes(layoutOf(physical)), expected);
    }

    // Pages of windows.

    void aSingleWindowTakesThePlacementKey_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<WindowBindings>("remembered");
        // The rows vary the title's initial and a remembered M, yet all of them expect J.
        QTest::newRow("initial M") << "Mail" << WindowBindings{};
        QTest::newRow("initial J") << "Jot" << WindowBindings{};
        QTest::newRow("remembered M") << "Mail" << WindowBindings{{"w", code('m')}};
    }

    void aSingleWindowTakesThePlacementKey()
    {
        QFETCH(QString, title);
        QFETCH(WindowBindings, remembered);
        UserDefaults defaults;
        WindowShortcutBindingStore store(defaults);
        store.save({{"mail", remembered}});

        const QList<Page> pages = store.assignPages({window("w", title)}, "mail", ansiCandidates(), ansiFrames(), {});

        // Pins the premise: for one window the ANSI placement yields only J, so neither the
        // initial nor the remembered M decides the key.
        QCOMPARE(KeymapWindowPreviewLayout::keyCodes(1, ansiCandidates(), ansiFrames()), Codes{code('j')});
        QCOMPARE(pages.size(), 1);
        QCOMPARE(keysOf(pages), bindings("w=j"));
        // The new binding replaces the remembered one in storage, not just in the returned page.
        QCOMPARE(store.load().value("mail"), bindings("w=j"));
    }

    // Without key frames the placement picks nothing and a page takes the first candidates: with
    // the candidates D F G K, three windows get D, F and G.
    void windowsOnAPage_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<std::optional<quint32>>>("numbers");
        QTest::addColumn<std::optional<quint32>>("active");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("expected");

        // Two titles start with D, and Zeta's initial is not among the page keys, so these rows
        // show which window wins a contested initial.
        const QStringList dd{"Docs", "Drafts", "Zeta"};
        const QList<std::optional<quint32>> numbered{10, 20, 30};
        // An empty optional means no active window number was given.
        const std::optional<quint32> none;
        QTest::newRow("the first of two D windows gets D") << dd << numbered << none << ""
                                                           << "a=d,b=f,c=g";
        QTest::newRow("the active one gets D") << dd << numbered << std::optional<quint32>(20) << ""
                                               << "a=f,b=d,c=g";
        QTest::newRow("an unknown number makes none active") << dd << numbered << std::optional<quint32>(99) << ""
                                                             << "a=d,b=f,c=g";
        // With no number given, the first window without a number counts as active. Here that is
        // b, so it takes D, while a and c fill F and G in order.
        QTest::newRow("no number: the first window without one")
            << dd << QList<std::optional<quint32>>{10, none, none} << none << ""
            << "a=f,b=d,c=g";
        QTest::newRow("no number given, every window numbered: none active") << dd << numbered << none << ""
                                                                             << "a=d,b=f,c=g";
        // Number 20 matches b and c; b comes first, so it takes D even though c's title also
        // starts with D, and a gets F.
        QTest::newRow("the first window with the number")
            << QStringList{"Zeta", "Docs", "Drafts"} << QList<std::optional<quint32>>{10, 20, 20}
            << std::optional<quint32>(20) << ""
            << "a=f,b=d,c=g";
        // b keeps its remembered G, so c, next in line, takes F.
        QTest::newRow("the other keeps its remembered page key") << dd << numbered << none << "b=g"
                                                                 << "a=d,b=g,c=f";
        // K is a candidate, but a three-window page only uses D, F and G, so b's remembered K is
        // dropped and b falls back to order.
        QTest::newRow("a remembered key off the page is not kept") << dd << numbered << none << "b=k"
                                                                   << "a=d,b=f,c=g";
        // Fig's initial claims F ahead of b's remembered F, so b takes the remaining page key, G.
        QTest::newRow("a remembered key another title claims is not kept")
            << QStringList{"Docs", "Drafts", "Fig"} << numbered << none << "b=f"
            << "a=d,b=g,c=f";
        // Remembered keys beat initials and order: a keeps G and c keeps D, and b gets the first
        // free key, F.
        QTest::newRow("a remembered key is kept whatever the title")
            << QStringList{"Apple", "Berry", "Zeta"} << numbered << none << "a=g,c=d"
            << "a=g,b=f,c=d";
    }

    void windowsOnAPage()
    {
        QFETCH(QStringList, titles);
        QFETCH(QList<std::optional<quint32>>, numbers);
        QFETCH(std::optional<quint32>, active);
        QFETCH(QString, remembered);
        QFETCH(QString, expected);

        UserDefaults defaults;
        WindowShortcutBindingStore store(defaults);
        store.save({{"mail", bindings(remembered)}});
        const QList<KeymapWindow> windows{window("a", titles[0], numbers[0]), window("b", titles[1], numbers[1]),
                                          window("c", titles[2], numbers[2])};

        // active names the window number to treat as current; empty frames make the candidates
        // alone decide the page keys.
        const QList<Page> pages = store.assignPages(windows, "mail", codes("dfgk"), {}, active);

        QCOMPARE(pages.size(), 1);
        QCOMPARE(keysOf(pages), bindings(expected));
        QCOMPARE(store.load().value("mail"), bindings(expected));
    }

    void pageKeysArePlacementKeysToppedUpWithCandidates()
    {
        // Only K has a frame: the placement returns K alone, and the page's other keys are the
        // first remaining candidates.
        UserDefaults defaults;
        WindowShortcutBindingStore store(defaults);
        const KeymapWindowPreviewLayout::KeyFrames frames{{code('k'), ansiFrames().value(code('k'))}};
        const QList<Page> pages = store.assignPages({window("a", "1"), window("b", "2"), window("c", "3")}, "mail",
                                                    codes("dfgk"), frames, {});
        // The placement gives K to a, the first window; b and c then take D and F, the first
        // candidates not already used.
        QCOMPARE(keysOf(pages), bindings("a=k,b=d,c=f"));
    }

    void fiftyWindowsFillTwoPagesSavedTogether()
    {
        UserDefaults defaults;
        WindowShortcutBindingStore store(defaults);
        // The notes entry must survive untouched, and mail's remembered "closed" window, absent
        // now, must be dropped, as the final whole-value comparison shows.
        store.save({{"notes", {{"n", 4}}}, {"mail", {{"closed", code('j')}}}});
        QList<KeymapWindow> windows;
        for (int i = 0; i < 50; ++i)
            windows << window(QStringLiteral("w%1").arg(i), QStringLiteral("Untitled %1").arg(i));

        // With the ANSI candidates a page holds 47 windows, so 50 windows spill three onto a
        // second page.
        const QList<Page> pages = store.assignPages(windows, "mail", ansiCandidates(), ansiFrames(), {});

        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0].size(), 47);
        QCOMPARE(pages[1].size(), 3);
        // The second page holds the last three windows in input order; the ids are sorted because
        // a page is keyed by code, not by position.
        QStringList second;
        for (const KeymapWindow& w : pages[1])
            second << w.id;
        second.sort();
        QCOMPARE(second, (QStringList{"w47", "w48", "w49"}));
        // The second page's keys must be exactly the placement for three windows; both lists are
        // sorted so only the set of keys is compared.
        Codes pageKeys = pages[1].keys();
        Codes placementKeys = KeymapWindowPreviewLayout::keyCodes(3, ansiCandidates(), ansiFrames());
        std::sort(pageKeys.begin(), pageKeys.end());
        std::sort(placementKeys.begin(), placementKeys.end());
        QCOMPARE(pageKeys, placementKeys);

        const WindowBindings all = keysOf(pages);
        // Fifty entries means every window id got a key; keys repeat across pages, so all pages
        // are saved together under "mail".
        QCOMPARE(all.size(), 50);
        QCOMPARE(store.load(), (WindowShortcutBindingStore::Bindings{{"notes", {{"n", 4}}}, {"mail", all}}));
    }

    void noWindowsForgetTheApplicationsKeys()
    {
        UserDefaults defaults;
        WindowShortcutBindingStore store(defaults);
        store.save({{"mail", bindings("a=d,b=f")}, {"notes", bindings("n=j")}});
        // An empty window list returns no pages and stores an empty map for mail rather than
        // removing it; other applications are left alone.
        QVERIFY(store.assignPages({}, "mail", codes("dfgk"), {}, {}).isEmpty());
        QCOMPARE(store.load(), (WindowShortcutBindingStore::Bindings{{"mail", {}}, {"notes", bindings("n=j")}}));
    }

    void noCandidatesWriteNothing()
    {
        UserDefaults defaults;
        WindowShortcutBindingStore store(defaults);
        store.save({{"mail", bindings("a=d")}});
        // Counts every valueChanged from the defaults, to prove that an empty candidate list
        // leaves storage untouched.
        QSignalSpy writes(&defaults, &UserDefaults::valueChanged);
        QVERIFY(store.assignPages({window("a", "A")}, "mail", {}, ansiFrames(), {}).isEmpty());
        QCOMPARE(writes.count(), 0);
    }

    void repeatsCountAtTheirFirstPlace()
    {
        // D is offered twice, so a page holds two windows; the window listed twice gets one key.
        UserDefaults defaults;
        WindowShortcutBindingStore store(defaults);
        const QList<Page> pages =
            store.assignPages({window("a", "1"), window("b", "2"), window("a", "3"), window("c", "4")}, "mail",
                              Codes{code('d'), code('d'), code('f')}, {}, {});
        // a takes D and b takes F on page one; the second a is skipped, and c starts page two with
        // D.
        QCOMPARE(pages.size(), 2);
        QCOMPARE(keysOf(pages), bindings("a=d,b=f,c=d"));
        QCOMPARE(pages[1].value(code('d')).id, QStringLiteral("c"));
    }

    // Running applications.

    void favoritePinnedBindings_data()
    {
        QTest::addColumn<Favorites>("favorites");
        QTest::addColumn<AppKeys>("expected");

        // A favourite maps a key code to an identifier matched against a running application's id
        // or bundle identifier.
        QTest::newRow("by id") << Favorites{{3, "com.example.mail"}} << AppKeys{{"com.example.mail", 3}};
        QTest::newRow("by bundle identifier") << Favorites{{3, "com.example.tool"}} << AppKeys{{"/Apps/Tool.app", 3}};
        // Two running items share the bundle identifier com.example.notes, but the one whose id
        // equals it wins, though listed later.
        QTest::newRow("an id before a bundle identifier")
            << Favorites{{3, "com.example.notes"}} << AppKeys{{"com.example.notes", 3}};
        // A favourite with no running match pins nothing.
        QTest::newRow("not running") << Favorites{{3, "com.example.maps"}} << AppKeys{};
        QTest::newRow("several favourites") << Favorites{{3, "com.example.mail"}, {4, "com.example.tool"}}
                                            << AppKeys{{"com.example.mail", 3}, {"/Apps/Tool.app", 4}};
    }

    void favoritePinnedBindings()
    {
        QFETCH(Favorites, favorites);
        QFETCH(AppKeys, expected);
        const QList<ApplicationItem> apps{
            app("com.example.mail", "Mail", "com.example.mail"),
            app("/Apps/Tool.app", "Tool", "com.example.tool"),
            app("/Apps/Old Notes.app", "Old Notes", "com.example.notes"),
            app("com.example.notes", "Notes", "com.example.notes"),
        };
        QCOMPARE(KeymapShortcutKeys::favoritePinnedBindings(apps, favorites), expected);
    }

    void runningApplications_data()
    {
        QTest::addColumn<QList<ApplicationItem>>("apps");
        QTest::addColumn<Codes>("candidates");
        QTest::addColumn<AppKeys>("pinned");
        QTest::addColumn<AppKeys>("remembered");
        QTest::addColumn<AppKeys>("expected");

        const Codes& all = ansiCandidates();
        const ApplicationItem files = app("files", "Files");
        const ApplicationItem fav = app("fav", "Favourite");
        const ApplicationItem zed = app("zed", "(Zed)"); // no initial to claim
        // fav is pinned to F, so files, whose initial is F, takes D instead.
        QTest::newRow("a favourite keeps its key; a name with that initial goes next door")
            << QList<ApplicationItem>{files, fav} << all << AppKeys{{"fav", code('f')}} << AppKeys{}
            << AppKeys{{"fav", code('f')}, {"files", code('d')}};
        // Key 49 is not a candidate, so the pin is ignored: files takes F by its initial, and fav,
        // its F gone, gets D.
        QTest::newRow("a favourite on a key that is not a candidate is not pinned")
            << QList<ApplicationItem>{files, fav} << all << AppKeys{{"fav", 49}} << AppKeys{}
            << AppKeys{{"files", code('f')}, {"fav", code('d')}};
        // Both pin K; zed comes first and keeps it, and fav falls to J, the first free candidate.
        QTest::newRow("two favourites on one key: the first application keeps it")
            << QList<ApplicationItem>{zed, fav} << codes("jkl") << AppKeys{{"fav", code('k')}, {"zed", code('k')}}
            << AppKeys{} << AppKeys{{"zed", code('k')}, {"fav", code('j')}};
        // zed keeps its remembered K and files takes F by its initial; the remembered key of
        // "gone", which is not running, is dropped.
        QTest::newRow("a remembered key is kept")
            << QList<ApplicationItem>{files, zed} << all << AppKeys{}
            << AppKeys{{"zed", code('k')}, {"gone", code('j')}} << AppKeys{{"files", code('f')}, {"zed", code('k')}};
        // fav is pinned to L; a and b take J and K in order, and c gets nothing. The remembered J
        // of "gone" blocks no one.
        QTest::newRow("more applications than keys: the last get none")
            << QList<ApplicationItem>{app("a", "1"), app("b", "2"), fav, app("c", "3")} << codes("jkl")
            << AppKeys{{"fav", code('l')}} << AppKeys{{"gone", code('j')}}
            << AppKeys{{"a", code('j')}, {"b", code('k')}, {"fav", code('l')}};
        // The repeated files entry is ignored, so zed takes the second key, K.
        QTest::newRow("an application listed twice counts once")
            << QList<ApplicationItem>{files, zed, files} << codes("jkl") << AppKeys{} << AppKeys{}
            << AppKeys{{"files", code('j')}, {"zed", code('k')}};
    }

    void runningApplications()
    {
        QFETCH(QList<ApplicationItem>, apps);
        QFETCH(Codes, candidates);
        QFETCH(AppKeys, pinned);
        QFETCH(AppKeys, remembered);
        QFETCH(AppKeys, expected);

        UserDefaults defaults;
        RunningAppBindingStore store(defaults);
        store.save(remembered);

        // Returns key to application; the pins are applied before remembered keys, initials and
        // order, as the rows above trace.
        const QHash<quint16, ApplicationItem> result = store.assign(apps, candidates, pinned, ansiFrames());

        QCOMPARE(appKeysOf(result), expected);
        QCOMPARE(store.load(), expected); // the whole value: applications not given a key are gone
    }
};

// Runs the class under a QCoreApplication with no GUI; the moc include after it supplies the
// Q_OBJECT code for a class declared in this .cpp.
QTEST_GUILESS_MAIN(TestKeymapKeyAssignment)
#include "tst_keymapkeyassignment.moc"
