/*
 * Checks how OverlayManager orders its visibility flag, the catalog refresh, presenting the panel
 * and the overlay notifications on show and hide. ManagerFixture builds the manager over a
 * LauncherFixture with three apps and writes isVisibleChanged and the will-show, will-hide and
 * did-hide notifications into one log. Each entry is suffixed by panelState(), so a test can see
 * whether a refresh was queued and whether the panel window was on screen at the very moment of
 * each event. Tests compare whole logs, so a change in order fails them.
 */
#include "common/Notifications.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayRootView.h"
#include "launcher/OverlayWindow.h"
#include "launcher/OverlayWindowController.h"
#include "support/LauncherFixture.h"

#include <QTest>

using namespace quillora;

namespace {

// The launcher manager over a small catalog, with everything it does written to one log.
struct ManagerFixture {
    ManagerFixture()
        : launcher({"Notes", "Maps", "Mail"})
    {
        manager = std::make_unique<OverlayManager>(launcher.settings, launcher.store, launcher.services());
        // Entries read "isVisible true" or "isVisible false", plus the panel state at the time of
        // the signal.
        QObject::connect(manager.get(), &OverlayManager::isVisibleChanged, [this](bool visible) {
            log << QStringLiteral("isVisible %1%2").arg(visible ? "true" : "false", panelState());
        });
        for (const QString& name :
             {Notifications::overlayWillShow(), Notifications::overlayWillHide(), Notifications::overlayDidHide()}) {
            // mid(9) drops the first nine characters of the notification name, leaving names such
            // as overlayWillShow in the log.
            observations.push_back(launcher.f.notifications.observe(
                name, nullptr, [this](const Notification& n) { log << n.name.mid(9) + panelState(); }));
        }
    }

    // Whether a refresh of the catalog is under way and whether the panel is on screen.
    QString panelState() const
    {
        QString state;
        // Work still waiting in the catalog queue is read as a refresh under way.
        if (launcher.queue.pendingCount() > 0)
            state += QStringLiteral(" refreshing");
        // The controller is built only on first use, so it may be null here.
        if (const auto* controller = manager->existingWindowController();
            controller && controller->window().isVisible())
            state += QStringLiteral(" panel");
        return state;
    }

    // Valid only once something has built the controller, such as show() or setInteractiveAlpha().
    OverlayWindow& window() { return manager->existingWindowController()->window(); }

    test::LauncherFixture launcher;
    std::unique_ptr<OverlayManager> manager;
    std::vector<NotificationCenter::Observation> observations;
    QStringList log;
};

} // namespace

class TestOverlayManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showMarksRefreshesPresentsThenAnnounces()
    {
        ManagerFixture m;
        QVERIFY(!m.manager->existingWindowController()); // built on first use
        m.manager->show();
        // The flag is published before the panel is on screen; the announcement comes after the
        // refresh is queued and the panel is shown.
        QCOMPARE(m.log, (QStringList{"isVisible true", "overlayWillShow refreshing panel"}));
        QVERIFY(m.manager->isVisible());

        // Again while shown: refreshed and announced again, on the screen under the pointer.
        m.launcher.settle();
        platform::Screen second;
        second.displayID = 2;
        second.frame = QRectF(1728, 0, 2560, 1440);
        // The second screen starts at x 1728, so a pointer at x 2000 lies on it.
        m.launcher.f.desktop.displays().addScreen(second);
        m.launcher.f.desktop.displays().movePointer(QPointF(2000, 300));
        m.log.clear();
        m.manager->show();
        // The flag is published again although it was already true, and the panel moves to the
        // pointer's screen.
        QCOMPARE(m.log, (QStringList{"isVisible true panel", "overlayWillShow refreshing panel"}));
        QCOMPARE(m.window().frame(), second.frame);
    }

    void hideAnnouncesMarksAndFadesOut()
    {
        ManagerFixture m;
        m.manager->show();
        m.launcher.settle();
        // 0.22 s completes the fade-in.
        m.launcher.f.scheduler.advance(0.22);
        m.log.clear();
        QVERIFY(m.launcher.icons.cache().contains(QStringLiteral("com.example.1"))); // loaded for the grid
        m.manager->hide();
        // Hiding announces first and clears the flag at once, while the panel is still fading out.
        QCOMPARE(m.log, (QStringList{"overlayWillHide panel", "isVisible false panel"}));
        m.launcher.f.scheduler.advance(0.22);
        QCOMPARE(m.log,
                 (QStringList{"overlayWillHide panel", "isVisible false panel", "isVisible false", "overlayDidHide"}));
        QVERIFY(!m.launcher.icons.cache().contains(QStringLiteral("com.example.1"))); // emptied at the close

        // Hidden already: announced and marked, but the panel says nothing more.
        m.log.clear();
        m.manager->hide();
        m.launcher.f.scheduler.advance(1);
        QCOMPARE(m.log, (QStringList{"overlayWillHide", "isVisible false"}));
    }

    void escapeHidesThroughThePanel()
    {
        ManagerFixture m;
        m.manager->show();
        m.launcher.settle();
        m.launcher.f.scheduler.advance(0.22);
        m.log.clear();
        QTest::keyClick(m.manager->rootView(), Qt::Key_Escape);
        // Unlike a direct hide(), Escape goes through the panel: only the announcement comes at
        // once, and the flag waits for the fade-out.
        QCOMPARE(m.log, QStringList{"overlayWillHide panel"});
        QVERIFY(m.manager->isVisible()); // until the fade-out is over
        m.launcher.f.scheduler.advance(0.22);
        QVERIFY(!m.manager->isVisible());
        QCOMPARE(m.log.last(), QStringLiteral("overlayDidHide"));
    }

    void interactiveFadePublishesEveryStep()
    {
        ManagerFixture m;
        // 0.0005 is under the alpha threshold, so the flag rises and falls back while the window
        // stays hidden.
        m.manager->setInteractiveAlpha(0.0005);
        QCOMPARE(m.log, (QStringList{"isVisible true", "isVisible false"}));
        QVERIFY(!m.window().isVisible());

        m.log.clear();
        m.manager->setInteractiveAlpha(0);
        QCOMPARE(m.log, QStringList{"isVisible false"}); // published although it was false

        m.log.clear();
        m.manager->setInteractiveAlpha(0.4);
        // 1.5 is clamped to full alpha; a pinch that reaches full alpha neither queues a refresh
        // nor announces a show.
        m.manager->setInteractiveAlpha(1.5);
        QCOMPARE(m.log, QStringList{"isVisible true"}); // no refresh, no announcement
        QCOMPARE(m.window().alpha(), 1.0);
        QCOMPARE(m.launcher.queue.pendingCount(), 0);
    }

    void backdropClickAsksTheManagerToHide()
    {
        ManagerFixture m;
        m.manager->show();
        m.launcher.settle();
        m.log.clear();
        // A left click at (10, 10) on the root view is expected to count as a click on the
        // backdrop.
        QTest::mouseClick(m.manager->rootView(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(m.log.first(), QStringLiteral("overlayWillHide panel"));
        // Unlike Escape, this path clears the flag at once, as a direct hide() does.
        QVERIFY(!m.manager->isVisible());
    }
};

QTEST_MAIN(TestOverlayManager)
#include "tst_overlaymanager.moc"
