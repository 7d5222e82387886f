/*
 * Tests the browser-tab value types on their own, with no store or browser running. Rows in
 * derivedTexts pass a title and address through the local tab() helper and check the four texts a
 * BrowserTab derives from them. The other slots cover the localized placeholder title, the preview
 * key, and the domain key's equality and hashing. They also cover lookup in the supported-browser
 * table, a section's active tab, exact bounds comparison, and that each field changed in
 * everyFieldCounts_data affects both == and qHash.
 */
#include "common/AppLocalization.h"
#include "support/ShippedInterface.h"
#include "tabs/BrowserScriptWindow.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabDomainSection.h"
#include "tabs/BrowserTabSection.h"
#include "tabs/SupportedBrowser.h"

#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

using namespace quillora;

// These registrations let QTest columns and QFETCH carry an optional string, a domain key and a
// tab-changing function as row values.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(BrowserTabDomainSection::Key)
Q_DECLARE_METATYPE(std::function<void(BrowserTab&)>)

namespace {

const QString Safari = QStringLiteral("com.apple.Safari");

BrowserTab tab(const QString& title, const std::optional<QString>& url, const QString& windowID = QStringLiteral("1"))
{
    BrowserTab tab;
    tab.bundleIdentifier = Safari;
    tab.windowID = windowID;
    tab.id = Safari + '|' + windowID + "|url:" + url.value_or(QString()) + '|' + title;
    tab.title = title;
    tab.url = url;
    return tab;
}

using Key = BrowserTabDomainSection::Key;
// An empty optional, used for an absent address, host or preview key in rows and calls.
const std::optional<QString> none;

} // namespace

class TestBrowserTabModel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ShippedInterface> m_interface;

private Q_SLOTS:
    // One shipped interface serves every slot; the language test switches its localization and
    // returns it to English.
    void initTestCase() { m_interface = std::make_unique<test::ShippedInterface>(); }

    void derivedTexts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<QString>("displayTitle");
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<Key>("domain");
        QTest::addColumn<std::optional<QString>>("urlPreviewKey");

        // Returns the row so each call can append the four expected values after title and
        // address.
        const auto row = [](const char* name, const QString& title, const std::optional<QString>& url) -> QTestData& {
            return QTest::newRow(name) << title << url;
        };
        row("title trimmed of spaces and newlines", " \tNews\n ", "https://www.example.com/a")
            << "News" << std::optional<QString>("example.com") << Key::host("example.com")
            << std::optional<QString>(Safari + "|https://www.example.com/a");
        row("a title of spaces shows the host", "   ", "https://WWW.Example.com/a")
            << "example.com" << std::optional<QString>("example.com") << Key::host("example.com")
            << std::optional<QString>(Safari + "|https://WWW.Example.com/a");
        row("only one leading www. goes", "", "https://www.www.example.com")
            << "www.example.com" << std::optional<QString>("www.example.com") << Key::host("www.example.com")
            << std::optional<QString>(Safari + "|https://www.www.example.com");
        row("www without its dot stays", "", "https://wwwexample.com")
            << "wwwexample.com" << std::optional<QString>("wwwexample.com") << Key::host("wwwexample.com")
            << std::optional<QString>(Safari + "|https://wwwexample.com");
        row("a host of only www. is no host", "", "https://www./")
            << "https://www./" << none << Key::scheme("https") << std::optional<QString>(Safari + "|https://www./");
        row("scheme without host: about", "", "about:blank")
            << "about:blank" << none << Key::scheme("about") << std::optional<QString>(Safari + "|about:blank");
        row("scheme without host: file", "Notes", "file:///a")
            << "Notes" << none << Key::scheme("file") << std::optional<QString>(Safari + "|file:///a");
        // The domain key uses the lower-cased scheme "http", but the display title and preview key
        // keep the address exactly as given.
        row("an upper-case scheme is lowered", "", "HTTP:blank")
            << "HTTP:blank" << none << Key::scheme("http") << std::optional<QString>(Safari + "|HTTP:blank");
        row("no scheme", "", "example.com")
            << "example.com" << none << Key::unavailable() << std::optional<QString>(Safari + "|example.com");
        row("not a url", "", "not a url")
            << "not a url" << none << Key::unavailable() << std::optional<QString>(Safari + "|not a url");
        // The invalid percent escape makes the address fail to parse, so it gets neither host nor
        // scheme key although it starts with https.
        row("a broken percent escape does not parse", "", "https://a.com/%zz")
            << "https://a.com/%zz" << none << Key::unavailable()
            << std::optional<QString>(Safari + "|https://a.com/%zz");
        // The host is shown and keyed in its ASCII punycode form, while the preview key keeps the
        // address as typed.
        row("an international host keeps its ASCII form", "", QString::fromUtf8("https://www.bücher.de/"))
            << "xn--bcher-kva.de" << std::optional<QString>("xn--bcher-kva.de") << Key::host("xn--bcher-kva.de")
            << std::optional<QString>(Safari + QString::fromUtf8("|https://www.bücher.de/"));
        // With no address, or an empty one, there is no preview key at all, and a title of only
        // spaces gives the placeholder.
        row("no address and a blank title", "  ", none) << "Untitled" << none << Key::unavailable() << none;
        row("an empty address is no address", "", QString()) << "Untitled" << none << Key::unavailable() << none;
    }

    void derivedTexts()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, url);
        const BrowserTab browserTab = tab(title, url);
        QTEST(browserTab.displayTitle(), "displayTitle");
        QTEST(browserTab.host(), "host");
        QTEST(browserTab.domain(), "domain");
        QTEST(browserTab.urlPreviewKey(), "urlPreviewKey");
    }

    // Reads the placeholder from the same tab under two languages, so the title follows the
    // current language on each call. English is restored before any comparison because a failing
    // QCOMPARE returns from the slot and would leave later slots in another language.
    void untitledFollowsTheInterfaceLanguage()
    {
        const BrowserTab blank = tab(QString(), none);
        m_interface->localization().setLanguage(AppLanguage::German);
        const QString german = blank.displayTitle();
        m_interface->localization().setLanguage(AppLanguage::Japanese);
        const QString japanese = blank.displayTitle();
        m_interface->localization().setLanguage(AppLanguage::EnglishUS);
        QCOMPARE(german, QStringLiteral("Ohne Titel"));
        QCOMPARE(japanese, QString::fromUtf8("名称未設定"));
        QCOMPARE(blank.displayTitle(), QStringLiteral("Untitled"));
    }

    // The preview key depends on browser and address but not on window: windows 1 and 2 share a
    // key, and changing only the bundle identifier gives a new one.
    void previewKeyIsSharedAcrossWindowsNotBrowsers()
    {
        const BrowserTab first = tab("A", "https://example.com/", "1");
        const BrowserTab second = tab("B", "https://example.com/", "2");
        BrowserTab otherBrowser = first;
        otherBrowser.bundleIdentifier = QStringLiteral("com.google.Chrome");
        QVERIFY(first.urlPreviewKey().has_value());
        QCOMPARE(second.urlPreviewKey(), first.urlPreviewKey());
        QVERIFY(otherBrowser.urlPreviewKey() != first.urlPreviewKey());
    }

    // A host key and a scheme key with the same text must differ in both == and qHash, so a set
    // holds both while the duplicate host "x" collapses, leaving three. A default tab's domain
    // hashes like unavailable.
    void domainKeyComparesCaseAndText()
    {
        QVERIFY(Key::host("about") != Key::scheme("about"));
        QVERIFY(qHash(Key::host("about")) != qHash(Key::scheme("about")));
        QVERIFY(Key::host("a") != Key::host("b"));
        QCOMPARE(Key::scheme("about"), Key::scheme("about"));
        QCOMPARE(qHash(Key::unavailable()), qHash(BrowserTab{}.domain()));
        const QSet<Key> keys{Key::host("x"), Key::scheme("x"), Key::unavailable(), Key::host("x")};
        QCOMPARE(keys.size(), 3);
    }

    // Lookup matches the whole bundle identifier exactly and case-sensitively. A different case, a
    // longer identifier starting with a known one, a prefix, an empty string and an absent value
    // all find nothing.
    void matching_data()
    {
        QTest::addColumn<std::optional<QString>>("bundleIdentifier");
        QTest::addColumn<int>("row"); // 1-based; 0 for none
        QTest::newRow("a channel of its own") << std::optional<QString>("com.microsoft.edgemac.Beta") << 8;
        QTest::newRow("the first row") << std::optional<QString>("com.apple.Safari") << 1;
        QTest::newRow("the last row") << std::optional<QString>("org.chromium.Chromium") << 15;
        QTest::newRow("another letter case") << std::optional<QString>("com.apple.safari") << 0;
        QTest::newRow("a web app of a browser") << std::optional<QString>("com.google.Chrome.app.abc") << 0;
        QTest::newRow("a prefix of a row") << std::optional<QString>("com.google") << 0;
        QTest::newRow("empty") << std::optional<QString>(QString()) << 0;
        QTest::newRow("absent") << none << 0;
    }

    // A positive row means the match equals that 1-based entry of SupportedBrowser::all().
    void matching()
    {
        QFETCH(std::optional<QString>, bundleIdentifier);
        QFETCH(int, row);
        const std::optional<SupportedBrowser> browser = SupportedBrowser::matching(bundleIdentifier);
        QCOMPARE(browser.has_value(), row > 0);
        if (browser)
            QCOMPARE(*browser, SupportedBrowser::all().at(row - 1));
    }

    // A channel or preview build in the table carries the scripting family of the browser it
    // belongs to.
    void matchingFindsTheChannelsFamily()
    {
        QCOMPARE(SupportedBrowser::matching(QStringLiteral("com.microsoft.edgemac.Beta"))->family,
                 BrowserScriptingFamily::chromium);
        QCOMPARE(SupportedBrowser::matching(QStringLiteral("com.apple.SafariTechnologyPreview"))->family,
                 BrowserScriptingFamily::safari);
    }

    // A section's id joins bundle identifier and window id with '|', here Safari + "|42".
    void activeTab()
    {
        BrowserTabSection section;
        section.bundleIdentifier = Safari;
        section.windowID = QStringLiteral("42");
        QCOMPARE(section.id(), Safari + "|42");
        QVERIFY(!section.activeTab());
        for (int i = 1; i <= 3; ++i) {
            BrowserTab browserTab = tab(QString::number(i), none, "42");
            browserTab.tabIndex = i;
            section.tabs.append(browserTab);
        }
        // Tabs exist but none is flagged active, so there is still no active tab.
        QVERIFY(!section.activeTab());
        // Two tabs are flagged. The one earlier in the list (tabIndex 2) is returned although the
        // later one was flagged first, so list order decides.
        section.tabs[2].isActiveInWindow = true;
        section.tabs[1].isActiveInWindow = true;
        QCOMPARE(section.activeTab()->tabIndex, 2);
    }

    void boundsCompareExactly()
    {
        // QRectF's own == would call these equal.
        const QRectF bounds(10, 20, 800, 600);
        // Differs from bounds only by 1e-9 in height; both section and window must see that as a
        // change.
        const QRectF nudged(10, 20, 800, 600.000000001);
        BrowserTabSection section;
        section.bounds = bounds;
        BrowserTabSection moved = section;
        moved.bounds = nudged;
        QVERIFY(section == section);
        QVERIFY(!(section == moved));
        BrowserScriptWindow window;
        window.bounds = bounds;
        BrowserScriptWindow movedWindow = window;
        movedWindow.bounds = nudged;
        QVERIFY(window == window);
        QVERIFY(!(window == movedWindow));
    }

    // Each row changes exactly one field of a copy of the same original.
    void everyFieldCounts_data()
    {
        using Change = std::function<void(BrowserTab&)>;
        QTest::addColumn<Change>("change");
        QTest::newRow("id") << Change([](BrowserTab& t) { t.id += "#1"; });
        QTest::newRow("bundleIdentifier") << Change([](BrowserTab& t) { t.bundleIdentifier = "com.google.Chrome"; });
        QTest::newRow("windowID") << Change([](BrowserTab& t) { t.windowID = "2"; });
        QTest::newRow("windowPosition") << Change([](BrowserTab& t) { t.windowPosition = 1; });
        QTest::newRow("tabIndex") << Change([](BrowserTab& t) { t.tabIndex = 2; });
        QTest::newRow("title") << Change([](BrowserTab& t) { t.title += ' '; });
        QTest::newRow("url absent") << Change([](BrowserTab& t) { t.url.reset(); });
        QTest::newRow("url") << Change([](BrowserTab& t) { t.url = "https://example.com/b"; });
        QTest::newRow("isActiveInWindow") << Change([](BrowserTab& t) { t.isActiveInWindow = true; });
        QTest::newRow("isPrivate") << Change([](BrowserTab& t) { t.isPrivate = true; });
        QTest::newRow("wasLoading") << Change([](BrowserTab& t) { t.wasLoading = true; });
        QTest::newRow("contentProcessID") << Change([](BrowserTab& t) { t.contentProcessID = 612; });
        QTest::newRow("contentProcessID absent") << Change([](BrowserTab& t) { t.contentProcessID.reset(); });
        QTest::newRow("scriptingID") << Change([](BrowserTab& t) { t.scriptingID = "7"; });
    }

    void everyFieldCounts()
    {
        QFETCH(std::function<void(BrowserTab&)>, change);
        // The original has an address and a content process id of 611, so both clearing these and
        // setting other values are changes.
        BrowserTab original = tab("Example", "https://example.com/a");
        original.contentProcessID = 611;
        BrowserTab changed = original;
        change(changed);
        QVERIFY(original != changed);
        // The hash must change as well, so a QSet of both keeps two entries.
        QVERIFY(qHash(original) != qHash(changed));
        const QSet<BrowserTab> both{original, changed};
        QCOMPARE(both.size(), 2);
        // A copy hashes the same as its source, so the hash depends only on field values.
        QCOMPARE(qHash(BrowserTab(changed)), qHash(changed));
    }
};

QTEST_MAIN(TestBrowserTabModel)
#include "tst_browsertabmodel.moc"
