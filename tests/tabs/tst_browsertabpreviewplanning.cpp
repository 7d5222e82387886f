#include "support/BrowserTabStoreFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using sim::SimBrowser;
using Kind = BrowserTabPreview::Kind;

namespace {

QImage flat(int grey)
{
    QImage image(QSize(64, 40), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(grey, grey, grey));
    return image;
}

/// "capture 3": a capture of grey 3; "" for no picture.
QString describe(const std::optional<BrowserTabPreview>& preview)
{
    if (!preview)
        return {};
    const QString kind = preview->kind == Kind::capture ? "capture"
        : preview->kind == Kind::pageImage              ? "page"
                                                        : "icon";
    return QStringLiteral("%1 %2").arg(kind).arg(qRed(preview->image.pixel(0, 0)));
}

BrowserTabPreview parse(const QString& text)
{
    const QString kind = text.section(' ', 0, 0);
    const QImage image = flat(text.section(' ', 1, 1).toInt());
    return kind == "capture" ? BrowserTabPreview::capture(image)
        : kind == "page"     ? BrowserTabPreview::pageImage(image)
                             : BrowserTabPreview::icon(image);
}

/// A store over browsers whose tabs are served by the simulated web; everything runs on the
/// manual queues.
struct Planning : test::BrowserTabStoreFixture {
    Planning() { desktop.permissions().setAll(true); }

    /// Opens `b`'s window with every tab's page served and, for Chromium, its tab strip shown;
    /// tabs titled "zz…" are hibernated, "♪…" playing.
    void show(SimBrowser& b, SimBrowser::Window w, const QRect& bounds, bool chromium = true)
    {
        w.bounds = bounds;
        for (SimBrowser::Tab& tab : w.tabs) {
            tab.loadsWhenSelected = tab.name.startsWith("zz") ? std::optional<double>(0.5) : std::nullopt;
            tab.playing = tab.name.startsWith(QStringLiteral("♪"));
            desktop.serveTabPage(tab, QColor(40, 120, 200));
        }
        opened.append(desktop.openBrowserWindow(b, w));
        if (chromium)
            desktop.showTabStrip(b, opened.last());
    }

    SimBrowser& launchChrome()
    {
        SimBrowser& b = desktop.launchBrowser(Chrome.bundleIdentifier, SimBrowser::Family::chromium,
                                              QStringLiteral("Chrome"), QStringLiteral("/Applications/Chrome.app"));
        b.setTimeSource([this] { return scheduler.uptime(); });
        return b;
    }

    /// The titles of the tabs whose page the store asked the web for, in order.
    QStringList fetchedTitles() const
    {
        QStringList titles;
        const QStringList requested = const_cast<sim::SimDesktop&>(desktop).webServer().requested();
        for (const BrowserTab& t : store->tabs()) {
            if (t.url && requested.contains(*t.url))
                titles.append(t.title);
        }
        return titles;
    }

    /// The titles of the tabs the cards show a capture of.
    QStringList capturedTitles() const
    {
        QStringList titles;
        for (const BrowserTab& t : store->tabs()) {
            const auto preview = store->previews().constFind(t.id);
            if (preview != store->previews().cend() && preview->kind == Kind::capture)
                titles.append(t.title);
        }
        return titles;
    }

    QStringList titles(const QSet<QString>& ids) const
    {
        QStringList out;
        for (const BrowserTab& t : store->tabs()) {
            if (ids.contains(t.id))
                out.append(t.title);
        }
        return out;
    }

    std::optional<BrowserTabPreview> preview(const QString& title) const
    {
        const auto t = tab(title);
        if (!t)
            return std::nullopt;
        const auto found = store->previews().constFind(t->id);
        return found == store->previews().cend() ? std::nullopt : std::optional<BrowserTabPreview>(*found);
    }
};

} // namespace

class TestBrowserTabPreviewPlanning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Planning waits for every browser: with web pictures on and no Screen Recording access
    // every tab is fetched, so the first request shows when planning ran.
    void plansOnceEveryBrowserAnswered()
    {
        Planning s;
        s.desktop.permissions().setScreenRecording(false);
        s.webPreviews = true;
        const SimBrowser::Window reading = s.window({"Reading"});
        const SimBrowser::Window inbox = s.window({"Inbox"});
        for (const SimBrowser::Tab& tab : reading.tabs + inbox.tabs)
            s.desktop.serveTabPage(tab, Qt::red);
        s.safari({reading});
        SimBrowser& chrome = s.chrome({inbox});
        bool checked = false;
        chrome.setOnEventHandled([&](const platform::AppleEvents::Event&) {
            if (checked)
                return;
            checked = true;
            // Safari's answer arrives while Chrome is still being read.
            s.scheduler.runPending();
            QCOMPARE(s.visibleTitles(), QStringList{"Reading"});
            QCOMPARE(s.store->captureQueue().pendingCount(), 0);
            QVERIFY(s.fetchedTitles().isEmpty());
        });
        s.store->prepare();
        s.settle();
        QVERIFY(checked);
        QCOMPARE(s.fetchedTitles(), (QStringList{"Reading", "Inbox"}));

        // Later publications in the same presentation plan nothing more.
        const qsizetype asked = s.desktop.webServer().requested().size();
        s.store->close(s.tab("Reading")->id);
        QCOMPARE(s.store->captureQueue().pendingCount(), 0);
        s.settle();
        QCOMPARE(s.desktop.webServer().requested().size(), asked);
    }

    void presentationWithoutBrowsersPlansAtOnce()
    {
        Planning s;
        s.store->prepare();
        QCOMPARE(s.store->loadState(), BrowserTabStore::LoadState::noBrowser);
        // The residency split is queued at once: there is nobody to wait for.
        QCOMPARE(s.store->captureQueue().pendingCount(), 1);
        s.settle();
        QCOMPARE(s.store->sweepProgress(), std::nullopt);
    }

    // Chrome's tabs A and B show one page, so does Safari's E. Each step hands a picture to the
    // store ("|" lets the main queue turn between steps); what the cards show at the end.
    void ranking_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shownOnA");
        QTest::addColumn<QString>("shownOnB");
        QTest::addColumn<int>("publications");
        QTest::newRow("a capture keeps a page image out") << QStringList{"A capture 1", "A page 2"} << "capture 1"
                                                          << "capture 1" << 1;
        QTest::newRow("the same, a turn apart") << QStringList{"A capture 1", "|", "A page 2"} << "capture 1"
                                                << "capture 1" << 1;
        QTest::newRow("a page image replaces an icon") << QStringList{"A icon 1", "A page 2"} << "page 2"
                                                       << "page 2" << 1;
        QTest::newRow("a newer page image of the tab itself") << QStringList{"A page 1", "|", "A page 2"} << "page 2"
                                                              << "page 1" << 2;
        QTest::newRow("an icon never replaces a capture") << QStringList{"A capture 1", "A icon 2"} << "capture 1"
                                                          << "capture 1" << 1;
        QTest::newRow("the tab's own new capture") << QStringList{"A capture 1", "|", "A capture 2"} << "capture 2"
                                                   << "capture 1" << 2;
        QTest::newRow("a capture shared over a web picture")
            << QStringList{"B page 1", "|", "A capture 2"} << "capture 2"
            << "capture 2" << 2;
        QTest::newRow("a page image leaves another tab's page image") << QStringList{"B page 1", "A page 2"} << "page 2"
                                                                      << "page 1" << 1;
        QTest::newRow("a picture of another browser's tab") << QStringList{"E capture 1"} << ""
                                                            << "" << 1;
    }
    void ranking()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shownOnA);
        QFETCH(QString, shownOnB);
        QFETCH(int, publications);
        Planning s;
        // No captures of their own: the steps are the only pictures.
        s.desktop.permissions().setScreenRecording(false);
        SimBrowser::Window chrome = s.window({"A", "B", "C"});
        chrome.tabs[1].url = chrome.tabs[0].url;
        s.chrome({chrome});
        SimBrowser::Window safari = s.window({"E"});
        safari.tabs[0].url = chrome.tabs[0].url;
        s.safari({safari});
        s.store->prepare();
        s.settle();
        QSignalSpy published(s.store.get(), &BrowserTabStore::previewsChanged);
        for (const QString& step : steps) {
            if (step == "|")
                s.scheduler.runPending();
            else
                s.store->setPreview(parse(step.section(' ', 1)), *s.tab(step.section(' ', 0, 0)));
        }
        s.settle();
        QCOMPARE(describe(s.preview("A")), shownOnA);
        QCOMPARE(describe(s.preview("B")), shownOnB);
        QCOMPARE(describe(s.preview("C")), QString());
        QCOMPARE(describe(s.preview("E")), steps.first().startsWith("E") ? "capture 1" : "");
        QCOMPARE(published.count(), publications);
    }

    // Chrome, all windows side by side on screen unless said otherwise:
    //   W1: A (active), B, zzC (hibernated), ♪D (playing)
    //   W2, incognito: P (active), Q
    //   W3, behind W1 and inside it: G (active), H
    //   W4, off screen: J (active), K
    void routing_data()
    {
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("backgroundCapture");
        QTest::addColumn<bool>("webPreviews");
        QTest::addColumn<QStringList>("captured");
        QTest::addColumn<QStringList>("fetched");
        // A playing tab's button differs from its title, so it is not known to be resident.
        QTest::newRow("everything on") << true << true << true << QStringList{"A", "B", "P", "G"}
                                       << QStringList{"zzC", "♪D", "H", "J", "K"};
        QTest::newRow("no background capture")
            << true << false << true << QStringList{"A", "P", "G"} << QStringList{"B", "zzC", "♪D", "H", "J", "K"};
        QTest::newRow("no Screen Recording access")
            << false << true << true << QStringList{} << QStringList{"A", "B", "zzC", "♪D", "G", "H", "J", "K"};
        QTest::newRow("both settings off") << true << false << false << QStringList{"A", "P", "G"} << QStringList{};
    }
    void routing()
    {
        QFETCH(bool, access);
        QFETCH(bool, backgroundCapture);
        QFETCH(bool, webPreviews);
        QFETCH(QStringList, captured);
        QFETCH(QStringList, fetched);
        Planning s;
        s.desktop.permissions().setScreenRecording(access);
        s.backgroundCapture = backgroundCapture;
        s.webPreviews = webPreviews;
        SimBrowser& chrome = s.launchChrome();
        s.show(chrome, s.window({"A", "B", "zzC", QStringLiteral("♪D")}), QRect(0, 40, 800, 600));
        SimBrowser::Window incognito = s.window({"P", "Q"});
        incognito.mode = "incognito";
        s.show(chrome, incognito, QRect(820, 40, 800, 600));
        s.show(chrome, s.window({"G", "H"}), QRect(100, 140, 400, 300));
        s.show(chrome, s.window({"J", "K"}), QRect(0, 700, 800, 300));
        s.desktop.windowServer().setOnscreen(s.opened[3].window.number, false);

        s.store->prepare();
        s.wait(30);
        QCOMPARE(s.capturedTitles(), captured);
        QCOMPARE(s.fetchedTitles(), fetched);
        // The residency is published whatever the settings; private tabs are classified too.
        QCOMPARE(s.titles(s.store->hibernatedTabIDs()), QStringList{"zzC"});
        QCOMPARE(s.titles(s.store->playingTabIDs()), QStringList{QStringLiteral("♪D")});
        // The sweep put every window back on its tab.
        QList<int> active;
        for (const SimBrowser::Window& w : chrome.windows())
            active.append(w.activeTab);
        QCOMPARE(active, (QList<int>{1, 1, 1, 1}));
        QCOMPARE(s.store->sweepProgress(), std::nullopt);
    }

    // 100 resident background tabs in two uncovered windows: W1 holds the first 50, W2 the rest.
    void sweepTakesTheFirstEighty()
    {
        Planning s;
        s.backgroundCapture = true;
        s.webPreviews = true;
        SimBrowser& chrome = s.launchChrome();
        for (int w = 0; w < 2; ++w) {
            QStringList titles{QStringLiteral("front %1").arg(w)};
            for (int i = 0; i < 50; ++i)
                titles.append(QStringLiteral("t%1").arg(w * 50 + i, 3, 10, QChar('0')));
            s.show(chrome, s.window(titles), QRect(w * 860, 40, 840, 600));
        }
        std::optional<BrowserTabPreviewSweep::Progress> first;
        QObject::connect(s.store.get(), &BrowserTabStore::sweepProgressChanged, [&] {
            if (!first)
                first = s.store->sweepProgress();
        });
        s.store->prepare();
        s.settle();
        QCOMPARE(first, (BrowserTabPreviewSweep::Progress{0, 80}));
        QStringList rest;
        for (int i = 80; i < 100; ++i)
            rest.append(QStringLiteral("t%1").arg(i, 3, 10, QChar('0')));
        QCOMPARE(s.fetchedTitles(), rest);
        s.wait(120);
        QCOMPARE(s.store->sweepProgress(), std::nullopt);
        QCOMPARE(s.capturedTitles().size(), 82);
        QVERIFY(!s.capturedTitles().contains("t080"));
    }

    // A window that reports no active tab goes back to its first tab after the sweep.
    void windowWithoutActiveTabGoesBackToTheFirst()
    {
        Planning s;
        s.backgroundCapture = true;
        SimBrowser& chrome = s.launchChrome();
        s.show(chrome, s.window({"A", "B", "C"}, 0), QRect(0, 40, 800, 600));
        s.store->prepare();
        s.wait(10);
        QCOMPARE(chrome.windows().first().activeTab, 1);
        QCOMPARE(s.capturedTitles(), (QStringList{"A", "B", "C"}));
    }

    void lateWebPictures_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("the switcher closed") << "finish";
        QTest::newRow("a newer presentation started") << "prepare";
    }
    // The page image of Reading is on its way when the presentation ends: it is kept for later
    // but not shown now.
    void lateWebPictures()
    {
        QFETCH(QString, then);
        Planning s;
        s.desktop.permissions().setScreenRecording(false);
        s.webPreviews = true;
        SimBrowser::Window w = s.window({"Reading"});
        s.show(s.launchChrome(), w, QRect(0, 40, 800, 600));
        s.store->prepare();
        s.queue.runAll();
        s.scheduler.runPending();
        QCOMPARE(s.fetchedTitles(), QStringList{"Reading"});
        if (then == "finish")
            s.store->finishPresentation();
        else
            s.store->prepare();
        s.settle();
        QVERIFY(!s.preview("Reading"));
        const auto cached = s.store->previewCache().memoryPreview(*s.tab("Reading"));
        QVERIFY(cached);
        QCOMPARE(cached->kind, Kind::pageImage);
        // The next presentation shows it from the cache, without asking the web again.
        const qsizetype asked = s.desktop.webServer().requested().size();
        s.store->prepare();
        s.settle();
        QCOMPARE(describe(s.preview("Reading")).section(' ', 0, 0), QString("page"));
        QCOMPARE(s.desktop.webServer().requested().size(), asked);
    }

    // Sites: example.com (A, B) and news.example.org (N). Closing a tab drops the icon of its
    // site only when the site's last tab goes.
    void domainIcons_data()
    {
        QTest::addColumn<QString>("closed");
        QTest::addColumn<int>("icons");
        QTest::addColumn<int>("changes");
        QTest::newRow("the site's last tab") << "N" << 1 << 1;
        QTest::newRow("one of two tabs of a site") << "A" << 2 << 0;
    }
    void domainIcons()
    {
        QFETCH(QString, closed);
        QFETCH(int, icons);
        QFETCH(int, changes);
        Planning s;
        s.webPreviews = true;
        SimBrowser::Window w = s.window({"A", "B", "N"});
        w.tabs[2].url = "https://news.example.org/today";
        s.show(s.launchChrome(), w, QRect(0, 40, 800, 600));
        s.store->prepare();
        s.settle();
        QCOMPARE(s.store->domainIcons().size(), 2);
        for (const QImage& icon : s.store->domainIcons())
            QVERIFY(!icon.isNull() && icon.width() <= 64);
        QSignalSpy changed(s.store.get(), &BrowserTabStore::domainIconsChanged);
        s.store->close(s.tab(closed)->id);
        s.settle();
        QCOMPARE(s.store->domainIcons().size(), icons);
        QCOMPARE(changed.count(), changes);
    }
};

QTEST_MAIN(TestBrowserTabPreviewPlanning)
#include "tst_browsertabpreviewplanning.moc"
