/*
 * This test drives a KeymapWindowProvider built on WindowServiceFixture's simulated platform, one
 * fake scheduler, a profile and an activation object. It goes through each operation in turn:
 * listing windows, finding the frontmost one, rendering a preview, activating a window, centring
 * the pointer and keeping the screen-capture request flag. Pointer moves happen in scheduled
 * steps, so runToEnd is run before the recorded warps are checked.
 */
#include "support/WindowServiceFixture.h"
#include "windows/KeymapWindowProvider.h"

#include <QTest>

using namespace quillora;

class TestKeymapWindowProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachOperationReachesItsPart()
    {
        test::WindowServiceFixture s;
        auto& f = s.f;
        // The same fake scheduler is passed to both scheduler parameters, so runToEnd runs all
        // deferred work.
        KeymapWindowProvider provider(f.platform(), f.scheduler, f.scheduler, s.profile, s.activation);
        const auto mail = s.scenario.launch(QStringLiteral("Mail"));
        const auto inbox = s.scenario.open(mail, QStringLiteral("Inbox"), QRectF(100, 100, 800, 600));
        const auto drafts = s.scenario.open(mail, QStringLiteral("Drafts"), QRectF(300, 200, 600, 400));
        // Each pass jumps straight to the next due task until nothing is pending.
        auto runToEnd = [&f] {
            while (f.scheduler.pendingCount() > 0)
                f.scheduler.advance(f.scheduler.nextDueIn());
        };

        // The caller's window list and the capturable test reach the listing: a window of that
        // list that cannot be captured is listed only when capture is not required.
        const QList<DiscoveredWindow> given{
            DiscoveredWindow{inbox.number, mail.pid(), "Inbox", QRectF(100, 100, 800, 600), true},
            DiscoveredWindow{4000, mail.pid(), "Elsewhere", QRectF(0, 0, 900, 600), false}};
        // Three windows are listed: Inbox, which appears in both lists but only once, Drafts, and
        // the uncapturable Elsewhere. Requiring capture drops Elsewhere and leaves two.
        QCOMPARE(provider.windows(mail.running, mail.item, given, false).size(), 3);
        const auto windows = provider.windows(mail.running, mail.item, given, true);
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[1].title, QStringLiteral("Drafts"));

        QCOMPARE(provider.frontmostWindowID(mail.item), std::optional<quint32>(inbox.number));
        const auto image = provider.previewImage(inbox.number, QSizeF(400, 400));
        QVERIFY(image);
        // An 800 by 600 window fitted into 400 by 400 keeps its aspect ratio: 400 by 300.
        QCOMPARE(image->size(), QSize(400, 300));

        provider.activate(windows[1], mail.running, true);
        QCOMPARE(s.scenario.ax().focusedWindow(mail.pid()), drafts.element);
        runToEnd();
        // Drafts' centre is 300+300 = 600 across and 200+200 = 400 down.
        QCOMPARE(f.desktop.recorder().actionsWithPrefix("warp-pointer"), (QStringList{"warp-pointer 600,400"}));

        s.scenario.ax().setFocusedWindow(mail.pid(), inbox.element);
        provider.centerPointerOnFrontmostWindow(mail.running, KeymapWindowProvider::PointerCentringAttempts);
        runToEnd();
        QCOMPARE(f.desktop.recorder().actionsWithPrefix("warp-pointer"),
                 (QStringList{"warp-pointer 600,400", "warp-pointer 500,400"}));

        QVERIFY(!provider.didRequestScreenCaptureAccess());
        provider.setDidRequestScreenCaptureAccess();
        QVERIFY(provider.didRequestScreenCaptureAccess());
    }
};

QTEST_GUILESS_MAIN(TestKeymapWindowProvider)
#include "tst_keymapwindowprovider.moc"
