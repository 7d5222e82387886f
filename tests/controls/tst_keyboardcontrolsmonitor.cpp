/*
 * Tests the keyboard controls monitor, which watches modifier and key events through an event tap
 * on a simulated desktop and turns them into window adjustments, media key posts and hint cards.
 * Two table tests check the mode chosen for held modifiers and the key-code maps directly. The
 * other tests drive MonitorFixture, which types events written as short strings and reports
 * whether the tap passed or swallowed each one. The tap callback only decides; outlet calls are
 * queued on the fixture's scheduler and reach the log only after settle, so tests type first and
 * settle before comparing. The rest follow the tap's creation, removal and trip as permissions,
 * settings, the safety gate, start and stop change.
 */
#include "common/Notifications.h"
#include "common/SetupPermissionMonitor.h"
#include "controls/KeyboardControlsMode.h"
#include "controls/KeyboardControlsMonitor.h"
#include "controls/SystemMediaKey.h"
#include "controls/WindowGrid.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "support/InputTestSupport.h"
#include "support/NoPermissionGuide.h"
#include "support/SimFixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace quillora;
using namespace quillora::test;
using platform::EventTaps;
using Mode = KeyboardControlsMode;
using Direction = WindowGrid::Direction;
using Action = SystemMediaKey::Action;

// Lets QTest columns and QFETCH carry these optional types.
Q_DECLARE_METATYPE(std::optional<quillora::KeyboardControlsMode>)
Q_DECLARE_METATYPE(std::optional<quillora::WindowGrid::Direction>)
Q_DECLARE_METATYPE(std::optional<quillora::SystemMediaKey::Action>)

namespace {

// Key codes of the letters the tests type; keyMaps checks the same numbers against the direction
// and media maps, so typing "I" sends code 34.
const QHash<char, quint16> keyCodes{{'I', 34}, {'J', 38}, {'K', 40}, {'L', 37}, {'U', 32},
                                    {'O', 31}, {'P', 35}, {'A', 0},  {'H', 4}};

QString name(Direction direction)
{
    // Indexed by the enum's integer value, so the order must follow Direction's declaration; the
    // text appears in expected "adjust ..." log lines.
    static const char* const names[] = {"left", "right", "up", "down"};
    return QString::fromLatin1(names[int(direction)]);
}

QString name(Action action)
{
    // Same rule for Action, giving the text of "post ..." log lines.
    static const char* const names[] = {"brighter", "dimmer", "louder", "quieter", "previous", "playPause", "next"};
    return QString::fromLatin1(names[int(action)]);
}

QString name(std::optional<Mode> mode)
{
    static const char* const names[] = {"move", "displays", "resize", "media"};
    // An empty optional means the card is hidden and logs as "hints none".
    return mode ? QString::fromLatin1(names[int(*mode)]) : QStringLiteral("none");
}

// Modifiers written as in a key table: "ctrl+opt", "cmd+shift", "-" for none.
quint64 flagsOf(const QString& text)
{
    // Unknown parts trip the assertion in debug builds; with assertions compiled out, QHash::value
    // gives 0 for them, so they would add no bits.
    static const QHash<QString, quint64> bits{{"shift", Shift}, {"ctrl", Control},   {"opt", Option},
                                              {"cmd", Command}, {"caps", CapsLock},  {"fn", 0x800000},
                                              {"-", 0},         {"numpad", 0x200000}};
    // For example "ctrl+opt" yields Control | Option, and "-" adds 0, so it stands for no
    // modifiers.
    quint64 flags = 0;
    for (const QString& part : text.split(u'+')) {
        Q_ASSERT(bits.contains(part));
        flags |= bits.value(part);
    }
    return flags;
}

// The keyboard controls monitor on the simulated desktop, with the gate open, every permission
// granted and its outlets writing into `log`. The permission snapshot is the fixture's own, so
// that it can differ from what the desktop's taps allow.
struct MonitorFixture {
    MonitorFixture(bool windowManagement, bool volumeBrightness)
    {
        // Set before the monitor is built so its first deliveries already see these feature
        // switches.
        settings.setWindowManagementEnabled(windowManagement);
        settings.setVolumeBrightnessEnabled(volumeBrightness);
        // Opens the gate; start does nothing while it is closed, as startNeedsTheGate shows.
        safety.setEnabled(true);
        SetupPermissionMonitorOptions options;
        options.snapshot = snapshot;
        // Reads the fixture's field at each refresh, so setSnapshot changes what the monitor sees
        // without touching the desktop's own permissions.
        options.readSnapshot = [this] { return snapshot; };
        options.probeQueueMode = WorkQueue::Mode::Manual;
        permissions = std::make_unique<SetupPermissionMonitor>(f.platform(), f.scheduler, guide, options);
        monitor = std::make_unique<KeyboardControlsMonitor>(settings, safety, f.platform(), f.scheduler, f.scheduler);
        // Each outlet only appends a line to log, which the tests compare in order.
        monitor->outlets.adjust = [this](Direction direction, bool resizing, bool betweenDisplays) {
            log << QStringLiteral("adjust ") + name(direction) + (resizing ? QStringLiteral(" resizing") : QString())
                    + (betweenDisplays ? QStringLiteral(" between displays") : QString());
        };
        monitor->outlets.cancelWindowAnimation = [this] { log << QStringLiteral("cancel animation"); };
        monitor->outlets.post = [this](Action action) { log << QStringLiteral("post ") + name(action); };
        monitor->outlets.showHints = [this](std::optional<Mode> mode) { log << QStringLiteral("hints ") + name(mode); };
        monitor->outlets.setNowPlayingEnabled = [this](bool on) {
            log << QStringLiteral("now playing ") + (on ? "on" : "off");
        };
        // Each trip of the global input safety posts one notification and adds one to tripNotices.
        trips = f.notifications.observe(Notifications::globalInputSafetyDidTrip(), nullptr,
                                        [this](const Notification&) { ++tripNotices; });
    }

    sim::SimEventTaps& taps() { return f.desktop.eventTaps(); }
    QStringList record(const QString& prefix) { return f.desktop.recorder().actionsWithPrefix(prefix); }
    // Runs everything queued on the scheduler: subscription deliveries and the outlet calls the
    // tap callback queued.
    void settle() { f.scheduler.runPending(); }
    /// Starts and delivers the subscriptions' first values; the log starts empty afterwards.
    void start()
    {
        monitor->start(*permissions);
        settle();
        // Clears the start-up lines, such as "now playing on", so tests compare only what they
        // cause.
        log.clear();
    }
    void setSnapshot(bool accessibility, bool inputMonitoring, bool screenRecording = true)
    {
        // The snapshot's fields run inputMonitoring, screenRecording, accessibility, so the
        // arguments are reordered here; the monitor sees the new snapshot only after the next
        // settle.
        snapshot = {inputMonitoring, screenRecording, accessibility};
        permissions->refresh();
    }

    /// Types one event written as "down I ctrl", "down L ctrl repeat", "up I -" or
    /// "flags ctrl+opt" and answers "pass" or "swallow".
    QString type(const QString& step)
    {
        const QStringList words = step.split(u' ');
        // A zero tap ref means no tap swallowed the event, which the fixture reports as "pass".
        EventTaps::TapRef by = 0;
        if (words[0] == QLatin1String("flags")) {
            by = taps().flagsChanged(flagsOf(words[1]));
        } else {
            // Only the first character counts, and it must be a key of keyCodes.
            const char letter = words[1][0].toLatin1();
            Q_ASSERT(keyCodes.contains(letter));
            const quint16 key = keyCodes.value(letter);
            // A missing modifier word defaults to "-", so "up I" types with no modifiers; a fourth
            // word "repeat" marks an auto-repeat key down.
            const quint64 flags = flagsOf(words.value(2, QStringLiteral("-")));
            by = words[0] == QLatin1String("down") ? taps().keyDown(key, flags, words.value(3) == "repeat")
                                                   : taps().keyUp(key, flags);
        }
        // Any swallowed event must have been taken by the monitor's own tap, not another one on
        // the simulated desktop.
        Q_ASSERT(by == 0 || (monitor && by == monitor->eventTap()));
        return by ? QStringLiteral("swallow") : QStringLiteral("pass");
    }
    QString typeAll(const QStringList& steps)
    {
        QStringList verdicts;
        for (const QString& step : steps)
            verdicts << type(step);
        // Joined with spaces so a whole sequence compares against one string such as "pass swallow
        // swallow pass".
        return verdicts.join(u' ');
    }

    // Declared first so the settings, safety gate and monitor, which use its defaults, scheduler
    // and platform, are built after it and destroyed before it.
    SimFixture f;
    SettingsStore settings{f.defaults};
    GlobalInputSafety safety{f.scheduler, f.notifications};
    NoPermissionGuide guide;
    // Everything granted at the start; tests narrow it with setSnapshot or by assigning snapshot
    // and calling refresh.
    SetupPermissionSnapshot snapshot{true, true, true};
    std::unique_ptr<SetupPermissionMonitor> permissions;
    std::unique_ptr<KeyboardControlsMonitor> monitor;
    NotificationCenter::Observation trips;
    int tripNotices = 0;
    QStringList log;
};

} // namespace

class TestKeyboardControlsMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tables

    void modeOfTheHeldModifiers_data()
    {
        QTest::addColumn<QString>("modifiers");
        QTest::addColumn<std::optional<Mode>>("mode");
        // Control alone is media, Control+Option is displays, Option+Command is move and all three
        // are resize; Shift or Control+Command gives no mode, while Caps Lock, fn and numpad bits
        // are ignored.
        QTest::newRow("control") << "ctrl" << std::optional(Mode::media);
        QTest::newRow("control option") << "ctrl+opt" << std::optional(Mode::displays);
        QTest::newRow("option command") << "opt+cmd" << std::optional(Mode::move);
        QTest::newRow("control option command") << "ctrl+opt+cmd" << std::optional(Mode::resize);
        QTest::newRow("caps lock and fn ignored") << "ctrl+opt+caps+fn" << std::optional(Mode::displays);
        QTest::newRow("other bits ignored") << "opt+cmd+numpad" << std::optional(Mode::move);
        QTest::newRow("none") << "-" << std::optional<Mode>();
        QTest::newRow("caps lock alone") << "caps" << std::optional<Mode>();
        QTest::newRow("option") << "opt" << std::optional<Mode>();
        QTest::newRow("command") << "cmd" << std::optional<Mode>();
        QTest::newRow("control command") << "ctrl+cmd" << std::optional<Mode>();
        QTest::newRow("shift") << "shift" << std::optional<Mode>();
        QTest::newRow("control shift") << "ctrl+shift" << std::optional<Mode>();
        QTest::newRow("option command shift") << "opt+cmd+shift" << std::optional<Mode>();
        QTest::newRow("all four") << "ctrl+opt+cmd+shift" << std::optional<Mode>();
    }

    void modeOfTheHeldModifiers()
    {
        QFETCH(QString, modifiers);
        QFETCH(std::optional<Mode>, mode);
        // flagsOf turns each row's text into the raw flag word that keyboardControlsMode reads.
        QCOMPARE(keyboardControlsMode(flagsOf(modifiers)), mode);
    }

    void keyMaps_data()
    {
        QTest::addColumn<quint64>("keyCode");
        QTest::addColumn<std::optional<Direction>>("direction");
        QTest::addColumn<std::optional<Action>>("action");
        const auto none = std::optional<Direction>();
        // I, J, K, L are up, left, down, right for windows and brighter, quieter, dimmer, louder
        // for media; U, O, P have only media actions.
        QTest::newRow("I") << quint64(34) << std::optional(Direction::up) << std::optional(Action::brighter);
        QTest::newRow("J") << quint64(38) << std::optional(Direction::left) << std::optional(Action::quieter);
        QTest::newRow("K") << quint64(40) << std::optional(Direction::down) << std::optional(Action::dimmer);
        QTest::newRow("L") << quint64(37) << std::optional(Direction::right) << std::optional(Action::louder);
        QTest::newRow("U") << quint64(32) << none << std::optional(Action::previous);
        QTest::newRow("O") << quint64(31) << none << std::optional(Action::next);
        QTest::newRow("P") << quint64(35) << none << std::optional(Action::playPause);
        // 34 + 0x10000 keeps 34 in its low 16 bits, and 0xFFFFFFFF + 35 is 0x100000022, whose low
        // 32 bits are 34; both giving no direction and no action shows the maps compare the whole
        // code.
        for (const quint64 other : {quint64(33), quint64(36), quint64(39), quint64(0), quint64(126),
                                    quint64(34) + 0x10000, quint64(0xFFFFFFFF) + 35})
            QTest::addRow("code %llu", other) << other << none << std::optional<Action>();
    }

    void keyMaps()
    {
        QFETCH(quint64, keyCode);
        QFETCH(std::optional<Direction>, direction);
        QFETCH(std::optional<Action>, action);
        QCOMPARE(WindowGrid::direction(keyCode), direction);
        QCOMPARE(SystemMediaKey::action(keyCode), action);
    }

    // Keys typed through the tap

    void keySequences_data()
    {
        QTest::addColumn<bool>("windowManagement");
        QTest::addColumn<bool>("volumeBrightness");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("verdicts");
        QTest::addColumn<QStringList>("outlets");

        QTest::newRow("control I brightens, swallowed with its key up")
            << true << true << QStringList{"flags ctrl", "down I ctrl", "up I ctrl", "flags -"}
            << "pass swallow swallow pass" << QStringList{"hints media", "hints media", "post brighter", "hints none"};
        // With volume and brightness off, Control has no card and nothing is swallowed; each event
        // queues "hints none" except the key up.
        QTest::newRow("control I with the media keys off reaches the application")
            << true << false << QStringList{"flags ctrl", "down I ctrl", "up I ctrl", "flags -"}
            << "pass pass pass pass" << QStringList{"hints none", "hints none", "hints none"};
        QTest::newRow("control shift I passes and hides the card")
            << true << true << QStringList{"flags ctrl", "flags ctrl+shift", "down I ctrl+shift", "up I ctrl+shift"}
            << "pass pass pass pass" << QStringList{"hints media", "hints none", "hints none"};
        QTest::newRow("control command I passes")
            << true << true << QStringList{"flags ctrl+cmd", "down I ctrl+cmd", "up I ctrl+cmd"} << "pass pass pass"
            << QStringList{"hints none", "hints none"};
        QTest::newRow("option I passes") << true << true << QStringList{"flags opt", "down I opt", "up I opt"}
                                         << "pass pass pass" << QStringList{"hints none", "hints none"};
        // Each repeat of a volume key posts again and shows the card again.
        QTest::newRow("holding control L is louder at every repeat")
            << false << true << QStringList{"down L ctrl", "down L ctrl repeat", "down L ctrl repeat", "up L ctrl"}
            << "swallow swallow swallow swallow"
            << QStringList{"hints media", "post louder", "hints media", "post louder", "hints media", "post louder"};
        // Play/pause posts only on the first key down; repeats are still swallowed so the
        // application never sees them.
        QTest::newRow("holding control P plays once and swallows the repeats")
            << false << true << QStringList{"down P ctrl", "down P ctrl repeat", "down P ctrl repeat", "up P ctrl"}
            << "swallow swallow swallow swallow"
            << QStringList{"hints media", "post playPause", "hints media", "hints media"};
        QTest::newRow("track keys and their actions")
            << false << true << QStringList{"down U ctrl", "down O ctrl", "down K ctrl", "down J ctrl"}
            << "swallow swallow swallow swallow"
            << QStringList{"hints media", "post previous", "hints media", "post next",
                           "hints media", "post dimmer",   "hints media", "post quieter"};
        QTest::newRow("control A is no media key")
            << true << true << QStringList{"down A ctrl", "up A ctrl"} << "pass pass" << QStringList{"hints media"};
        QTest::newRow("control released before I: its key up is still swallowed")
            << false << true << QStringList{"flags ctrl", "down I ctrl", "flags -", "up I -", "up I -"}
            << "pass swallow pass swallow pass"
            << QStringList{"hints media", "hints media", "post brighter", "hints none"};
        // Caps Lock is ignored in choosing the mode, and the key up is matched by key code, not by
        // the flags it carries.
        QTest::newRow("caps lock held changes nothing")
            << false << true << QStringList{"down I ctrl+caps", "up I caps"} << "swallow swallow"
            << QStringList{"hints media", "post brighter"};
        QTest::newRow("option command J moves left")
            << true << false << QStringList{"flags opt+cmd", "down J opt+cmd", "up J opt+cmd"} << "pass swallow swallow"
            << QStringList{"hints move", "hints move", "adjust left"};
        // Each repeat queues another resize step, after the card.
        QTest::newRow("control option command J resizes left, once per repeat")
            << true << false << QStringList{"down J ctrl+opt+cmd", "down J ctrl+opt+cmd repeat", "up J ctrl+opt+cmd"}
            << "swallow swallow swallow"
            << QStringList{"hints resize", "adjust left resizing", "hints resize", "adjust left resizing"};
        QTest::newRow("control option J sends to the display on the left")
            << true << false << QStringList{"down J ctrl+opt", "up J ctrl+opt"} << "swallow swallow"
            << QStringList{"hints displays", "adjust left between displays"};
        QTest::newRow("every direction") << true << false
                                         << QStringList{"down I opt+cmd", "down K opt+cmd", "down L opt+cmd"}
                                         << "swallow swallow swallow"
                                         << QStringList{"hints move",  "adjust up",  "hints move",
                                                        "adjust down", "hints move", "adjust right"};
        QTest::newRow("option command U has no direction")
            << true << true << QStringList{"down U opt+cmd", "up U opt+cmd"} << "pass pass"
            << QStringList{"hints move"};
        // With window management off, window modes show no card and both key downs reach the
        // application.
        QTest::newRow("window keys pass with window management off, and show no card")
            << false << true << QStringList{"flags opt+cmd", "down J opt+cmd", "flags ctrl+opt", "down J ctrl+opt"}
            << "pass pass pass pass" << QStringList{"hints none", "hints none", "hints none", "hints none"};
        // Media keys act only in media mode; P under Control+Option and O under all three pass,
        // though the window mode's card shows.
        QTest::newRow("media keys pass in a window mode")
            << true << true << QStringList{"down P ctrl+opt", "down O ctrl+opt+cmd"} << "pass pass"
            << QStringList{"hints displays", "hints resize"};
    }

    void keySequences()
    {
        QFETCH(bool, windowManagement);
        QFETCH(bool, volumeBrightness);
        QFETCH(QStringList, steps);
        QFETCH(QString, verdicts);
        QFETCH(QStringList, outlets);
        MonitorFixture m(windowManagement, volumeBrightness);
        m.start();
        QVERIFY(m.monitor->hasEventTap());
        QCOMPARE(m.typeAll(steps), verdicts);
        // Nothing is logged until the queue runs, because the tap callback only decides pass or
        // swallow.
        QVERIFY(m.log.isEmpty()); // the callback only decides
        m.settle();
        QCOMPARE(m.log, outlets);
    }

    void noCardWhenItsSettingIsOff()
    {
        MonitorFixture m(true, true);
        // The hints outlet is still called, but always with no mode, while keys keep acting.
        m.settings.setShowKeyboardControlHints(false);
        m.start();
        QCOMPARE(m.typeAll({"flags ctrl", "down I ctrl", "flags opt+cmd", "down L opt+cmd"}),
                 QStringLiteral("pass swallow pass swallow"));
        m.settle();
        QCOMPARE(
            m.log,
            (QStringList{"hints none", "hints none", "post brighter", "hints none", "hints none", "adjust right"}));
    }

    void aRecorderLetsEveryKeyPassButStillSwallowsEarlierKeyUps()
    {
        MonitorFixture m(true, true);
        m.start();
        QCOMPARE(m.typeAll({"down I ctrl", "down L opt+cmd"}), QStringLiteral("swallow swallow"));
        // Turning on shortcut recording arrives as a delivery, so settle runs it before typing
        // resumes.
        m.settings.setIsRecordingWindowSwitcherShortcut(true);
        m.settle();
        m.log.clear();

        // While recording, every key passes and each key down only hides the card, giving three
        // "hints none".
        QCOMPARE(m.typeAll({"down P ctrl", "down J opt+cmd", "down J ctrl+opt", "up P ctrl", "up J ctrl+opt"}),
                 QStringLiteral("pass pass pass pass pass"));
        QCOMPARE(m.typeAll({"up I ctrl", "up L -"}), QStringLiteral("swallow swallow"));
        m.settle();
        QCOMPARE(m.log, (QStringList{"hints none", "hints none", "hints none"}));
        // Once those key ups arrive, no swallowed key remains remembered.
        QVERIFY(m.monitor->consumedKeys().isEmpty());
    }

    void queuedWorkRechecksTheGateAndTheSetting()
    {
        MonitorFixture m(true, true);
        m.start();
        // Pressed, then the gate closes (or window management goes off) before the main queue runs.
        QCOMPARE(m.type("down J opt+cmd"), QStringLiteral("swallow"));
        // Closing the gate before the queue runs drops the queued adjust; only the card line was
        // logged.
        m.safety.setEnabled(false);
        m.settle();
        QCOMPARE(m.log, QStringList{"hints move"});

        m.safety.setEnabled(true);
        m.log.clear();
        QCOMPARE(m.type("down K opt+cmd"), QStringLiteral("swallow"));
        // Turning window management off before the queue runs drops "adjust down" and logs "cancel
        // animation" instead.
        m.settings.setWindowManagementEnabled(false);
        m.settle();
        QVERIFY(!m.log.contains(QStringLiteral("adjust down")));
        QVERIFY(m.log.contains(QStringLiteral("cancel animation")));
    }

    void settingsChangesHideTheCardAndSwitchNowPlaying()
    {
        MonitorFixture m(true, true);
        m.monitor->start(*m.permissions);
        // start only subscribes; first values, and so the tap, come on the next settle.
        QVERIFY(m.log.isEmpty()); // every first delivery comes on a later turn
        QVERIFY(!m.monitor->hasEventTap());
        m.settle();
        // Now playing is on only while both the card setting and the volume and brightness feature
        // are on.
        QCOMPARE(m.log, QStringList{"now playing on"});
        QVERIFY(m.monitor->hasEventTap());
        m.log.clear();

        m.settings.setShowKeyboardControlHints(false);
        m.settle();
        // Hiding cards hides the current card and switches now playing off.
        QCOMPARE(m.log, (QStringList{"hints none", "now playing off"}));
        m.log.clear();
        m.settings.setShowKeyboardControlHints(true);
        m.settings.setVolumeBrightnessEnabled(false);
        m.settle();
        // Two setting changes give two deliveries, each hiding the card and setting now playing
        // from the settings at that moment.
        QCOMPARE(m.log, (QStringList{"hints none", "now playing on", "hints none", "now playing off"}));
        m.log.clear();

        // Any setting hides the card, even one of another feature; window management going off
        // stops the animation before the tap goes.
        m.settings.setCenterPointerOnSwitch(true);
        m.settle();
        QCOMPARE(m.log, QStringList{"hints none"});
        m.log.clear();
        m.settings.setWindowManagementEnabled(false);
        m.settle();
        // The pair "hints none", "cancel animation" is logged twice for this one change, and the
        // tap is gone afterwards.
        QCOMPARE(m.log, (QStringList{"hints none", "cancel animation", "hints none", "cancel animation"}));
        QVERIFY(!m.monitor->hasEventTap());
    }

    // The tap's life

    void theTapFollowsPermissionsAndFeatures_data()
    {
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<bool>("inputMonitoring");
        QTest::addColumn<bool>("screenRecording");
        QTest::addColumn<bool>("windowManagement");
        QTest::addColumn<bool>("volumeBrightness");
        QTest::addColumn<bool>("tap");
        // The tap needs accessibility, input monitoring and at least one of the two features;
        // screen recording is not needed.
        QTest::newRow("window management") << true << true << true << true << false << true;
        QTest::newRow("brightness and volume") << true << true << true << false << true << true;
        QTest::newRow("both features off") << true << true << true << false << false << false;
        QTest::newRow("no accessibility") << false << true << true << true << true << false;
        QTest::newRow("no input monitoring") << true << false << true << true << true << false;
        QTest::newRow("no screen recording") << true << true << false << true << true << true;
    }

    void theTapFollowsPermissionsAndFeatures()
    {
        QFETCH(bool, accessibility);
        QFETCH(bool, inputMonitoring);
        QFETCH(bool, screenRecording);
        QFETCH(bool, windowManagement);
        QFETCH(bool, volumeBrightness);
        QFETCH(bool, tap);
        MonitorFixture m(windowManagement, volumeBrightness);
        // Narrowed before start so the first delivery already sees the reduced snapshot.
        m.snapshot = {inputMonitoring, screenRecording, accessibility};
        m.permissions->refresh();
        m.start();
        QVERIFY(m.monitor->isSubscribed());
        QCOMPARE(m.monitor->hasEventTap(), tap);
        QCOMPARE(m.record("create-tap"),
                 tap ? QStringList{"create-tap t1 session head default 0x1c00"} : QStringList());
        QCOMPARE(m.taps().taps(), tap ? QList<EventTaps::TapRef>{m.monitor->eventTap()} : QList<EventTaps::TapRef>{});
        if (tap)
            QVERIFY(m.taps().isTapEnabled(m.monitor->eventTap()));

        // Granting everything brings the tap on the next delivery, once.
        m.setSnapshot(true, true, true);
        m.settings.setVolumeBrightnessEnabled(true);
        m.settle();
        QVERIFY(m.monitor->hasEventTap());
        QCOMPARE(m.record("create-tap").size(), 1);
    }

    void revokingAPermissionRemovesTheTapAtTheNextSnapshot()
    {
        MonitorFixture m(true, true);
        m.start();
        const auto tap = m.monitor->eventTap();
        QCOMPARE(m.type("down I ctrl"), QStringLiteral("swallow"));
        // 34 is I's code: the swallowed key down is remembered until its key up.
        QVERIFY(m.monitor->consumedKeys().contains(34));
        m.settle();
        m.log.clear();
        m.f.desktop.recorder().clear();

        m.setSnapshot(true, false);
        QVERIFY(m.monitor->hasEventTap()); // the snapshot arrives on a later turn
        m.settle();
        // Input monitoring revoked, the tap is torn down on that delivery.
        QVERIFY(!m.monitor->hasEventTap());
        QCOMPARE(m.f.desktop.recorder().actions(),
                 (QStringList{QStringLiteral("disable-tap t%1").arg(tap), QStringLiteral("remove-tap t%1").arg(tap)}));
        QCOMPARE(m.log, (QStringList{"hints none", "cancel animation"}));
        QVERIFY(m.monitor->consumedKeys().isEmpty());
        // Forgetting swallowed keys on teardown means I's key up now reaches the application.
        QCOMPARE(m.typeAll({"up I ctrl", "down I ctrl"}), QStringLiteral("pass pass"));
    }

    void aRefusedTapComesBackOnlyAtTheNextDelivery()
    {
        MonitorFixture m(true, false);
        // The desktop refuses the tap itself even though the fixture's snapshot grants everything.
        m.f.desktop.permissions().setInputMonitoring(false);
        m.start();
        QVERIFY(!m.monitor->hasEventTap());
        QCOMPARE(m.record("create-tap"), QStringList{"create-tap refused"});
        // No retry timer: granting alone changes nothing, however long we wait.
        QCOMPARE(m.f.scheduler.pendingCount(), 0);
        m.f.desktop.permissions().setInputMonitoring(true);
        m.f.scheduler.advance(30.0);
        QVERIFY(!m.monitor->hasEventTap());

        // Any delivery of the tap's inputs tries again, even one that changes nothing it needs.
        m.setSnapshot(true, true, false);
        m.settle();
        QVERIFY(m.monitor->hasEventTap());
        QCOMPARE(m.record("create-tap").size(), 2);
    }

    void startNeedsTheGateAndRunsOnce()
    {
        MonitorFixture m(true, true);
        m.safety.setEnabled(false);
        m.monitor->start(*m.permissions);
        m.settle();
        // With the gate closed start neither subscribes nor logs, so a later start is not a
        // duplicate.
        QVERIFY(!m.monitor->isSubscribed());
        QVERIFY(m.log.isEmpty());

        m.safety.setEnabled(true);
        // Repeated starts, before and after settling, leave one set of subscriptions and one tap.
        m.monitor->start(*m.permissions);
        m.monitor->start(*m.permissions);
        m.settle();
        m.monitor->start(*m.permissions);
        m.settle();
        QCOMPARE(m.log, QStringList{"now playing on"});
        QCOMPARE(m.record("create-tap").size(), 1);
        m.log.clear();
        m.settings.setShowKeyboardControlHints(false);
        m.settle();
        // One card line and one now playing line show the settings subscription was made once.
        QCOMPARE(m.log, (QStringList{"hints none", "now playing off"})); // one subscription each
    }

    void aDeliveryWhileTheGateIsClosedTearsTheTapDown()
    {
        MonitorFixture m(true, true);
        m.start();
        m.safety.setEnabled(false);
        m.settings.setWindowManagementEnabled(false);
        m.settle();
        // A delivery arriving while the gate is closed removes the tap, and the next one with the
        // gate open brings it back.
        QVERIFY(!m.monitor->hasEventTap());
        m.safety.setEnabled(true);
        m.settings.setWindowManagementEnabled(true);
        m.settle();
        QVERIFY(m.monitor->hasEventTap());
    }

    void stopDropsSubscriptionsAndTapAndStartBringsThemBack()
    {
        MonitorFixture m(true, true);
        m.start();
        QCOMPARE(m.type("down L opt+cmd"), QStringLiteral("swallow"));
        m.settle();
        m.log.clear();

        // stop acts at once, without settle: it unsubscribes, removes the tap, forgets swallowed
        // keys and hides the card.
        m.monitor->stop();
        QVERIFY(!m.monitor->isSubscribed());
        QVERIFY(!m.monitor->hasEventTap());
        QVERIFY(m.monitor->consumedKeys().isEmpty());
        QVERIFY(m.taps().taps().isEmpty());
        QCOMPARE(m.log, (QStringList{"hints none", "cancel animation"}));
        // L's key up passes because stop forgot it was swallowed.
        QCOMPARE(m.type("up L opt+cmd"), QStringLiteral("pass"));
        m.settings.setWindowManagementEnabled(false);
        m.settings.setWindowManagementEnabled(true);
        m.settle();
        // Setting changes after stop reach no subscription, so no tap appears.
        QVERIFY(!m.monitor->hasEventTap()); // no longer subscribed

        // Started and stopped again before the first delivery: what was queued is dropped.
        m.monitor->start(*m.permissions);
        // Stopping right after start drops the first deliveries still queued.
        m.monitor->stop();
        m.settle();
        QVERIFY(!m.monitor->hasEventTap());

        // With nothing else changed, a start brings the tap back.
        m.monitor->start(*m.permissions);
        m.settle();
        QVERIFY(m.monitor->hasEventTap());
        QCOMPARE(m.type("down L opt+cmd"), QStringLiteral("swallow"));
    }

    void aTapTimeOutTripsTheGateOnceAndEverythingPasses_data()
    {
        QTest::addColumn<bool>("byUserInput");
        QTest::newRow("time-out") << false;
        QTest::newRow("user input") << true;
    }

    void aTapTimeOutTripsTheGateOnceAndEverythingPasses()
    {
        QFETCH(bool, byUserInput);
        MonitorFixture m(true, true);
        m.start();
        const auto tap = m.monitor->eventTap();
        QCOMPARE(m.type("down I ctrl"), QStringLiteral("swallow"));
        m.settle();
        m.log.clear();

        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("Input suspended: tap=KeyboardControls reason=")));
        // Either way of losing the tap passes the event and closes the gate, recording which
        // reason tripped it.
        const auto verdict = byUserInput ? m.taps().disableByUserInput(tap) : m.taps().timeOut(tap);
        QCOMPARE(verdict, EventTaps::Verdict::pass);
        QVERIFY(!m.safety.isEnabled());
        QCOMPARE(m.safety.failure(),
                 std::optional(byUserInput ? GlobalInputSafety::FailureReason::userInput
                                           : GlobalInputSafety::FailureReason::timeout));
        m.settle();
        // The trip notice is delivered through the queue, once.
        QCOMPARE(m.tripNotices, 1);

        // Even with the tap switched back on, every event passes and nothing is queued, key ups
        // of keys swallowed before the trip included.
        m.f.platform().eventTaps->enableTap(tap);
        QCOMPARE(m.typeAll({"flags ctrl", "down L ctrl", "up I ctrl", "down J opt+cmd"}),
                 QStringLiteral("pass pass pass pass"));
        QCOMPARE(m.f.scheduler.pendingCount(), 0);
        QCOMPARE(m.tripNotices, 1);
    }

    void destroyingTheMonitorRemovesItsTap()
    {
        MonitorFixture m(true, true);
        m.start();
        const auto tap = m.monitor->eventTap();
        // Destroying the monitor removes its tap at once, without a settle.
        m.monitor.reset();
        QVERIFY(m.taps().taps().isEmpty());
        QCOMPARE(m.record("remove-tap"), QStringList{QStringLiteral("remove-tap t%1").arg(tap)});
        QCOMPARE(m.type("down I ctrl"), QStringLiteral("pass"));
        // A setting change and settle after destruction must complete with no monitor left to
        // receive them.
        m.settings.setWindowManagementEnabled(false);
        m.settle();
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestKeyboardControlsMonitor)
#include "tst_keyboardcontrolsmonitor.moc"
