/*
 * Tests LaunchpadHotkeyMonitor, which watches the launcher's shortcut setting and installs the
 * matching input hook. A key shortcut becomes a registered hot key, with an event tap as the
 * fallback when the combination is taken; a modifier-only chord always uses a tap. On a press, the
 * monitor first asks that the Keymap be hidden, then toggles OverlayManager's visibility. The tap
 * callback only decides, and the toggle runs when the main queue is settled. The checks cover the
 * GlobalInputSafety gate, the shortcut-recording flags, permission retries and stop. All effects
 * are read from the simulated desktop's recorder, the fixture's log and the gate's notifications.
 */
#include "common/Notifications.h"
#include "input/GlobalInputSafety.h"
#include "input/HotKeyController.h"
#include "input/KeyEventCodes.h"
#include "launcher/LaunchpadHotkeyMonitor.h"
#include "launcher/OverlayManager.h"
#include "support/InputTestSupport.h"
#include "support/LauncherFixture.h"

#include <QTest>

using namespace quillora;
using namespace quillora::test;
using Verdict = platform::EventTaps::Verdict;

namespace {

constexpr quint16 keyL = 37;
constexpr quint16 keyK = 40;

// The launcher's shortcut monitor on the simulated desktop, with the gate open.
struct MonitorFixture {
    // The gate is opened here, before the monitor exists, so every test starts with input allowed.
    explicit MonitorFixture(SettingsStore::Shortcut shortcut = std::nullopt)
        : launcher({"Notes"})
    {
        launcher.settings.setLaunchpadShortcut(shortcut);
        safety.setEnabled(true);
        manager = std::make_unique<OverlayManager>(launcher.settings, launcher.store, launcher.services());
        monitor = std::make_unique<LaunchpadHotkeyMonitor>(launcher.settings, manager.get(), safety,
                                                           launcher.f.platform(), launcher.f.scheduler);
        // Both hooks write into one log, so tests can check the order: the Keymap is hidden before
        // the overlay shows.
        monitor->hideKeymap = [this] { log << QStringLiteral("hide Keymap"); };
        QObject::connect(manager.get(), &OverlayManager::isVisibleChanged,
                         [this](bool visible) { log << (visible ? QStringLiteral("show") : QStringLiteral("hide")); });
        // Counts the gate's trip notifications; the observation is kept so delivery continues for
        // the fixture's lifetime.
        trips = launcher.f.notifications.observe(Notifications::globalInputSafetyDidTrip(), nullptr,
                                                 [this](const Notification&) { ++tripNotices; });
    }

    sim::SimEventTaps& taps() { return launcher.f.desktop.eventTaps(); }
    sim::SimHotKeys& hotKeys() { return launcher.f.desktop.hotKeys(); }
    QStringList record(const QString& prefix = {}) { return launcher.f.desktop.recorder().actionsWithPrefix(prefix); }
    /// Runs the main queue: the settings deliveries and the shows and hides the tap dispatched.
    void settle() { launcher.f.scheduler.runPending(); }
    /// A key shortcut's press, typed through the taps: what became of the key down.
    platform::EventTaps::TapRef press(quint16 key, quint64 flags) { return taps().keyDown(key, flags); }

    // A real key combined with modifiers.
    static HotKeyShortcut keyShortcut(quint16 key, quint64 modifiers) { return {key, modifiers, QStringLiteral("L")}; }
    // Uses modifierOnlyKeyCode, which makes the shortcut a chord of modifiers with no key.
    static HotKeyShortcut chord(quint64 modifiers)
    {
        return {HotKeyShortcut::modifierOnlyKeyCode, modifiers, QString()};
    }

    LauncherFixture launcher;
    GlobalInputSafety safety{launcher.f.scheduler, launcher.f.notifications};
    std::unique_ptr<OverlayManager> manager;
    std::unique_ptr<LaunchpadHotkeyMonitor> monitor;
    NotificationCenter::Observation trips;
    int tripNotices = 0;
    QStringList log;
};

} // namespace

class TestLaunchpadHotkeyMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noShortcutInstallsNothing()
    {
        MonitorFixture m;
        m.monitor->start();
        m.settle();
        QVERIFY(!m.monitor->hasEventTap());
        QVERIFY(!m.monitor->isHotKeyRegistered());
        QVERIFY(!m.monitor->isWaitingForPermission());
        QVERIFY(m.record("create-tap").isEmpty());
        QVERIFY(m.record("register-hotkey").isEmpty());
        QCOMPARE(m.launcher.f.scheduler.pendingCount(), 0);
    }

    void keyShortcutIsAHotKeyThatToggles()
    {
        MonitorFixture m(MonitorFixture::keyShortcut(keyL, Option | Command));
        m.monitor->start();
        m.settle();
        QVERIFY(m.monitor->isHotKeyRegistered());
        QVERIFY(!m.monitor->hasEventTap());
        const quint32 carbon = HotKeyController::carbonModifiers(Option | Command);
        m.hotKeys().press(keyL, carbon);
        m.hotKeys().release(keyL, carbon);
        // Press and release give "hide Keymap" then "show". The next press alone logs "hide", so
        // the toggle happens on the press, not the release.
        QCOMPARE(m.log, (QStringList{"hide Keymap", "show"}));
        m.hotKeys().press(keyL, carbon);
        QCOMPARE(m.log.last(), QStringLiteral("hide"));

        // A closed gate, or any recorder at work, makes the press do nothing.
        m.log.clear();
        m.safety.setEnabled(false);
        m.hotKeys().press(keyL, carbon);
        m.safety.setEnabled(true);
        // The other half of the check: while the tab switcher's recorder is on, the hot key stays
        // registered but its presses are ignored.
        m.launcher.settings.setIsRecordingBrowserTabSwitcherShortcut(true);
        m.settle();
        QVERIFY(m.monitor->isHotKeyRegistered()); // that recorder leaves it installed
        m.hotKeys().press(keyL, carbon);
        QVERIFY(m.log.isEmpty());
    }

    void aKeyShortcutThatCannotBeRegisteredWorksThroughTheTap()
    {
        MonitorFixture m(MonitorFixture::keyShortcut(keyL, Option | Command));
        const quint32 carbon = HotKeyController::carbonModifiers(Option | Command);
        // Another application holds the combination, so the hot key cannot be registered and the
        // monitor falls back to a tap.
        m.hotKeys().occupy(keyL, carbon, QStringLiteral("Other App"));
        m.monitor->start();
        m.settle();
        QVERIFY(!m.monitor->isHotKeyRegistered());
        QVERIFY(m.monitor->hasEventTap());
        // Installed at once, and again when the first settings delivery arrives.
        QCOMPARE(
            m.record("create-tap"),
            (QStringList{"create-tap t1 session head default 0x1c00", "create-tap t2 session head default 0x1c00"}));
        // The second install replaces the first, so only one tap is left.
        QCOMPARE(m.taps().taps().size(), 1);
        const auto tap = m.monitor->eventTap();

        // The press toggles on its key down and is swallowed with its repeats and its key up.
        QCOMPARE(m.press(keyL, Option | Command), tap);
        QVERIFY(m.log.isEmpty()); // the callback only decides
        m.settle();
        QCOMPARE(m.log, (QStringList{"hide Keymap", "show"}));
        // The third argument marks a key repeat. The repeat and the key up of the shortcut key are
        // swallowed, so the key does not reach other applications.
        QCOMPARE(m.taps().keyDown(keyL, Option | Command, true), tap);
        QCOMPARE(m.taps().keyUp(keyL, Option | Command), tap);
        QCOMPARE(m.taps().keyDown(keyK, Option | Command), platform::EventTaps::TapRef(0)); // other keys pass
        QCOMPARE(m.press(keyL, Option | Command), tap);
        m.settle();
        QCOMPARE(m.log.last(), QStringLiteral("hide"));

        // A shortcut that can be registered replaces the tap with a hot key.
        m.launcher.settings.setLaunchpadShortcut(MonitorFixture::keyShortcut(keyK, Control | Option));
        // Changing the setting to a free combination removes the tap and registers a hot key in
        // its place.
        m.settle();
        QVERIFY(!m.monitor->hasEventTap());
        QVERIFY(m.monitor->isHotKeyRegistered());
        QVERIFY(m.taps().taps().isEmpty());
    }

    void aModifierChordTogglesWhenLetGoAndNeverSwallows()
    {
        MonitorFixture m(MonitorFixture::chord(Control | Command));
        m.monitor->start();
        m.settle();
        QVERIFY(m.monitor->hasEventTap());
        QVERIFY(!m.monitor->isHotKeyRegistered());
        for (int round = 0; round < 2; ++round) {
            // Chord events always return 0, so modifiers are never swallowed.
            QCOMPARE(m.taps().flagsChanged(Control), 0u);
            QCOMPARE(m.taps().flagsChanged(Control | Command), 0u);
            QCOMPARE(m.taps().keyDown(keyK, Control | Command), 0u); // other keys pass, the toggle stays
            QCOMPARE(m.taps().keyUp(keyK, Control | Command), 0u);
            // An extra key, and then an extra modifier, while the chord is held do not cancel it.
            QCOMPARE(m.taps().flagsChanged(Control | Command | Option), 0u);
            m.settle();
            // Round 0 logs nothing until release. In round 1 the log still holds only round 0's
            // two entries.
            QCOMPARE(m.log.size(), round * 2); // nothing while the chord is held
            // The toggle fires as the modifiers are let go. Round 0 adds "hide Keymap" and "show",
            // and round 1 adds "hide".
            QCOMPARE(m.taps().flagsChanged(Control), 0u);
            QCOMPARE(m.taps().flagsChanged(0), 0u);
            m.settle();
        }
        QCOMPARE(m.log, (QStringList{"hide Keymap", "show", "hide"}));
    }

    void retriesTheTapEveryTwoSecondsUntilPermitted()
    {
        MonitorFixture m(MonitorFixture::chord(Control | Option));
        m.launcher.f.desktop.permissions().setInputMonitoring(false);
        m.monitor->start();
        m.settle();
        QVERIFY(!m.monitor->hasEventTap());
        QVERIFY(m.monitor->isWaitingForPermission());
        m.launcher.f.scheduler.advance(2);
        m.launcher.f.scheduler.advance(2);
        // At start, at the first settings delivery, then once per 2 s.
        QCOMPARE(m.record("create-tap"), QStringList(4, "create-tap refused"));

        m.launcher.f.desktop.permissions().setInputMonitoring(true);
        // The retry timer runs 2 s from the last attempt, so granting permission has no effect
        // until it fires: nothing at 1.9 s, a tap at 2.0 s.
        m.launcher.f.scheduler.advance(1.9);
        QVERIFY(!m.monitor->hasEventTap());
        m.launcher.f.scheduler.advance(0.1);
        QVERIFY(m.monitor->hasEventTap());
        QVERIFY(!m.monitor->isWaitingForPermission());
        QCOMPARE(m.launcher.f.scheduler.pendingCount(), 0); // the timer is gone
        // t1 is the first id, so refused attempts consume no tap id.
        QCOMPARE(m.record("enable-tap"), QStringList{"enable-tap t1"});
        m.launcher.f.scheduler.advance(10);
        // Once the tap exists, retries stop; after 10 more seconds only the successful fifth
        // attempt has been added.
        QCOMPARE(m.record("create-tap").size(), 5);
    }

    void aTimedOutTapTripsTheGateOnceAndPasses()
    {
        MonitorFixture m(MonitorFixture::chord(Control | Option));
        m.monitor->start();
        m.settle();
        // A timed-out tap still lets the event pass. The timeout also closes the gate and records
        // timeout as the failure reason.
        QCOMPARE(m.taps().timeOut(m.monitor->eventTap()), Verdict::pass);
        QCOMPARE(m.safety.failure(), std::optional(GlobalInputSafety::FailureReason::timeout));
        QVERIFY(!m.safety.isEnabled());
        m.taps().enableTap(m.monitor->eventTap());
        // A second timeout after re-enabling does not trip the gate again, and the trip notice is
        // posted only once.
        QCOMPARE(m.taps().timeOut(m.monitor->eventTap()), Verdict::pass);
        m.settle();
        QCOMPARE(m.tripNotices, 1);

        // With the gate closed every event passes and nothing toggles.
        m.taps().enableTap(m.monitor->eventTap());
        QCOMPARE(m.taps().flagsChanged(Control | Option), 0u);
        QCOMPARE(m.taps().flagsChanged(0), 0u);
        m.settle();
        QVERIFY(m.log.isEmpty());
    }

    void recordingFlags_data()
    {
        QTest::addColumn<QString>("recorder");
        QTest::addColumn<bool>("keepsTheTap");
        // The tab switcher's recorder is the only one that leaves the tap installed.
        QTest::newRow("the launcher's own") << "launchpad" << false;
        QTest::newRow("the Keymap's") << "keymap" << false;
        QTest::newRow("the window switcher's") << "windowSwitcher" << false;
        QTest::newRow("the tab switcher's") << "browserTabSwitcher" << true;
    }
    void recordingFlags()
    {
        QFETCH(QString, recorder);
        QFETCH(bool, keepsTheTap);
        MonitorFixture m(MonitorFixture::chord(Control | Option));
        m.monitor->start();
        m.settle();
        const auto set = [&](bool on) {
            SettingsStore& s = m.launcher.settings;
            if (recorder == "launchpad")
                s.setIsRecordingLaunchpadShortcut(on);
            else if (recorder == "keymap")
                s.setIsRecordingKeymapShortcut(on);
            else if (recorder == "windowSwitcher")
                s.setIsRecordingWindowSwitcherShortcut(on);
            else
                s.setIsRecordingBrowserTabSwitcherShortcut(on);
        };
        set(true);
        m.settle();
        QCOMPARE(m.monitor->hasEventTap(), keepsTheTap);
        // Installed or not, nothing toggles while a shortcut is being recorded.
        m.taps().flagsChanged(Control | Option);
        m.taps().flagsChanged(0);
        m.settle();
        QVERIFY(m.log.isEmpty());

        set(false);
        m.settle();
        // Clearing the flag reinstalls the tap, and the chord shows the overlay again.
        QVERIFY(m.monitor->hasEventTap());
        m.taps().flagsChanged(Control | Option);
        m.taps().flagsChanged(0);
        m.settle();
        QCOMPARE(m.log.last(), QStringLiteral("show"));
    }

    void startedWhileTheTabSwitcherRecordsInstallsWhenItEnds_data()
    {
        QTest::addColumn<bool>("keyShortcut");
        QTest::newRow("modifier chord (tap)") << false;
        QTest::newRow("key shortcut (hot key)") << true;
    }
    void startedWhileTheTabSwitcherRecordsInstallsWhenItEnds()
    {
        QFETCH(bool, keyShortcut);
        MonitorFixture m(keyShortcut ? MonitorFixture::keyShortcut(keyL, Option | Command)
                                     : MonitorFixture::chord(Control | Option));
        // Recording is already on before start, so neither hook gets installed at all. Compare
        // keyShortcutIsAHotKeyThatToggles, where an installed hot key stays in place.
        m.launcher.settings.setIsRecordingBrowserTabSwitcherShortcut(true);
        m.monitor->start();
        m.settle();
        QVERIFY(!m.monitor->hasEventTap());
        QVERIFY(!m.monitor->isHotKeyRegistered());

        m.launcher.settings.setIsRecordingBrowserTabSwitcherShortcut(false);
        m.settle();
        // When the recording ends, the monitor installs the hook that matches the shortcut's kind.
        QCOMPARE(m.monitor->isHotKeyRegistered(), keyShortcut);
        QCOMPARE(m.monitor->hasEventTap(), !keyShortcut);
    }

    void stopRemovesEverything()
    {
        MonitorFixture m(MonitorFixture::chord(Control | Option));
        m.monitor->start();
        // A second start adds nothing: there are still only the two creations (t1 at once, t2 at
        // the first delivery).
        m.monitor->start(); // once is enough
        m.settle();
        QCOMPARE(m.record("create-tap").size(), 2); // at once and at the first delivery
        m.launcher.f.desktop.recorder().clear();
        m.monitor->stop();
        QVERIFY(m.taps().taps().isEmpty());
        // Stop disables the tap and then removes it.
        QCOMPARE(m.record(), (QStringList{"disable-tap t2", "remove-tap t2"}));
        // The settings are no longer followed.
        m.launcher.settings.setLaunchpadShortcut(MonitorFixture::keyShortcut(keyL, Command | Option));
        m.settle();
        QVERIFY(!m.monitor->isHotKeyRegistered());
        QVERIFY(m.taps().taps().isEmpty());
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestLaunchpadHotkeyMonitor)
#include "tst_launchpadhotkeymonitor.moc"
