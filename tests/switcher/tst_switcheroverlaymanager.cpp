/*
 * Checks how the window switcher overlay manager handles one presentation of recent windows:
 * priming it at a key press, showing, cycling, committing, cancelling, quick switching, following
 * a swipe and stopping global input. The manager is backed by a RecentWindowsStore, reached
 * through t.store(), that reads the window list asynchronously. Tests therefore call settle() or
 * advance the simulated scheduler before checking selection, raises or panel state. Raises are
 * read from the desktop recorder through t.raises(), with t.raise(id) giving the expected entry
 * for a window. The panel's controller is created lazily, so existingWindowController() stays null
 * until something needs the panel.
 */
#include "base/NotificationCenter.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "common/Notifications.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayWindow.h"
#include "support/ShippedInterface.h"
#include "support/WindowSwitcherManagerFixture.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherRailView.h"
#include "switcher/WindowSwitcherRootView.h"
#include "switcher/WindowSwitcherWindowController.h"
#include "windows/KeymapWindowProvider.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace quillora;

namespace {

using LoadState = RecentWindowsStore::LoadState;
using Direction = WindowSwitcherDirection;
using RailState = WindowSwitcherRailState;

// The manager with the panel's parts the tests look at.
struct ManagerFixture : test::WindowSwitcherManagerFixture {
    // True only when the controller exists and its window is still on screen. During a fade this
    // can be true while manager->isVisible() is already false.
    bool panelShows()
    {
        return manager->existingWindowController() && manager->existingWindowController()->window().isVisible();
    }
    WindowSwitcherRailView& rail() { return manager->rootView()->rail(); }
};

} // namespace

class TestSwitcherOverlayManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showReusesAPresentationPrimedInTheSameDirection_data()
    {
        QTest::addColumn<Direction>("primed");
        QTest::addColumn<Direction>("shown");
        QTest::addColumn<int>("prepares");
        QTest::newRow("same direction: prepared once") << Direction::forward << Direction::forward << 1;
        QTest::newRow("other direction: prepared again") << Direction::forward << Direction::backward << 2;
        QTest::newRow("backward, then forward") << Direction::backward << Direction::forward << 2;
    }

    void showReusesAPresentationPrimedInTheSameDirection()
    {
        QFETCH(Direction, primed);
        QFETCH(Direction, shown);
        QFETCH(int, prepares);
        ManagerFixture t;
        // A list read before, so that every prepare selects at once.
        t.manager->prepareForPresentation(Direction::forward);
        t.settle();
        t.manager->cancel();

        // Every prepare publishes the selection alike; a reused presentation publishes nothing.
        QSignalSpy selections(&t.store(), &RecentWindowsStore::selectedWindowIDChanged);
        t.manager->prepareForPresentation(primed);
        // The number of selection emissions caused by one prepare. The check below multiplies it
        // by how many prepares the row expects.
        const qsizetype perPrepare = selections.size();
        QVERIFY(perPrepare > 0);
        QCOMPARE(t.manager->primedDirection(), std::optional(primed));
        QVERIFY(!t.manager->isVisible());
        // Priming alone neither shows the manager nor creates the panel.
        QVERIFY(!t.manager->existingWindowController());
        t.manager->show(shown);
        // The same direction reuses the prepared presentation, so the total equals one prepare's
        // count. A different direction prepares again, so forward then backward gives twice
        // perPrepare.
        QCOMPARE(selections.size(), perPrepare * prepares);
        QVERIFY(t.manager->isVisible());
        QVERIFY(t.panelShows());
        // Showing consumes the primed state.
        QCOMPARE(t.manager->primedDirection(), std::nullopt);
        // Forward selects the previously used window, backward the least recently used; with
        // two windows both are Drafts, so the direction shows in the presentation's mode.
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.drafts.number));
        QVERIFY(t.store().isMonitoring());

        // Shown again while visible, it cycles instead.
        t.manager->show(Direction::forward);
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.inbox.number));
    }

    void cancelFinishesAPrimedPresentationAndLeavesAnIdleOneAlone()
    {
        // Cancelling with nothing under way creates no panel and leaves the store idle.
        ManagerFixture t;
        t.manager->cancel();
        QVERIFY(!t.manager->existingWindowController());
        QCOMPARE(t.store().loadState(), LoadState::idle);

        t.manager->prepareForPresentation(Direction::forward);
        t.settle();
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.drafts.number));
        // A primed presentation turns on preview capture even before anything is shown.
        QVERIFY(t.store().isPreviewCaptureEnabled());
        t.manager->cancel();
        QCOMPARE(t.manager->primedDirection(), std::nullopt);
        // Cancelling finishes the primed presentation. The selection is cleared and capture is
        // switched off.
        QCOMPARE(t.store().selectedWindowID(), std::nullopt);
        QVERIFY(!t.store().isPreviewCaptureEnabled());
        // The panel was never needed.
        QVERIFY(!t.manager->existingWindowController());
        QVERIFY(t.raises().isEmpty());
    }

    void aCommitWhileLoadingWaitsForTheList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("raisesDrafts");
        QTest::newRow("windows: the selection is raised") << "windows" << true;
        QTest::newRow("no windows: cancelled") << "empty" << false;
        QTest::newRow("Accessibility revoked: cancelled") << "untrusted" << false;
    }

    void aCommitWhileLoadingWaitsForTheList()
    {
        QFETCH(QString, list);
        QFETCH(bool, raisesDrafts);
        ManagerFixture t;
        // Terminating the mail app's process leaves no windows to list, so the load ends empty.
        if (list == QLatin1String("empty"))
            t.s.f.desktop.workspace().terminate(t.mail.pid());
        t.manager->show(Direction::forward);
        // Showing starts the list read and leaves it loading, so the commit below arrives before
        // there is a selection.
        QCOMPARE(t.store().loadState(), LoadState::loading);
        if (list == QLatin1String("untrusted"))
            t.s.f.desktop.permissions().setAccessibility(false);

        t.manager->commit();
        // The commit is deferred, and the panel stays shown while the manager waits.
        QVERIFY(t.manager->commitsWhenReady());
        QVERIFY(t.manager->isVisible());
        QVERIFY(t.panelShows());

        t.settle();
        // Settling delivers the list. The extra second of simulated time covers the deferred
        // commit's hide and any raise delay.
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->isVisible());
        QVERIFY(!t.panelShows());
        QVERIFY(!t.manager->commitsWhenReady());
        QCOMPARE(t.raises(), raisesDrafts ? QStringList{t.raise(t.drafts.number)} : QStringList());
        // Whether the commit raised or cancelled, the presentation ends with no selection.
        QCOMPARE(t.store().selectedWindowID(), std::nullopt);
    }

    void aQuickSwitchWhileLoadingRaisesThePreviousWindowOnceTheListIsReady()
    {
        ManagerFixture t;
        // quickSwitch accepts the request while the list is unknown and marks it pending without
        // making a panel.
        QVERIFY(t.manager->quickSwitch(Direction::forward));
        QVERIFY(t.manager->quickSwitchPending());
        QVERIFY(!t.manager->existingWindowController());
        QVERIFY(!t.manager->isVisible());

        t.settle();
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->quickSwitchPending());
        // Once the list arrives, the pending switch raises Drafts.
        QCOMPARE(t.raises(), QStringList{t.raise(t.drafts.number)});
        QVERIFY(!t.manager->existingWindowController());
        // Preview capture is off after the switch.
        QVERIFY(!t.store().isPreviewCaptureEnabled());

        // With the list known, a quick switch raises at once (Inbox is now the previous one).
        t.s.f.desktop.recorder().clear();
        QVERIFY(t.manager->quickSwitch(Direction::forward));
        // With the list known, nothing is left pending. The switch acts at once, and the advance
        // only lets the raise happen.
        QVERIFY(!t.manager->quickSwitchPending());
        t.s.f.scheduler.advance(1);
        QCOMPARE(t.raises(), QStringList{t.raise(t.inbox.number)});
    }

    // Global input stopping ends whatever the shortcut or the swipe had begun, finishing its
    // presentation: the card order is not left frozen, and a window opened later gets its card.
    void stoppingGlobalInputFinishesThePresentationUnderWay_data()
    {
        QTest::addColumn<QString>("underWay");
        QTest::newRow("a quick switch waiting for the first list") << "quick switch";
        QTest::newRow("a presentation prepared at the press") << "primed";
        QTest::newRow("the switcher shown by a swipe") << "swipe";
    }

    void stoppingGlobalInputFinishesThePresentationUnderWay()
    {
        QFETCH(QString, underWay);
        ManagerFixture t;
        if (underWay == QLatin1String("quick switch")) {
            QVERIFY(t.manager->quickSwitch(Direction::forward));
            QVERIFY(t.manager->quickSwitchPending());
        } else if (underWay == QLatin1String("primed")) {
            t.manager->prepareForPresentation(Direction::forward);
        } else {
            t.manager->showForGesture();
        }
        // Each of the three paths fixes the presentation catalog's item IDs, which freezes the
        // card order.
        QVERIFY(t.store().presentationCatalog().itemIDs.has_value());

        t.manager->stopGlobalInput();
        QVERIFY(!t.manager->isVisible());
        QVERIFY(!t.manager->quickSwitchPending());
        QCOMPARE(t.manager->primedDirection(), std::nullopt);
        QCOMPARE(t.manager->gestureState().progress(), std::nullopt);
        QVERIFY(!t.store().isMonitoring());
        // The finish runs deferred, so the catalog is checked only after the scheduler advances.
        t.s.f.scheduler.advance(1);
        QCOMPARE(t.store().presentationCatalog().itemIDs, std::nullopt);
        QVERIFY(!t.store().isPreviewCaptureEnabled());
        QCOMPARE(t.store().selectedWindowID(), std::nullopt);

        // Input back on: a window opened after the list is read gets its card.
        t.store().startMonitoring();
        t.settle();
        QCOMPARE(t.store().windows().size(), 2);
        const auto outbox = t.s.scenario.open(t.mail, QStringLiteral("Outbox"), QRectF(200, 150, 500, 300));
        // Posting the window-created notification for the mail process makes the store pick up
        // Outbox.
        t.s.f.desktop.accessibility().postNotification(t.mail.pid(), QStringLiteral("AXWindowCreated"));
        t.settle();
        QVERIFY(std::any_of(t.store().windows().cbegin(), t.store().windows().cend(),
                            [&](const RecentWindow& window) { return window.id == outbox.number; }));
        // Stopping and restarting never raised a window.
        QCOMPARE(t.raises(), QStringList());
    }

    void commitHidesThePanelFinishesThenRaises()
    {
        ManagerFixture t;
        t.manager->show(Direction::forward);
        t.settle();
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.drafts.number));

        QStringList log;
        // Logs the moment the selection becomes empty, which is when the presentation finishes. It
        // records whether the panel still shows and which window is first in the recent order at
        // that instant.
        connect(&t.store(), &RecentWindowsStore::selectedWindowIDChanged, &t.store(), [&](std::optional<quint32> id) {
            if (!id)
                log << QStringLiteral("finished, panel %1, recent first %2")
                           .arg(t.panelShows() ? "shown" : "hidden")
                           .arg(t.store().recentOrder().itemIDs.value(0));
        });
        t.manager->commit();
        // After commit returns, Drafts leads the recent order.
        QCOMPARE(t.store().recentOrder().itemIDs.value(0), t.drafts.number);
        // At finish time the panel was already hidden and Inbox was still first. The order is:
        // hide, finish, then reorder.
        QCOMPARE(log, QStringList{QStringLiteral("finished, panel hidden, recent first %1").arg(t.inbox.number)});
        // The raise itself waits for the store's activation delay.
        t.s.f.scheduler.advance(RecentWindowsStore::activationDelay);
        QCOMPARE(t.raises(), QStringList{t.raise(t.drafts.number)});
    }

    void committingOnTheWindowActiveAtPrepareOnlyCloses()
    {
        ManagerFixture t;
        t.manager->show(Direction::forward);
        t.settle();
        t.manager->cycle(Direction::forward); // wraps to Inbox, the active window
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.inbox.number));
        t.manager->commit();
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->isVisible());
        QVERIFY(!t.panelShows());
        // Committing the window that was active at prepare closes the panel without raising
        // anything.
        QCOMPARE(t.raises(), QStringList());
    }

    void clicksChooseACardOrCancel_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("raisesDrafts");
        QTest::newRow("the Drafts card") << "card" << true;
        QTest::newRow("the backdrop outside the rail") << "backdrop" << false;
        QTest::newRow("another application") << "other" << false;
    }

    void clicksChooseACardOrCancel()
    {
        QFETCH(QString, click);
        QFETCH(bool, raisesDrafts);
        ManagerFixture t;
        t.manager->show(Direction::forward);
        t.settle();
        // The selection moves to Inbox, the window active at prepare, so that only the chosen
        // card makes Drafts rise.
        t.manager->cycle(Direction::forward);
        WindowSwitcherRailView& rail = t.rail();
        QVERIFY(rail.isVisible());
        if (click == QLatin1String("card")) {
            // Clicks the centre of the Drafts card that the rail drew.
            WindowSwitcherCard* card = rail.card(t.drafts.number);
            QVERIFY(card);
            QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        } else if (click == QLatin1String("backdrop")) {
            // A point near the rail's top-left corner, which the row treats as backdrop and not
            // any card.
            QTest::mouseClick(&rail, Qt::LeftButton, {}, QPoint(2, 2));
        } else {
            // A left mouse-down reported by the global monitors as happening in another
            // application.
            t.s.f.desktop.globalEventMonitors().mouseDownInOtherApplication(
                platform::GlobalEventMonitors::leftMouseDown, QPointF(5, 5));
        }
        // Each click hides the manager at once. The advance lets the fade finish and any raise
        // happen.
        QVERIFY(!t.manager->isVisible());
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.panelShows());
        QCOMPARE(t.raises(), raisesDrafts ? QStringList{t.raise(t.drafts.number)} : QStringList());
    }

    void openSettingsFadesOutFirst()
    {
        ManagerFixture t;
        QStringList posted;
        auto observation = t.s.f.notifications.observe(Notifications::openSettingsRequested(), nullptr,
                                                       [&](const Notification& note) { posted << note.name; });
        // Without Accessibility the rail shows its permission state, which offers the settings
        // button.
        t.s.f.desktop.permissions().setAccessibility(false);
        t.manager->show(Direction::forward);
        // Draining pending work lets the load state reach the rail.
        t.s.f.scheduler.runPending();
        QCOMPARE(t.rail().state(), RailState::permission);
        QPushButton* button = t.rail().settingsButton();
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!t.manager->isVisible());
        // The request is held back while the panel fades out.
        QVERIFY(posted.isEmpty());
        QVERIFY(t.panelShows()); // still fading
        // After one fadeDuration the panel is gone and exactly one request has been posted.
        t.s.f.scheduler.advance(WindowSwitcherWindowController::fadeDuration);
        QVERIFY(!t.panelShows());
        QCOMPARE(posted, QStringList{Notifications::openSettingsRequested()});

        // Hidden, the request goes out at once.
        t.manager->openSettings();
        // With the panel already hidden, openSettings posts at once, making two requests in all.
        QCOMPARE(posted.size(), 2);
    }

    void gestureProgressFollowsOnlyASwipePresentation()
    {
        ManagerFixture t;
        t.manager->showForGesture();
        const WindowSwitcherGestureProgress start{0, 0, Direction::forward};
        // A swipe-driven show starts progress at start and makes the manager visible immediately.
        QCOMPARE(t.manager->gestureState().progress(), std::optional(start));
        QVERIFY(t.manager->isVisible());
        t.settle();
        // Trackpad mode starts on the first card, the active window.
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.inbox.number));
        const WindowSwitcherGestureProgress moved{0, 0.4, Direction::forward};
        // Progress updates are passed through to the rail unchanged.
        t.manager->updateGestureProgress(moved);
        QCOMPARE(t.rail().gestureProgress(), std::optional(moved));
        t.manager->cancel();
        // Cancelling clears the gesture progress.
        QCOMPARE(t.manager->gestureState().progress(), std::nullopt);

        // A swipe while the keyboard switcher shows changes nothing, and its updates are ignored.
        t.s.f.scheduler.advance(1);
        t.manager->show(Direction::forward);
        const auto selected = t.store().selectedWindowID();
        t.manager->showForGesture();
        t.manager->updateGestureProgress(moved);
        QCOMPARE(t.manager->gestureState().progress(), std::nullopt);
        QCOMPARE(t.store().selectedWindowID(), selected);
        // The ignored swipe did not switch the selection into its clamped mode.
        QVERIFY(!t.store().selection().clampsToCurrentOrigin);
    }

    void loadStatesMapToRailStates_data()
    {
        QTest::addColumn<LoadState>("load");
        QTest::addColumn<RailState>("rail");
        // Both idle and loading show the loading rail.
        QTest::newRow("idle") << LoadState::idle << RailState::loading;
        QTest::newRow("loading") << LoadState::loading << RailState::loading;
        QTest::newRow("ready") << LoadState::ready << RailState::ready;
        QTest::newRow("missing Accessibility") << LoadState::missingAccessibility << RailState::permission;
        QTest::newRow("empty") << LoadState::empty << RailState::empty;
    }

    void loadStatesMapToRailStates()
    {
        QFETCH(LoadState, load);
        QFETCH(RailState, rail);
        // railState is static, so the mapping is checked without building a manager.
        QCOMPARE(WindowSwitcherRootView::railState(load), rail);
    }

    void theRailShowsTheStoreInTheInterfaceLanguage()
    {
        // Supplies the interface's localization tables, which the language change below switches.
        test::ShippedInterface interface;
        ManagerFixture t;
        // With Screen Recording off, the rail offers the preview-permission text.
        t.s.f.desktop.permissions().setScreenRecording(false);
        t.manager->show(Direction::forward);
        WindowSwitcherRailView& rail = t.rail();
        // Before the list arrives, the rail is in its loading state.
        QCOMPARE(rail.state(), RailState::loading);
        QCOMPARE(rail.loadingTitle(), QStringLiteral("Preparing window previews…"));
        QCOMPARE(rail.emptyStatus(),
                 (WindowSwitcherRailStatusCopy{"macwindow", "No open windows",
                                               QStringLiteral("Open a window in another app, then try again.")}));
        QCOMPARE(rail.previewUnavailableText(), std::optional<QString>(QStringLiteral("Preview permission required")));

        t.settle();
        QCOMPARE(rail.state(), RailState::ready);
        // Once ready, the rail shows exactly the store's windows, with Drafts selected and a card
        // drawn for it.
        QCOMPARE(rail.items(), t.store().windows());
        QCOMPARE(rail.selectedID(), std::optional(t.drafts.number));
        QVERIFY(rail.card(t.drafts.number));

        // A language change redraws with the other table.
        interface.localization().setLanguage(AppLanguage::German);
        QCOMPARE(rail.loadingTitle(), QStringLiteral("Fenstervorschauen werden vorbereitet…"));
        QCOMPARE(rail.permissionStatus(),
                 (WindowSwitcherRailStatusCopy{
                     "accessibility", "Bedienungshilfen erforderlich",
                     QStringLiteral("Quillora nutzt sie nur, um das gewählte Fenster zu finden und in den "
                                    "Vordergrund zu holen.")}));
        QCOMPARE(rail.previewUnavailableText(),
                 std::optional<QString>(QStringLiteral("Vorschau-Berechtigung erforderlich")));
    }

    void callbacksDoNothingOnceTheManagerIsGone()
    {
        ManagerFixture t;
        t.manager->show(Direction::forward);
        // The manager is still loading, so the commit is deferred.
        t.manager->commit(); // deferred while loading
        WindowSwitcherWindowController* panel = t.manager->existingWindowController();
        QVERIFY(panel);
        // Destroys the manager while the list, the deferred commit and the panel's work are still
        // pending.
        t.manager.reset();
        // The list arriving, a load-state delivery and the fade's timers find nothing to act on.
        t.s.f.scheduler.advance(1);
        // No raise follows from the deferred commit.
        QCOMPARE(t.raises(), QStringList());
    }
};

// QTEST_MAIN creates a full application object, which the widget clicks and panel windows need.
QTEST_MAIN(TestSwitcherOverlayManager)
#include "tst_switcheroverlaymanager.moc"
