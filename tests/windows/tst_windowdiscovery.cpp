/*
 * Tests how WindowDiscoveryProvider turns the window server's raw entry dictionaries into
 * DiscoveredWindow values. The cases check which entries are kept and how each field is read or
 * defaulted. They also check that list order is kept and that windows(pid) keeps only one owner's
 * windows. Malformed lists, or entries that are not dictionaries, must yield nothing rather than
 * fail. Names must be withheld without the Screen Recording permission.
 */
#include "support/SimFixture.h"
#include "windows/WindowDiscoveryProvider.h"

#include <QTest>

using namespace quillora;
using sim::SimWindowServer;

Q_DECLARE_METATYPE(std::optional<quillora::DiscoveredWindow>)
Q_DECLARE_METATYPE(quillora::sim::SimWindowServer::Window)
Q_DECLARE_METATYPE(std::optional<QVariant>)

namespace {

// A well-formed entry, number 42 owned by process 700, that passes every filter.
SimWindowServer::Window listed(const QRectF& bounds = QRectF(10, 20, 800, 600))
{
    SimWindowServer::Window w;
    w.number = 42;
    w.ownerPID = 700;
    w.bounds = bounds;
    w.name = QStringLiteral("Notes");
    return w;
}

// The window the provider should build from listed() with the same frame, title and on-screen
// flag.
DiscoveredWindow discovered(const QRectF& frame = QRectF(10, 20, 800, 600),
                            const QString& title = QStringLiteral("Notes"), bool onscreen = true)
{
    return DiscoveredWindow{42, 700, title, frame, onscreen};
}

// Sides are QVariants so a case can slip text in where a number belongs.
QVariantMap bounds(const QVariant& x, const QVariant& y, const QVariant& width, const QVariant& height)
{
    QVariantMap b;
    b.insert(QStringLiteral("X"), x);
    b.insert(QStringLiteral("Y"), y);
    b.insert(QStringLiteral("Width"), width);
    b.insert(QStringLiteral("Height"), height);
    return b;
}

} // namespace

class TestWindowDiscovery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryFilter_data()
    {
        // Entries need numeric owner, number and layer, with layer 0, and bounds given as a
        // dictionary of four numeric sides at least 80x60. A numeric alpha must exceed 0.01, while
        // a missing or textual alpha is ignored. A missing name or on-screen flag falls back to
        // empty text or false.
        QTest::addColumn<SimWindowServer::Window>("entry");
        QTest::addColumn<std::optional<DiscoveredWindow>>("expected");

        // with copies the good entry and applies one change; override replaces a raw key's value
        // and without deletes the key.
        auto with = [](std::function<void(SimWindowServer::Window&)> change) {
            SimWindowServer::Window w = listed();
            change(w);
            return w;
        };
        auto override = [&with](const QString& key, const QVariant& value) {
            return with([&](SimWindowServer::Window& w) { w.overrides.insert(key, value); });
        };
        auto without = [&with](const QString& key) {
            return with([&](SimWindowServer::Window& w) { w.removedKeys.append(key); });
        };
        const std::optional<DiscoveredWindow> none;

        QTest::newRow("ordinary window") << listed() << std::optional(discovered());
        QTest::newRow("owner given as text") << override("kCGWindowOwnerPID", "700") << none;
        QTest::newRow("owner missing") << without("kCGWindowOwnerPID") << none;
        QTest::newRow("layer 3") << with([](auto& w) { w.layer = 3; }) << none;
        QTest::newRow("layer missing") << without("kCGWindowLayer") << none;
        QTest::newRow("layer as a floating zero") << override("kCGWindowLayer", 0.0) << std::optional(discovered());
        QTest::newRow("number missing") << without("kCGWindowNumber") << none;
        QTest::newRow("number not finite") << override("kCGWindowNumber", qQNaN()) << none;
        QTest::newRow("bounds missing") << without("kCGWindowBounds") << none;
        QTest::newRow("bounds without height")
            << override("kCGWindowBounds", QVariantMap{{"X", 0}, {"Y", 0}, {"Width", 800}}) << none;
        QTest::newRow("bounds not a dictionary") << override("kCGWindowBounds", "0 0 800 600") << none;
        QTest::newRow("bounds with a text side") << override("kCGWindowBounds", bounds(0, 0, "800", 600)) << none;
        QTest::newRow("alpha 0") << with([](auto& w) { w.alpha = 0.0; }) << none;
        QTest::newRow("alpha exactly 0.01") << with([](auto& w) { w.alpha = 0.01; }) << none;
        QTest::newRow("alpha just above 0.01")
            << with([](auto& w) { w.alpha = 0.0101; }) << std::optional(discovered());
        QTest::newRow("alpha missing") << with([](auto& w) { w.alpha.reset(); }) << std::optional(discovered());
        QTest::newRow("alpha as text") << override("kCGWindowAlpha", "0") << std::optional(discovered());
        QTest::newRow("80 by 60") << listed(QRectF(0, 0, 80, 60)) << std::optional(discovered(QRectF(0, 0, 80, 60)));
        QTest::newRow("79.9 wide") << listed(QRectF(0, 0, 79.9, 60)) << none;
        QTest::newRow("59.5 high") << listed(QRectF(0, 0, 80, 59.5)) << none;
        // A negative size is mirrored: x 900 with width -800 covers 100..900, and y 700 with
        // height -600 covers 100..700, giving 100,100 800x600.
        QTest::newRow("negative size reads as its mirror") << override("kCGWindowBounds", bounds(900, 700, -800, -600))
                                                           << std::optional(discovered(QRectF(100, 100, 800, 600)));
        QTest::newRow("name trimmed") << with([](auto& w) { w.name = QStringLiteral("  Report\n"); })
                                      << std::optional(discovered(QRectF(10, 20, 800, 600), "Report"));
        QTest::newRow("name missing") << with([](auto& w) { w.name.reset(); })
                                      << std::optional(discovered(QRectF(10, 20, 800, 600), ""));
        QTest::newRow("name not text") << override("kCGWindowName", 12)
                                       << std::optional(discovered(QRectF(10, 20, 800, 600), ""));
        QTest::newRow("on-screen flag missing") << with([](auto& w) { w.isOnscreen.reset(); })
                                                << std::optional(discovered(QRectF(10, 20, 800, 600), "Notes", false));
        QTest::newRow("off screen") << with([](auto& w) { w.isOnscreen = false; })
                                    << std::optional(discovered(QRectF(10, 20, 800, 600), "Notes", false));
        QTest::newRow("on-screen flag as a number")
            << override("kCGWindowIsOnscreen", 1) << std::optional(discovered());
    }

    void entryFilter()
    {
        QFETCH(SimWindowServer::Window, entry);
        QFETCH(std::optional<DiscoveredWindow>, expected);
        test::SimFixture f;
        f.desktop.windowServer().addWindow(entry);
        WindowDiscoveryProvider provider(f.desktop.windowServer());

        const QList<DiscoveredWindow> all = provider.allWindows();
        QCOMPARE(all.size(), expected ? 1 : 0);
        if (expected)
            QCOMPARE(all.first(), *expected);
    }

    void keepsListOrderAndSplitsByProcess()
    {
        test::SimFixture f;
        auto& server = f.desktop.windowServer();
        // Three normal windows and one 40x40 window that fails the minimum size.
        for (auto [pid, name] : {std::pair{700, "A1"}, {701, "B1"}, {700, "A2"}, {702, "tiny"}}) {
            SimWindowServer::Window w = listed();
            w.number = 0;
            w.ownerPID = pid;
            w.name = QString::fromLatin1(name);
            if (QLatin1String(name) == QLatin1String("tiny"))
                w.bounds = QRectF(0, 0, 40, 40);
            server.addWindow(w);
        }
        WindowDiscoveryProvider provider(server);

        auto titles = [](const QList<DiscoveredWindow>& windows) {
            QStringList out;
            for (const auto& w : windows)
                out << w.title;
            return out;
        };
        QCOMPARE(titles(provider.allWindows()), (QStringList{"A1", "B1", "A2"}));
        // windows(pid) keeps the list order of that owner's windows; 702 owns only the tiny window
        // and 999 owns none.
        QCOMPARE(titles(provider.windows(700)), (QStringList{"A1", "A2"}));
        QVERIFY(provider.windows(702).isEmpty());
        QVERIFY(provider.windows(999).isEmpty());
    }

    void unreadableListGivesNothing_data()
    {
        QTest::addColumn<std::optional<QVariant>>("raw");
        QTest::addColumn<int>("count");
        QTest::newRow("call fails") << std::optional<QVariant>() << 0;
        QTest::newRow("not a list") << std::optional<QVariant>(QVariantMap{{"kCGWindowNumber", 1}}) << 0;
        QTest::newRow("list of texts") << std::optional<QVariant>(QVariantList{"a", 3}) << 0;
        // This entry has no alpha, name or on-screen flag, yet passes because those fields
        // default.
        QVariantMap good{{"kCGWindowNumber", 5},
                         {"kCGWindowOwnerPID", 700},
                         {"kCGWindowLayer", 0},
                         {"kCGWindowBounds", bounds(0, 0, 100, 100)}};
        // Non-dictionary entries are skipped one by one while the good entry is kept.
        QTest::newRow("stray entries beside a good one")
            << std::optional<QVariant>(QVariantList{"a", good, QVariant()}) << 1;
    }

    void unreadableListGivesNothing()
    {
        QFETCH(std::optional<QVariant>, raw);
        QFETCH(int, count);
        test::SimFixture f;
        f.desktop.windowServer().addWindow(listed());
        // Either a replacement raw list is given, or the list call itself is made to fail.
        if (raw)
            f.desktop.windowServer().setRawList(raw);
        else
            f.desktop.windowServer().setListUnavailable(true);
        WindowDiscoveryProvider provider(f.desktop.windowServer());
        QCOMPARE(provider.allWindows().size(), count);
        QCOMPARE(provider.windows(700).size(), count);
    }

    void namesAreWithheldWithoutScreenRecording()
    {
        test::SimFixture f;
        f.desktop.windowServer().addWindow(listed());
        // The window is still listed without the permission; only its title is emptied.
        f.desktop.permissions().setScreenRecording(false);
        WindowDiscoveryProvider provider(f.desktop.windowServer());
        const auto windows = provider.windows(700);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first().title, QString());
    }
};

QTEST_GUILESS_MAIN(TestWindowDiscovery)
#include "tst_windowdiscovery.moc"
