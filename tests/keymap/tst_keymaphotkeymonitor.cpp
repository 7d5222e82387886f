/*
 * Exercises KeymapHotkeyMonitor, which watches the Keymap's shortcut through an event tap (and,
 * for a key shortcut, a registered hot key) and turns presses into calls on a
 * KeymapOverlayControl. RecordingKeymap stands in for the Keymap and writes each call to a shared
 * log. MonitorFixture wires it to a real OverlayManager (whose hides are logged as well), a
 * GlobalInputSafety gate and the simulated desktop. A tap callback only answers whether an event
 * passes (0) or is swallowed (the monitor's tap), and queues the overlay work on the manual
 * scheduler; that is why takeLog settles the queue before reading the log. A press queues a
 * preparation, the release shows or hides, and a favourite key held with the shortcut opens the
 * favourite instead.
 */
#include "input/GlobalInputSafety.h"
#include "input/HotKeyController.h"
#include "input/KeyEventCodes.h"
#include "keymap/KeymapHotkeyMonitor.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"
#include "support/InputTestSupport.h"
#include "support/LauncherFixture.h"

#include <QSet>
#include <QTest>

using namespace quillora;
using namespace quillora::test;
using platform::EventTaps;
using TapRef = EventTaps::TapRef;

namespace {

// The shortcut key, and the key given a favourite; the log prints keyS as "favorite 1".
constexpr quint16 keyK = 40;
constexpr quint16 keyS = 1;
// The tap result the tests expect for an event that is let through; a swallowed event answers the
// monitor's own tap.
constexpr TapRef passed = 0;

// The Keymap as the monitor sees it: every call is written to the shared log, showing and hiding
// change what `isVisible` answers, and the keys in `favorites` have a favourite to open.
class RecordingKeymap final : public KeymapOverlayControl {
public:
    // Keeps a reference to the fixture's log, so the log has to outlive this object.
    explicit RecordingKeymap(QStringList& log)
        : m_log(log)
    { }

    bool isVisible() const override { return m_visible; }
    void prepareForShow(const std::optional<platform::RunningApplication>& target) override
    {
        m_log << QStringLiteral("prepare ") + name(target);
    }
    void show(const std::optional<platform::Screen>& screen, const std::optional<platform::RunningApplication>& target,
              std::optional<KeymapMode> initialMode) override
    {
        // The shortcut asks for the screen under the pointer and the remembered mode.
        m_log << QStringLiteral("show ") + name(target) + (screen ? QStringLiteral(" on a screen") : QString())
                + (initialMode ? QStringLiteral(" in a mode") : QString());
        setVisible(true);
    }
    void hide() override
    {
        m_log << QStringLiteral("hide");
        setVisible(false);
    }
    // Logs every request, and succeeds only for keys in favorites, which is how a test gives a key
    // a favourite.
    bool openFavoriteApp(quint16 keyCode) override
    {
        m_log << QStringLiteral("favorite %1").arg(keyCode);
        return favorites.contains(keyCode);
    }

    // Emits isVisibleChanged only on a real change, so setting the same visibility twice stays
    // silent.
    void setVisible(bool visible)
    {
        if (visible == m_visible)
            return;
        m_visible = visible;
        Q_EMIT isVisibleChanged(visible);
    }

    QSet<quint16> favorites;

private:
    static QString name(const std::optional<platform::RunningApplication>& app)
    {
        // Targets are logged by localised name, or as "(none)" when there is no target.
        return app ? app->localizedName : QStringLiteral("(none)");
    }

    QStringList& m_log;
    bool m_visible = false;
};

// The Keymap's shortcut monitor on the simulated desktop with the gate open, the recording
// Keymap, the launcher's real manager and two running applications, Notes in front.
struct MonitorFixture {
    // Uses the default Keymap shortcut unless a test passes another.
    explicit MonitorFixture(SettingsStore::Shortcut shortcut = SettingsStore::defaultKeymapShortcut())
        : launcher({"Notes"})
    {
        launcher.settings.setKeymapShortcut(shortcut);
        // The safety gate starts open, so taps act until a test trips it.
        safety.setEnabled(true);
        notes = desktop().workspace().launch({0, "com.example.notes", "Notes", {}, {}, false, false, {}});
        mail = desktop().workspace().launch({0, "com.example.mail", "Mail", {}, {}, false, false, {}});
        desktop().workspace().setFrontmost(notes);
        launcherManager = std::make_unique<OverlayManager>(launcher.settings, launcher.store, launcher.services());
        // Only the change to hidden is logged, which shows when the launcher makes way for the
        // Keymap.
        QObject::connect(launcherManager.get(), &OverlayManager::isVisibleChanged, [this](bool visible) {
            if (!visible)
                log << QStringLiteral("launcher hides");
        });
        keymap = std::make_unique<RecordingKeymap>(log);
        // Declared last among the members, the monitor is destroyed before the Keymap and the
        // manager it was given.
        monitor = std::make_unique<KeymapHotkeyMonitor>(launcher.settings, keymap.get(), launcherManager.get(), safety,
                                                        launcher.f.platform(), launcher.f.scheduler);
    }

    sim::SimDesktop& desktop() { return launcher.f.desktop; }
    sim::SimEventTaps& taps() { return desktop().eventTaps(); }
    sim::SimHotKeys& hotKeys() { return desktop().hotKeys(); }
    SettingsStore& settings() { return launcher.settings; }
    ManualScheduler& scheduler() { return launcher.f.scheduler; }
    QStringList record(const QString& prefix) { return desktop().recorder().actionsWithPrefix(prefix); }
    /// Runs the main queue: settings deliveries and the work the tap and the hot key queued.
    void settle() { scheduler().runPending(); }
    void start()
    {
        monitor->start();
        // Delivers the settings the monitor reads at start; the tap is installed again at this
        // first delivery.
        settle();
    }
    /// The shortcut pressed and let go, the main queue running in between as it does while the
    /// keys are held.
    void pressAndRelease(quint16 key, quint32 carbonModifiers)
    {
        // Settling between press and release runs the preparation the press queued, as happens
        // while keys are held.
        hotKeys().press(key, carbonModifiers);
        settle();
        hotKeys().release(key, carbonModifiers);
    }
    void pressAndRelease(quint64 chord)
    {
        // A modifier chord is pressed by a change of flags and released by clearing them all.
        taps().flagsChanged(chord);
        settle();
        taps().flagsChanged(0);
    }
    /// What the main queue did since the last call.
    QStringList takeLog()
    {
        settle();
        // Returns the log and leaves it empty for the next step.
        return std::exchange(log, {});
    }

    // A key shortcut carrying a display string, for the shortcut settings.
    static HotKeyShortcut keyShortcut(quint16 key, quint64 modifiers) { return {key, modifiers, QStringLiteral("K")}; }
    // A modifier-only shortcut, marked by modifierOnlyKeyCode and carrying no display string.
    static HotKeyShortcut chord(quint64 modifiers) { return {HotKeyShortcut::modifierOnlyKeyCode, modifiers, {}}; }

    LauncherFixture launcher;
    // Declared after launcher, so the gate is built with the launcher's scheduler and
    // notifications already in place.
    GlobalInputSafety safety{launcher.f.scheduler, launcher.f.notifications};
    platform::ProcessID notes = 0;
    platform::ProcessID mail = 0;
    QStringList log;
    std::unique_ptr<OverlayManager> launcherManager;
    std::unique_ptr<RecordingKeymap> keymap;
    std::unique_ptr<KeymapHotkeyMonitor> monitor;
};

// The Control-Option modifiers in the hot-key encoding that the simulated hot keys expect.
const quint32 controlOptionCarbon = HotKeyController::carbonModifiers(Control | Option);

void setRecorder(SettingsStore& settings, const QString& recorder, bool on)
{
    if (recorder == "keymap")
        settings.setIsRecordingKeymapShortcut(on);
    else if (recorder == "launchpad")
        settings.setIsRecordingLaunchpadShortcut(on);
    else if (recorder == "windowSwitcher")
        settings.setIsRecordingWindowSwitcherShortcut(on);
    else if (recorder == "browserTabSwitcher")
        settings.setIsRecordingBrowserTabSwitcherShortcut(on);
    else
        settings.setKeymapEnabled(!on);
}

} // namespace

class TestKeymapHotkeyMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theChordPreparesOnPressAndTogglesOnRelease_data()
    {
        QTest::addColumn<QList<quint64>>("press");
        QTest::addColumn<QList<quint64>>("release");
        QTest::newRow("Control then Command, Command let go first")
            << QList<quint64>{Control, Control | Command} << QList<quint64>{Control, 0};
        QTest::newRow("Command then Control, Control let go first")
            << QList<quint64>{Command, Control | Command} << QList<quint64>{Command, 0};
        QTest::newRow("Control-Option-Command counts too")
            << QList<quint64>{Control, Control | Option, Control | Option | Command}
            << QList<quint64>{Control | Option, Option, 0};
    }
    // Checks that the chord prepares the Keymap on press and toggles it on release.
    void theChordPreparesOnPressAndTogglesOnRelease()
    {
        QFETCH(QList<quint64>, press);
        QFETCH(QList<quint64>, release);
        MonitorFixture m;
        m.start();
        // The default shortcut uses only the tap; no hot key is registered for it.
        QVERIFY(m.monitor->hasEventTap());
        QVERIFY(!m.monitor->isHotKeyRegistered());
        // The launcher is shown first, so the test can see it hide when the Keymap shows.
        m.launcherManager->show();
        QVERIFY(m.launcherManager->isVisible());
        m.takeLog();

        // Every modifier change reaches the front application.
        const auto type = [&](const QList<quint64>& flags) {
            for (quint64 f : flags)
                QCOMPARE(m.taps().flagsChanged(f), passed);
        };
        type(press);
        QVERIFY(m.log.isEmpty()); // the callback only decides
        QCOMPARE(m.takeLog(), QStringList{"prepare Notes"});
        // The Keymap is for the application in front at the release.
        m.desktop().workspace().setFrontmost(m.mail);
        type(release);
        QCOMPARE(m.takeLog(), (QStringList{"launcher hides", "show Mail"}));
        QVERIFY(!m.launcherManager->isVisible());

        type(press);
        QVERIFY(m.takeLog().isEmpty()); // nothing to prepare while it is up
        type(release);
        // With the Keymap up, the release hides it, and nothing was prepared for this press.
        QCOMPARE(m.takeLog(), QStringList{"hide"});
        type(press);
        m.settle();
        type(release);
        QCOMPARE(m.takeLog(), (QStringList{"prepare Mail", "launcher hides", "show Mail"}));
    }

    void keysHeldWithTheShortcutOpenFavourites_data()
    {
        QTest::addColumn<bool>("hasFavorite");
        QTest::addColumn<bool>("shortcutReleasedFirst");
        QTest::newRow("favourite, key let go first") << true << false;
        QTest::newRow("favourite, shortcut let go first") << true << true;
        QTest::newRow("no favourite") << false << false;
    }
    // Checks that a key pressed while the chord is held opens a favourite, and what the release
    // does afterwards.
    void keysHeldWithTheShortcutOpenFavourites()
    {
        QFETCH(bool, hasFavorite);
        QFETCH(bool, shortcutReleasedFirst);
        MonitorFixture m;
        if (hasFavorite)
            m.keymap->favorites = {keyS};
        m.start();
        // Keys are swallowed only when they open a favourite; otherwise they reach the front
        // application.
        const TapRef swallowedIfFavorite = hasFavorite ? m.monitor->eventTap() : passed;

        m.taps().flagsChanged(Control);
        m.taps().flagsChanged(Control | Command);
        // Runs the preparation the chord queued before any key arrives.
        m.settle();
        // One key-down followed by two more with the third argument set. With a favourite, the
        // first one opens it and the later ones are swallowed without asking again.
        QCOMPARE(m.taps().keyDown(keyS, Control | Command), swallowedIfFavorite);
        QCOMPARE(m.taps().keyDown(keyS, Control | Command, true), swallowedIfFavorite);
        QCOMPARE(m.taps().keyDown(keyS, Control | Command, true), swallowedIfFavorite);
        if (shortcutReleasedFirst) {
            QCOMPARE(m.taps().flagsChanged(Control), passed);
            QCOMPARE(m.taps().flagsChanged(0), passed);
        }
        // When the shortcut was released first, the key comes up with no modifiers held.
        QCOMPARE(m.taps().keyUp(keyS, shortcutReleasedFirst ? 0 : Control | Command), swallowedIfFavorite);
        if (!shortcutReleasedFirst) {
            QCOMPARE(m.taps().flagsChanged(Control), passed);
            QCOMPARE(m.taps().flagsChanged(0), passed);
        }
        if (hasFavorite) {
            // Opened once; the release is a hold, not a toggle.
            QCOMPARE(m.takeLog(), (QStringList{"prepare Notes", "favorite 1"}));
        } else {
            // Each key down asks and reaches the front application; the release still shows.
            QCOMPARE(m.takeLog(),
                     (QStringList{"prepare Notes", "favorite 1", "favorite 1", "favorite 1", "launcher hides",
                                  "show Notes"}));
        }
        // Once both the key and the chord are up, no primary event is being consumed and no held
        // key is remembered.
        QVERIFY(!m.monitor->hotkeyState().consumingPrimary);
        QVERIFY(m.monitor->hotkeyState().consumedHeldKeyCodes.isEmpty());

        // The next press is a toggle again, and the key types normally outside a press.
        QCOMPARE(m.taps().keyDown(keyS), passed);
        QCOMPARE(m.taps().keyUp(keyS), passed);
        m.taps().flagsChanged(Control | Command);
        m.taps().flagsChanged(0);
        // With a favourite the previous press did not toggle, so this press shows the Keymap.
        // Without one, the previous release showed it, so this press hides it.
        QCOMPARE(m.takeLog().last(), hasFavorite ? QStringLiteral("show Notes") : QStringLiteral("hide"));
    }

    // Checks a key shortcut that registers a hot key while also keeping the tap.
    void aKeyShortcutUsesTheHotKeyAndTheTap()
    {
        MonitorFixture m(MonitorFixture::keyShortcut(keyK, Control | Option));
        m.start();
        QVERIFY(m.monitor->isHotKeyRegistered());
        QVERIFY(m.monitor->usesCarbonHotKey());
        QVERIFY(m.monitor->hasEventTap());
        // Exactly one registration belongs to the monitor, with id 1 under the monitor's own
        // signature.
        const auto own = m.hotKeys().ownRegistrations();
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().hotKeyID.signature, platform::fourCharCode("QKmp"));
        QCOMPARE(own.first().hotKeyID.id, 1u);
        QVERIFY(KeymapHotkeyMonitor::hotKeySignature != platform::fourCharCode("QLpd")); // the launcher's
        const TapRef tap = m.monitor->eventTap();

        // The key's own down passes (the hot key acts on it); a hot-key release while the key is
        // still down does nothing; the key's up then shows; a late hot-key release finds nothing.
        QCOMPARE(m.taps().keyDown(keyK, Control | Option), passed);
        m.hotKeys().press(keyK, controlOptionCarbon);
        QCOMPARE(m.takeLog(), QStringList{"prepare Notes"});
        QCOMPARE(m.taps().flagsChanged(Control), passed);
        m.hotKeys().release(keyK, controlOptionCarbon);
        QVERIFY(m.takeLog().isEmpty());
        // The key's up is swallowed and completes the press, so the Keymap shows.
        QCOMPARE(m.taps().keyUp(keyK, Control), tap);
        QCOMPARE(m.takeLog(), (QStringList{"launcher hides", "show Notes"}));
        m.hotKeys().release(keyK, controlOptionCarbon);
        QVERIFY(m.takeLog().isEmpty());

        // The key let go first: its up ends the press, and the hot key's release finds nothing.
        m.taps().keyDown(keyK, Control | Option);
        m.hotKeys().press(keyK, controlOptionCarbon);
        // The extra key-down with the third argument set passes while the hot key is held.
        QCOMPARE(m.taps().keyDown(keyK, Control | Option, true), passed);
        QCOMPARE(m.taps().keyUp(keyK, Control | Option), tap);
        m.hotKeys().release(keyK, controlOptionCarbon);
        // The Keymap was up from the first round, so this press hides it.
        QCOMPARE(m.takeLog(), QStringList{"hide"});

        // A favourite opened meanwhile turns the release into nothing, and the preparation
        // the press queued never runs.
        m.keymap->favorites = {keyS};
        m.taps().keyDown(keyK, Control | Option);
        m.hotKeys().press(keyK, controlOptionCarbon);
        QCOMPARE(m.taps().keyDown(keyS, Control | Option), tap);
        QCOMPARE(m.taps().keyUp(keyS, Control | Option), tap);
        m.hotKeys().release(keyK, controlOptionCarbon);
        QCOMPARE(m.taps().keyUp(keyK, Control | Option), tap);
        // Only the favourite is logged: no preparation, no show and no hide.
        QCOMPARE(m.takeLog(), QStringList{"favorite 1"});
    }

    // Checks that a key shortcut held by another application still works through the tap alone.
    void aKeyShortcutTakenByAnotherAppWorksThroughTheTap()
    {
        MonitorFixture m(MonitorFixture::keyShortcut(keyK, Control | Option));
        // The shortcut is held elsewhere before start, so registering the hot key fails.
        m.hotKeys().occupy(keyK, controlOptionCarbon, QStringLiteral("Other App"));
        m.start();
        QVERIFY(!m.monitor->isHotKeyRegistered());
        QVERIFY(!m.monitor->usesCarbonHotKey());
        QVERIFY(m.monitor->hasEventTap());
        const TapRef tap = m.monitor->eventTap();

        // Two full presses: the first shows the Keymap and the second hides it.
        for (const QString& expected : {QStringLiteral("show Notes"), QStringLiteral("hide")}) {
            QCOMPARE(m.taps().keyDown(keyK, Control | Option), tap);
            QCOMPARE(m.taps().keyDown(keyK, Control | Option, true), tap);
            QCOMPARE(m.taps().keyDown(keyK, Control | Option | Shift), passed); // other modifiers: not it
            // The up of the shortcut key is swallowed and decides the toggle.
            QCOMPARE(m.taps().keyUp(keyK, Control | Option), tap);
            QCOMPARE(m.takeLog().last(), expected);
        }
    }

    void recordersAndTheSwitchSilenceEverything_data()
    {
        QTest::addColumn<QString>("recorder");
        QTest::addColumn<bool>("keepsChannels");
        QTest::newRow("the Keymap's recorder") << "keymap" << false;
        QTest::newRow("the launcher's recorder") << "launchpad" << false;
        QTest::newRow("the window switcher's recorder") << "windowSwitcher" << false;
        QTest::newRow("the tab switcher's recorder") << "browserTabSwitcher" << true;
        QTest::newRow("the Keymap switched off") << "off" << false;
    }
    // Checks that each shortcut recorder, and the Keymap switch, silences the monitor while it is
    // on.
    void recordersAndTheSwitchSilenceEverything()
    {
        QFETCH(QString, recorder);
        QFETCH(bool, keepsChannels);
        MonitorFixture m(MonitorFixture::keyShortcut(keyK, Control | Option));
        m.keymap->favorites = {keyS};
        m.start();
        // The Keymap is made visible first, so removing the channels has a hide to log.
        m.keymap->setVisible(true);

        setRecorder(m.settings(), recorder, true);
        // Removing the channels hides the Keymap; keeping them leaves it up.
        QCOMPARE(m.takeLog(), keepsChannels ? QStringList() : QStringList{"hide"});
        // Only the tab switcher's recorder leaves the tap and the hot key installed.
        QCOMPARE(m.monitor->hasEventTap(), keepsChannels);
        QCOMPARE(m.monitor->isHotKeyRegistered(), keepsChannels);
        QCOMPARE(m.taps().taps().isEmpty(), !keepsChannels);

        // Installed or not, everything passes and nothing happens.
        m.keymap->setVisible(false);
        QCOMPARE(m.taps().keyDown(keyK, Control | Option), passed);
        m.hotKeys().press(keyK, controlOptionCarbon);
        QCOMPARE(m.taps().keyDown(keyS, Control | Option), passed);
        QCOMPARE(m.taps().keyUp(keyS, Control | Option), passed);
        m.hotKeys().release(keyK, controlOptionCarbon);
        QCOMPARE(m.taps().keyUp(keyK, Control | Option), passed);
        QVERIFY(m.takeLog().isEmpty());

        setRecorder(m.settings(), recorder, false);
        // Delivers the change; the tap and the hot key come back.
        m.settle();
        QVERIFY(m.monitor->hasEventTap());
        QVERIFY(m.monitor->isHotKeyRegistered());
        m.pressAndRelease(keyK, controlOptionCarbon);
        QCOMPARE(m.takeLog(), (QStringList{"prepare Notes", "launcher hides", "show Notes"}));
    }

    void startedWhileTheTabSwitcherRecordsInstallsWhenItEnds_data()
    {
        QTest::addColumn<bool>("keyShortcut");
        QTest::newRow("modifier chord") << false;
        QTest::newRow("key shortcut") << true;
    }
    // Checks that a monitor started while the tab switcher records installs nothing until the
    // recording ends.
    void startedWhileTheTabSwitcherRecordsInstallsWhenItEnds()
    {
        QFETCH(bool, keyShortcut);
        MonitorFixture m(keyShortcut ? MonitorFixture::keyShortcut(keyK, Control | Option)
                                     : SettingsStore::defaultKeymapShortcut());
        m.settings().setIsRecordingBrowserTabSwitcherShortcut(true);
        m.start();
        QVERIFY(!m.monitor->hasEventTap());
        QVERIFY(!m.monitor->isHotKeyRegistered());
        // Neither a tap nor a hot key was even attempted.
        QVERIFY(m.record("create-tap").isEmpty());
        QVERIFY(m.record("register-hotkey").isEmpty());
        m.takeLog();

        m.settings().setIsRecordingBrowserTabSwitcherShortcut(false);
        m.settle();
        QVERIFY(m.monitor->hasEventTap());
        // Only a key shortcut needs the hot key; a chord uses the tap alone.
        QCOMPARE(m.monitor->isHotKeyRegistered(), keyShortcut);
        QCOMPARE(m.record("create-tap").size(), 1);
        QCOMPARE(m.record("register-hotkey").size(), keyShortcut ? 1 : 0);
        QVERIFY(m.takeLog().isEmpty());
    }

    // Checks that a tap refused for missing input monitoring is retried every two seconds until it
    // succeeds.
    void aRefusedTapIsRetriedEveryTwoSeconds()
    {
        MonitorFixture m(MonitorFixture::keyShortcut(keyK, Control | Option));
        m.desktop().permissions().setInputMonitoring(false);
        m.start();
        QVERIFY(!m.monitor->hasEventTap());
        // The monitor reports that it is waiting for the missing permission.
        QVERIFY(m.monitor->isWaitingForPermission());
        // Meanwhile the hot key alone works.
        QVERIFY(m.monitor->isHotKeyRegistered());
        m.pressAndRelease(keyK, controlOptionCarbon);
        QCOMPARE(m.takeLog(), (QStringList{"prepare Notes", "launcher hides", "show Notes"}));

        m.scheduler().advance(2);
        m.scheduler().advance(2);
        // At start, at the first settings delivery, then once per 2 s.
        QCOMPARE(m.record("create-tap"), QStringList(4, "create-tap refused"));

        m.desktop().permissions().setInputMonitoring(true);
        // The grant alone installs nothing: 1.9 s after the last retry the tap is still missing.
        m.scheduler().advance(1.9);
        QVERIFY(!m.monitor->hasEventTap());
        m.scheduler().advance(0.1);
        // The retry at 2 s succeeds, making the fifth attempt.
        QVERIFY(m.monitor->hasEventTap());
        QVERIFY(m.monitor->usesCarbonHotKey());
        QVERIFY(!m.monitor->isWaitingForPermission());
        // No retry timer remains once the tap is installed.
        QCOMPARE(m.scheduler().pendingCount(), 0);
        m.scheduler().advance(10);
        // Four refused attempts plus the one that succeeded; ten more seconds add none.
        QCOMPARE(m.record("create-tap").size(), 5);
    }

    // The retry also ends when the monitor stops or may no longer watch the keyboard, and does
    // not bring a tap back afterwards.
    void theRetryEndsWithTheMonitorOrItsSwitch_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the monitor stops") << "stop";
        QTest::newRow("the Keymap switched off") << "off";
        QTest::newRow("the shortcut cleared") << "cleared";
        QTest::newRow("the Keymap's shortcut recorded") << "recording";
    }
    // Each ending runs while the monitor is still waiting for permission.
    void theRetryEndsWithTheMonitorOrItsSwitch()
    {
        QFETCH(QString, ending);
        MonitorFixture m(MonitorFixture::keyShortcut(keyK, Control | Option));
        m.desktop().permissions().setInputMonitoring(false);
        m.start();
        QVERIFY(m.monitor->isWaitingForPermission());

        if (ending == "stop")
            m.monitor->stop();
        else if (ending == "off")
            m.settings().setKeymapEnabled(false);
        else if (ending == "cleared")
            m.settings().setKeymapShortcut(std::nullopt);
        else
            m.settings().setIsRecordingKeymapShortcut(true);
        m.settle();
        // Whichever ending ran, the monitor stops waiting and unregisters the hot key.
        QVERIFY(!m.monitor->isWaitingForPermission());
        QVERIFY(!m.monitor->isHotKeyRegistered());
        m.desktop().permissions().setInputMonitoring(true);
        // Attempts made so far; the permission is now granted, yet none may follow.
        const qsizetype attempts = m.record("create-tap").size();
        m.scheduler().advance(10);
        QCOMPARE(m.record("create-tap").size(), attempts);
        QVERIFY(!m.monitor->hasEventTap());
        QCOMPARE(m.scheduler().pendingCount(), 0);
    }

    void aDisabledTapTripsTheGateAndEverythingPassesUntilItOpens_data()
    {
        QTest::addColumn<bool>("byUserInput");
        QTest::addColumn<bool>("keymapVisible");
        QTest::newRow("timed out, a show waiting") << false << false;
        QTest::newRow("disabled by user input, a hide waiting") << true << true;
    }
    // Checks that a disabled tap trips the safety gate and that everything passes until the gate
    // opens again.
    void aDisabledTapTripsTheGateAndEverythingPassesUntilItOpens()
    {
        QFETCH(bool, byUserInput);
        QFETCH(bool, keymapVisible);
        MonitorFixture m(MonitorFixture::keyShortcut(keyK, Control | Option));
        m.keymap->favorites = {keyS};
        m.start();
        m.keymap->setVisible(keymapVisible);
        const TapRef tap = m.monitor->eventTap();

        // A show or hide decided just before the trip is dropped when it comes to run (a
        // preparation was already dropped by the release).
        m.hotKeys().press(keyK, controlOptionCarbon);
        m.hotKeys().release(keyK, controlOptionCarbon);
        const char* reason = byUserInput ? "userInput" : "timeout";
        // Tripping the gate is expected to log this critical message, naming the tap and the
        // reason.
        QTest::ignoreMessage(
            QtCriticalMsg,
            qPrintable(QStringLiteral("Input suspended: tap=Keymap reason=%1").arg(QString::fromLatin1(reason))));
        // The simulated system disables the tap, either for user input or for a timeout.
        const EventTaps::Verdict verdict = byUserInput ? m.taps().disableByUserInput(tap) : m.taps().timeOut(tap);
        QCOMPARE(verdict, EventTaps::Verdict::pass);
        QVERIFY(!m.safety.isEnabled());
        QCOMPARE(m.safety.failure(),
                 std::optional(byUserInput ? GlobalInputSafety::FailureReason::userInput
                                           : GlobalInputSafety::FailureReason::timeout));
        // The queued show or hide is dropped when it comes to run.
        QVERIFY(m.takeLog().isEmpty());
        QVERIFY(!m.taps().isTapEnabled(tap)); // left off: the shell answers the trip

        // Enabling the tap again does not open the gate, so every event passes and nothing acts.
        m.taps().enableTap(tap);
        QCOMPARE(m.taps().keyDown(keyK, Control | Option), passed);
        m.hotKeys().press(keyK, controlOptionCarbon);
        QCOMPARE(m.taps().keyDown(keyS, Control | Option), passed);
        m.hotKeys().release(keyK, controlOptionCarbon);
        QCOMPARE(m.taps().keyUp(keyK, Control | Option), passed);
        QVERIFY(m.takeLog().isEmpty());

        // Once the gate opens, the shortcut acts normally: hide if the Keymap is up, else prepare
        // and show.
        m.safety.setEnabled(true);
        m.pressAndRelease(keyK, controlOptionCarbon);
        const QStringList expected =
            keymapVisible ? QStringList{"hide"} : QStringList{"prepare Notes", "launcher hides", "show Notes"};
        QCOMPARE(m.takeLog(), expected);
    }

    void aQueuedPreparationNeverRunsAfterWhatOvertakesIt_data()
    {
        QTest::addColumn<QString>("overtaker");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the release shows") << "show" << QStringList{"launcher hides", "show Notes"};
        QTest::newRow("the release hides") << "hide" << QStringList{"hide"};
        QTest::newRow("a favourite opens") << "favorite" << QStringList{"favorite 1"};
        QTest::newRow("the monitor stops") << "stop" << QStringList();
        // The change's delivery was queued just before the press, so it runs first and disables.
        QTest::newRow("the shortcut is cleared") << "disable" << QStringList{"hide"};
    }
    // Checks that the preparation a press queued is dropped once anything overtakes it.
    void aQueuedPreparationNeverRunsAfterWhatOvertakesIt()
    {
        QFETCH(QString, overtaker);
        QFETCH(QStringList, expected);
        MonitorFixture m;
        m.keymap->favorites = {keyS};
        m.start();
        // The change is queued before the press and delivered ahead of the preparation.
        if (overtaker == "disable")
            m.settings().setKeymapShortcut(std::nullopt);
        m.taps().flagsChanged(Control | Command);
        // The press left a preparation waiting.
        QVERIFY(m.monitor->hasPendingOverlayPreparation());
        if (overtaker == "show") {
            m.taps().flagsChanged(0);
        } else if (overtaker == "hide") {
            m.keymap->setVisible(true); // shown meanwhile another way
            m.taps().flagsChanged(0);
        } else if (overtaker == "favorite") {
            m.taps().keyDown(keyS, Control | Command);
        } else if (overtaker == "stop") {
            m.monitor->stop();
        }
        QCOMPARE(m.takeLog(), expected);
        // Whatever overtook it, no preparation is left waiting.
        QVERIFY(!m.monitor->hasPendingOverlayPreparation());
    }

    // Checks that events pass and only the launcher reacts once the Keymap object is destroyed.
    void aMissingKeymapLetsEverythingPass()
    {
        MonitorFixture m;
        m.start();
        // Destroys the Keymap while the monitor still runs.
        m.keymap.reset();
        QCOMPARE(m.taps().flagsChanged(Control | Command), passed);
        QCOMPARE(m.taps().keyDown(keyS, Control | Command), passed);
        QCOMPARE(m.taps().keyUp(keyS, Control | Command), passed);
        QCOMPARE(m.taps().flagsChanged(0), passed);
        // The launcher still makes way; nothing else is there to call.
        QCOMPARE(m.takeLog(), QStringList{"launcher hides"});
    }

    // Checks start, stop and destruction, including what each leaves installed or queued.
    void startStopAndDestroy()
    {
        MonitorFixture m(MonitorFixture::keyShortcut(keyK, Control | Option));
        m.monitor->start();
        m.monitor->start(); // once is enough
        m.settle();
        // Installed at once and again at the first delivery; each setting change once more.
        QCOMPARE(m.record("create-tap").size(), 2);
        m.settings().setKeymapShortcut(MonitorFixture::keyShortcut(keyS, Control | Option));
        m.settle();
        // The new shortcut installs the tap once more and moves the only registration to keyS.
        QCOMPARE(m.record("create-tap").size(), 3);
        QCOMPARE(m.hotKeys().ownRegistrations().size(), 1);
        QCOMPARE(m.hotKeys().ownRegistrations().first().keyCode, quint32(keyS));

        // Stopped while a preparation waits and the Keymap is up.
        m.hotKeys().press(keyS, controlOptionCarbon);
        QVERIFY(m.monitor->hasPendingOverlayPreparation());
        m.keymap->setVisible(true);
        // Stopping removes every tap, registration and handler, and clears the queue. It neither
        // runs the preparation nor hides the visible Keymap.
        m.monitor->stop();
        QVERIFY(!m.monitor->isStarted());
        QVERIFY(m.taps().taps().isEmpty());
        QVERIFY(m.hotKeys().ownRegistrations().isEmpty());
        QCOMPARE(m.hotKeys().handlerCount(), 0);
        QCOMPARE(m.scheduler().pendingCount(), 0);
        QVERIFY(m.takeLog().isEmpty()); // neither the preparation nor a hide
        QVERIFY(m.keymap->isVisible());
        // The settings are no longer followed.
        m.settings().setKeymapShortcut(SettingsStore::defaultKeymapShortcut());
        m.settle();
        QCOMPARE(m.record("create-tap").size(), 3);

        // Started again it follows the current settings.
        m.keymap->setVisible(false);
        m.start();
        QVERIFY(m.monitor->hasEventTap());
        // The default shortcut is a chord, so no hot key is registered.
        QVERIFY(!m.monitor->isHotKeyRegistered());
        m.pressAndRelease(Control | Command);
        QCOMPARE(m.takeLog(), (QStringList{"prepare Notes", "launcher hides", "show Notes"}));

        // Destroyed: nothing stays installed, and nothing it queued runs.
        m.settings().setKeymapShortcut(MonitorFixture::keyShortcut(keyK, Control | Option));
        m.settle();
        // The key and the hot key are both down when the monitor is destroyed.
        m.taps().keyDown(keyK, Control | Option);
        m.hotKeys().press(keyK, controlOptionCarbon);
        m.monitor.reset();
        QVERIFY(m.taps().taps().isEmpty());
        QVERIFY(m.hotKeys().ownRegistrations().isEmpty());
        QCOMPARE(m.hotKeys().handlerCount(), 0);
        QVERIFY(m.takeLog().isEmpty());
    }
};

// Creates the Qt application and runs every private slot of the class as a test, with its data
// rows.
QTEST_MAIN(TestKeymapHotkeyMonitor)
#include "tst_keymaphotkeymonitor.moc"
