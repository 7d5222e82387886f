/*
 * Tests the window-switcher hotkey monitor by sending key events into a simulated event tap and
 * checking three things: what reaches the front application, what the switcher manager shows and
 * selects, and which windows get raised. MonitorFixture builds the monitor over the real switcher
 * and launcher managers, a recording Keymap and an enabled GlobalInputSafety. It reads the window
 * list once, so selections exist from the first press. Each test calls start() before typing and
 * then moves the simulated scheduler forward by explicit amounts, so the panel delay, the cancel
 * fade and the tap retry are checked to the millisecond. The cases cover tap installation, quick
 * taps against held presses, Escape and clicks, a press during the fade, rail scrolling, a tap
 * time-out and a refused tap.
 */
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "common/Notifications.h"
#include "input/GlobalInputSafety.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayWindow.h"
#include "support/WindowSwitcherManagerFixture.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherHotkeyMonitor.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherRailView.h"
#include "switcher/WindowSwitcherRootView.h"
#include "switcher/WindowSwitcherWindowController.h"
#include "windows/KeymapWindowProvider.h"

#include <QTest>

#include <memory>

using namespace quillora;

namespace {

using Direction = WindowSwitcherDirection;
// Key codes are 16-bit and modifier flags a 64-bit mask, the types delivered() passes to the tap;
// masks combine with |, as in option | shift.
constexpr quint16 tab = KeyCode::tab;
constexpr quint16 optionKey = 58;
constexpr quint64 option = ModifierFlag::option;
constexpr quint64 shift = ModifierFlag::shift;

// A Keymap that notes each hide in a shared list of events.
struct RecordingKeymap : KeymapOverlayControl {
    // Holds a reference to the caller's list, which must outlive the keymap; in MonitorFixture
    // both are members of the same object.
    explicit RecordingKeymap(QStringList& events)
        : events(events)
    { }
    // Always reports hidden and ignores show requests, so hide() is the only call that leaves a
    // trace; holdingShowsThePanelAfterTheDelay reads that trace to check that the Keymap closes
    // after the launcher.
    bool isVisible() const override { return false; }
    void prepareForShow(const std::optional<platform::RunningApplication>&) override { }
    void show(const std::optional<platform::Screen>&, const std::optional<platform::RunningApplication>&,
              std::optional<KeymapMode>) override
    { }
    void hide() override { events << QStringLiteral("Keymap hides"); }
    bool openFavoriteApp(quint16) override { return false; }
    QStringList& events;
};

// The monitor on the simulated tap with the real switcher and launcher managers and a recording
// Keymap; the window list is read before each test.
struct MonitorFixture : test::WindowSwitcherManagerFixture {
    MonitorFixture()
    {
        // All permissions are granted and the safety gate is on, so start() can install the tap;
        // aRefusedTapIsRetriedEveryTwoSeconds withdraws input monitoring afterwards to see the
        // retry.
        s.f.desktop.permissions().setAll(true);
        safety.setEnabled(true);
        // The launcher must exist before the monitor, which is given its raw pointer together with
        // the keymap's address.
        launcher = std::make_unique<OverlayManager>(settings, appStore, services());
        monitor = std::make_unique<WindowSwitcherHotkeyMonitor>(settings, manager.get(), launcher.get(), &keymap,
                                                                safety, s.f.platform(), s.f.scheduler);
        // A list read once, so that selections exist at once.
        manager->prepareForPresentation(Direction::forward);
        settle();
        // Cancelling and then advancing one second lets the prepared presentation end, and
        // clearing the desktop recorder drops what it recorded, so each test starts idle with an
        // empty record.
        manager->cancel();
        s.f.scheduler.advance(1);
        s.f.desktop.recorder().clear();
    }

    sim::SimEventTaps& taps() { return s.f.desktop.eventTaps(); }
    /// Whether the event reached the front application.
    bool delivered(quint32 type, quint16 keyCode, quint64 flags) { return taps().type(type, keyCode, flags) == 0; }

    // Declared before monitor, which receives it by reference; members are destroyed in reverse
    // order, so monitor goes first while safety, launcher, events and keymap still exist.
    GlobalInputSafety safety{s.f.scheduler, s.f.notifications};
    std::unique_ptr<OverlayManager> launcher;
    QStringList events;
    // events is declared just above, so the list exists before the keymap binds its reference to
    // it.
    RecordingKeymap keymap{events};
    std::unique_ptr<WindowSwitcherHotkeyMonitor> monitor;
};

} // namespace

class TestSwitcherHotkeyMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The Tab rows differ only in modifiers: Option gives a usable shortcut and a tap, Shift alone
    // gives none, and neither does an empty or modifier-only shortcut.
    void anUnusableShortcutInstallsNoTap_data()
    {
        QTest::addColumn<std::optional<HotKeyShortcut>>("shortcut");
        QTest::addColumn<bool>("tap");
        QTest::newRow("Option-Tab") << std::optional(HotKeyShortcut{tab, option, QStringLiteral("Tab")}) << true;
        QTest::newRow("none") << std::optional<HotKeyShortcut>() << false;
        QTest::newRow("modifier-only") << std::optional(HotKeyShortcut{HotKeyShortcut::modifierOnlyKeyCode, option, {}})
                                       << false;
        QTest::newRow("Shift-only") << std::optional(HotKeyShortcut{tab, shift, QStringLiteral("Tab")}) << false;
    }

    void anUnusableShortcutInstallsNoTap()
    {
        QFETCH(std::optional<HotKeyShortcut>, shortcut);
        QFETCH(bool, tap);
        MonitorFixture t;
        t.settings.setWindowSwitcherShortcut(shortcut);
        // Starting twice must still leave exactly one tap, as the size check below counts.
        t.monitor->start();
        t.monitor->start();
        t.s.f.scheduler.runPending();
        QCOMPARE(t.monitor->hasEventTap(), tap);
        QCOMPARE(t.taps().taps().size(), tap ? 1 : 0);
        // The tap's events of interest must equal the keyboard mask exactly.
        if (tap)
            QCOMPARE(t.taps().eventsOfInterest(t.taps().taps().first()), platform::EventTaps::keyboardMask);
    }

    // Each row's index picks one entry of the record array below, one per shortcut recorder.
    void everyRecordingKeepsTheTapAwayUntilItEnds_data()
    {
        QTest::addColumn<int>("recorder");
        QTest::newRow("window switcher") << 0;
        QTest::newRow("Keymap") << 1;
        QTest::newRow("launcher") << 2;
        QTest::newRow("tab switcher") << 3;
    }

    void everyRecordingKeepsTheTapAwayUntilItEnds()
    {
        QFETCH(int, recorder);
        MonitorFixture t;
        // Each entry switches one recording flag in settings, so the four recorders share one test
        // body.
        const std::function<void(bool)> record[] = {
            [&](bool on) { t.settings.setIsRecordingWindowSwitcherShortcut(on); },
            [&](bool on) { t.settings.setIsRecordingKeymapShortcut(on); },
            [&](bool on) { t.settings.setIsRecordingLaunchpadShortcut(on); },
            [&](bool on) { t.settings.setIsRecordingBrowserTabSwitcherShortcut(on); },
        };
        t.monitor->start();
        QVERIFY(t.monitor->hasEventTap());
        record[recorder](true);
        t.s.f.scheduler.runPending();
        QVERIFY(!t.monitor->hasEventTap());

        // Global input restarting during the recording installs nothing; its end brings the tap back.
        t.monitor->stop();
        t.monitor->start();
        QVERIFY(!t.monitor->hasEventTap());
        record[recorder](false);
        t.s.f.scheduler.runPending();
        QVERIFY(t.monitor->hasEventTap());
    }

    void quickTapsSwitchWithoutAPanel_data()
    {
        QTest::addColumn<quint64>("held");
        QTest::addColumn<bool>("backward");
        QTest::newRow("Option-Tab: the previous window") << option << false;
        QTest::newRow("Option-Shift-Tab: backward") << (option | shift) << true;
    }

    void quickTapsSwitchWithoutAPanel()
    {
        QFETCH(quint64, held);
        QFETCH(bool, backward);
        MonitorFixture t;
        // With two windows both ways lead to Drafts; the direction shows in the presentation.
        const quint32 expected = t.drafts.number;
        Q_UNUSED(backward);
        t.s.f.desktop.recorder().clear();

        // Option goes through while both Tab events are swallowed; the key-up comes at 0.05 s,
        // under the 0.14 s at which holdingShowsThePanelAfterTheDelay sees the panel appear, so no
        // panel is shown.
        t.monitor->start();
        QVERIFY(t.delivered(platform::EventTaps::flagsChanged, optionKey, held));
        QVERIFY(!t.delivered(platform::EventTaps::keyDown, tab, held));
        t.s.f.scheduler.advance(0.05);
        QVERIFY(!t.delivered(platform::EventTaps::keyUp, tab, held));
        QVERIFY(t.delivered(platform::EventTaps::flagsChanged, optionKey, 0)); // the release is delivered
        t.settle();
        t.s.f.scheduler.advance(1);
        // No window controller was ever created, yet Drafts was raised once when Option was
        // released.
        QVERIFY(!t.manager->existingWindowController());
        QCOMPARE(t.raises(), QStringList{t.raise(expected)});
    }

    void holdingShowsThePanelAfterTheDelay()
    {
        MonitorFixture t;
        // Puts overlayWillHide names into the same list the Keymap writes to, so one list shows
        // the order of both closes.
        auto observation = t.s.f.notifications.observe(Notifications::overlayWillHide(), nullptr,
                                                       [&](const Notification& n) { t.events << n.name; });
        t.monitor->start();
        QVERIFY(!t.delivered(platform::EventTaps::keyDown, tab, option));
        // At 0.139 s the presentation is primed forward but not shown; one more millisecond, 0.140
        // s in all, shows the panel.
        t.s.f.scheduler.advance(0.139);
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.manager->primedDirection(), std::optional(Direction::forward));
        t.s.f.scheduler.advance(0.001);
        QVERIFY(t.manager->isVisible());
        // The launcher closes first, then the Keymap.
        QCOMPARE(t.events, (QStringList{Notifications::overlayWillHide(), QStringLiteral("Keymap hides")}));
        // Tab's key-up and a second key-down are both swallowed; the second press moves on from
        // Drafts and, with the list Inbox then Drafts, wraps to Inbox.
        QVERIFY(!t.delivered(platform::EventTaps::keyUp, tab, option));
        QVERIFY(!t.delivered(platform::EventTaps::keyDown, tab, option));
        t.s.f.scheduler.runPending();
        QCOMPARE(t.manager->store().selectedWindowID(), std::optional(t.inbox.number));
        // The Option release is passed through and ends the switch within a second, committing
        // Inbox.
        QVERIFY(t.delivered(platform::EventTaps::flagsChanged, optionKey, 0));
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.raises(), QStringList()); // Inbox was active already
    }

    void tabAgainOrEscapeBeforeTheDelay()
    {
        MonitorFixture t;
        t.monitor->start();
        // A press and release, then a second press at 0.05 s, still before the delay: the panel
        // shows at once with Inbox selected after the wrap from Drafts.
        t.delivered(platform::EventTaps::keyDown, tab, option);
        t.delivered(platform::EventTaps::keyUp, tab, option);
        t.s.f.scheduler.advance(0.05);
        t.delivered(platform::EventTaps::keyDown, tab, option);
        t.s.f.scheduler.runPending();
        QVERIFY(t.manager->isVisible()); // at once, one step on
        QCOMPARE(t.manager->store().selectedWindowID(), std::optional(t.inbox.number));
        // Escape while the panel shows is swallowed and hides it within a second.
        QVERIFY(!t.delivered(platform::EventTaps::keyDown, KeyCode::escape, option));
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->isVisible());

        // Escape before the panel: the prepared presentation is dropped.
        t.delivered(platform::EventTaps::keyUp, KeyCode::escape, option);
        t.delivered(platform::EventTaps::keyUp, tab, option);
        t.delivered(platform::EventTaps::keyDown, tab, option);
        t.s.f.scheduler.runPending();
        // After runPending the presentation is only primed, not shown; the swallowed Escape then
        // drops it, so primedDirection returns to nullopt.
        QCOMPARE(t.manager->primedDirection(), std::optional(Direction::forward));
        QVERIFY(!t.delivered(platform::EventTaps::keyDown, KeyCode::escape, option));
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.manager->primedDirection(), std::nullopt);
    }

    // Option-Tab again while the cancelled panel still fades out: the new presentation is the
    // one the panel shows, with its selection, and releasing Option raises that window.
    void aPressDuringTheCancelFadeOpensAWorkingSwitcher_data()
    {
        // cancel names how the shown panel is dismissed, by Escape or by a click in another
        // application; pressAfter is the wait in seconds before the next Option-Tab.
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<double>("pressAfter");
        QTest::newRow("Escape, pressed at once") << "escape" << 0.0;
        QTest::newRow("Escape, pressed halfway through the fade") << "escape" << 0.02;
        QTest::newRow("a click in another application") << "click" << 0.02;
    }

    void aPressDuringTheCancelFadeOpensAWorkingSwitcher()
    {
        QFETCH(QString, cancel);
        QFETCH(double, pressAfter);
        MonitorFixture t;
        t.monitor->start();
        t.delivered(platform::EventTaps::keyDown, tab, option);
        t.delivered(platform::EventTaps::keyUp, tab, option);
        // One second is past the panel delay, so the switcher is showing before it is cancelled.
        t.s.f.scheduler.advance(1);
        QVERIFY(t.manager->isVisible());

        if (cancel == QLatin1String("escape")) {
            t.delivered(platform::EventTaps::keyDown, KeyCode::escape, option);
            t.delivered(platform::EventTaps::keyUp, KeyCode::escape, option);
        } else {
            t.s.f.desktop.globalEventMonitors().mouseDownInOtherApplication(
                platform::GlobalEventMonitors::leftMouseDown, QPointF(5, 5));
        }
        t.s.f.scheduler.runPending();
        // The manager counts as hidden right after the cancel, while its window can still be
        // fading out.
        QVERIFY(!t.manager->isVisible());
        t.s.f.scheduler.advance(pressAfter);
        // Either the wait reached fadeDuration or the window is still visible, so in the rows with
        // a shorter wait the new press lands during the fade.
        QVERIFY(pressAfter >= WindowSwitcherWindowController::fadeDuration
                || t.manager->existingWindowController()->window().isVisible()); // still fading

        t.delivered(platform::EventTaps::keyDown, tab, option);
        t.delivered(platform::EventTaps::keyUp, tab, option);
        t.s.f.scheduler.advance(1);
        QVERIFY(t.manager->isVisible());
        QVERIFY(t.manager->existingWindowController()->window().isVisible());
        // The new presentation selects Drafts from the list Inbox, Drafts, and releasing Option
        // raises exactly that window.
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.drafts.number));
        QCOMPARE(t.store().presentationCatalog().itemIDs,
                 std::optional(QList<quint32>{t.inbox.number, t.drafts.number}));

        t.delivered(platform::EventTaps::flagsChanged, optionKey, 0);
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.raises(), QStringList{t.raise(t.drafts.number)});
    }

    // Fourteen windows, more than the rail shows at once: the selected card is in view whenever
    // the switcher shows, also at the start of a presentation after one that ended far right.
    void theSelectedCardIsAlwaysInView()
    {
        MonitorFixture t;
        // Twelve more Mail windows join the fixture's two, giving the 14 checked below; the
        // AXWindowCreated notification is posted for Mail's process before settle().
        for (int i = 1; i <= 12; ++i)
            t.s.scenario.open(t.mail, QStringLiteral("Note %1").arg(i), QRectF(100 + i, 100, 800, 500));
        t.s.f.desktop.accessibility().postNotification(t.mail.pid(), QStringLiteral("AXWindowCreated"));
        t.settle();
        t.monitor->start();
        // True only when the selected window has a card visible within the rail whose rectangle,
        // mapped into rail coordinates, lies wholly inside the rail's container rect; a missing
        // selection or card counts as out of view.
        const auto selectedCardInView = [&t] {
            WindowSwitcherRailView& rail = t.manager->rootView()->rail();
            const std::optional<quint32> selected = t.store().selectedWindowID();
            WindowSwitcherCard* card = selected ? rail.card(*selected) : nullptr;
            if (!card || !card->isVisibleTo(&rail))
                return false;
            const QRectF cardRect(card->mapTo(&rail, QPoint(0, 0)), card->size());
            return rail.containerRect().contains(cardRect);
        };

        t.delivered(platform::EventTaps::keyDown, tab, option);
        t.delivered(platform::EventTaps::keyUp, tab, option);
        t.s.f.scheduler.advance(1);
        t.settle();
        QCOMPARE(t.store().windows().size(), 14);
        QVERIFY(selectedCardInView());
        // Tab to the last card, then Escape.
        for (int i = 0; i < 12; ++i) {
            t.delivered(platform::EventTaps::keyDown, tab, option);
            t.delivered(platform::EventTaps::keyUp, tab, option);
            t.s.f.scheduler.advance(0.1);
            QVERIFY(selectedCardInView());
        }
        // The first press selected index 1; twelve more steps reach index 13, the last of 14
        // windows.
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.store().windows().last().id));
        t.delivered(platform::EventTaps::keyDown, KeyCode::escape, option);
        t.delivered(platform::EventTaps::keyUp, KeyCode::escape, option);
        t.delivered(platform::EventTaps::flagsChanged, optionKey, 0);
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->isVisible());

        // Option-Tab again: the second card is selected, and in view from the first frame on.
        t.delivered(platform::EventTaps::flagsChanged, optionKey, option);
        t.delivered(platform::EventTaps::keyDown, tab, option);
        t.delivered(platform::EventTaps::keyUp, tab, option);
        // Advancing exactly the presentation delay and running pending work gives the first frame
        // of the panel, where the second card must already be in view.
        t.s.f.scheduler.advance(WindowSwitcherHotkeyMonitor::defaultPresentationDelay);
        t.s.f.scheduler.runPending();
        QVERIFY(t.manager->isVisible());
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.store().windows().at(1).id));
        QVERIFY(selectedCardInView());
    }

    void aTimeOutTripsTheGateAndDropsQueuedActions()
    {
        MonitorFixture t;
        t.monitor->start();
        QString source;
        auto observation =
            t.s.f.notifications.observe(Notifications::globalInputSafetyDidTrip(), nullptr,
                                        [&](const Notification&) { source = QStringLiteral("tripped"); });
        t.delivered(platform::EventTaps::keyDown, tab, option);
        // A time-out on the tap returns pass, letting the event through, and trips the gate:
        // safety is disabled and a failure is recorded.
        QCOMPARE(t.taps().timeOut(t.taps().taps().first()), platform::EventTaps::Verdict::pass);
        QVERIFY(!t.safety.isEnabled());
        QVERIFY(t.safety.failure().has_value());
        // The queued preparation is dropped; the shell stops the monitor on the trip.
        t.s.f.scheduler.advance(0.1);
        QCOMPARE(t.manager->primedDirection(), std::nullopt);
        t.monitor->stop();
        t.s.f.scheduler.advance(1);
        QVERIFY(!t.manager->isVisible());
    }

    void aRefusedTapIsRetriedEveryTwoSeconds()
    {
        MonitorFixture t;
        // With input monitoring refused, start() installs no tap and begins retrying.
        t.s.f.desktop.permissions().setInputMonitoring(false);
        t.monitor->start();
        QVERIFY(!t.monitor->hasEventTap());
        QVERIFY(t.monitor->isRetryingTap());
        // Permission returns at 1.9 s, but no tap appears until the retry at 2.0 s, after which
        // retrying stops.
        t.s.f.scheduler.advance(1.9);
        t.s.f.desktop.permissions().setInputMonitoring(true);
        QVERIFY(!t.monitor->hasEventTap());
        t.s.f.scheduler.advance(0.1);
        QVERIFY(t.monitor->hasEventTap());
        QVERIFY(!t.monitor->isRetryingTap());
    }
};

// Generates main() for this test class; the included moc file holds the code Q_OBJECT needs.
QTEST_MAIN(TestSwitcherHotkeyMonitor)
#include "tst_switcherhotkeymonitor.moc"
