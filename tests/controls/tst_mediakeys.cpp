/*
 * Tests how media-key actions become system-defined events, and how the Spotify media router
 * chooses between an Apple event to Spotify and a posted media key. A RouterFixture pairs a
 * SpotifyMediaRouter with a simulated desktop. Each test first scripts the desktop's workspace,
 * audio processes and Apple events, then posts an action. The router's queue is run either by hand
 * (Manual mode) or on its own threads. The outcome is read from the commands Spotify received, the
 * desktop recorder, the posted media keys and the router's log category. Brightness and volume
 * keys must post at once on the calling thread, while track keys wait their turn in the queue.
 */
#include "common/SetupPermissionMonitor.h"
#include "controls/KeyboardControlsMonitor.h"
#include "controls/SpotifyMediaRouter.h"
#include "controls/SystemMediaKey.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "support/CategoryLog.h"
#include "support/InputTestSupport.h"
#include "support/NoPermissionGuide.h"
#include "support/SimFixture.h"

#include <QTest>
#include <QThread>

using namespace quillora;
using namespace quillora::test;
using Action = SystemMediaKey::Action;
using Event = platform::MediaKeys::SystemDefinedEvent;
using platform::AppleEvents;
using sim::SimAudioProcesses;

// Makes Action usable inside QVariant and Qt test data.
Q_DECLARE_METATYPE(quillora::SystemMediaKey::Action)

namespace {

// Translates the action names used in the data rows; actions.value gives a default-constructed
// Action for an unknown name, so a misspelt row would quietly test some other action.
const QHash<QString, Action> actions{{"brighter", Action::brighter}, {"dimmer", Action::dimmer},
                                     {"louder", Action::louder},     {"quieter", Action::quieter},
                                     {"previous", Action::previous}, {"playPause", Action::playPause},
                                     {"next", Action::next}};

// The media keys posted so far, as "0xa0a00" per event (press and release differ in data1).
QStringList postedData1(const sim::SimMediaKeys& keys)
{
    QStringList data1;
    for (const auto& posted : keys.posted())
        data1 << QStringLiteral("0x%1").arg(posted.event.data1, 0, 16);
    return data1;
}

// What the media router logged, "error: " before a critical line and "other: " before the rest.
class RoutingLog {
public:
    QStringList lines() const
    {
        QStringList lines;
        // Only QtCriticalMsg earns the "error: " prefix; warnings, info and debug lines all read
        // "other: ", so the tests tell failures apart without matching the exact severity.
        for (const auto& [type, text] : m_log.messages())
            lines << (type == QtCriticalMsg ? QStringLiteral("error: ") : QStringLiteral("other: ")) + text;
        return lines;
    }

private:
    // Each test builds its RoutingLog before posting and compares the whole list, so any extra
    // message in this category fails the row.
    CategoryLog m_log{"Quillora.MediaRouting"};
};

// The media router on the simulated desktop, its queue in manual or threads mode.
struct RouterFixture {
    // Manual mode is the default, so a test runs the routing queue itself with runAll and can
    // check what happened before and after.
    explicit RouterFixture(WorkQueue::Mode mode = WorkQueue::Mode::Manual)
        : router(f.platform(), f.scheduler, mode)
    { }

    sim::SimDesktop& desktop() { return f.desktop; }
    sim::SimMediaKeys& keys() { return f.desktop.mediaKeys(); }
    sim::SimAudioProcesses& audio() { return f.desktop.audioProcesses(); }
    // Returns only the recorder lines that start with the prefix, such as the "apple-event ..."
    // and "automation-permission ..." lines checked by trackKeyRouting.
    QStringList record(const QString& prefix) { return f.desktop.recorder().actionsWithPrefix(prefix); }

    /// A player outside Spotify's bundle, playing.
    platform::ProcessID
    launchMusic(const QString& executable = QStringLiteral("/System/Applications/Music.app/Contents/MacOS/Music"))
    {
        // The default executable path lies outside Spotify's bundle, so the router should see this
        // as another player.
        platform::RunningApplication music;
        music.bundleIdentifier = QStringLiteral("com.apple.Music");
        music.bundlePath = QStringLiteral("/System/Applications/Music.app");
        music.executablePath = executable;
        const auto pid = f.desktop.workspace().launch(music);
        // Marking the pid as playing makes another player audible; the "spotify music" row expects
        // the play/pause key to be posted instead of an Apple event.
        audio().setPlaying(pid, true);
        return pid;
    }

    // f must stay declared before router: members are built in declaration order, and the router's
    // constructor reads f.platform() and f.scheduler.
    SimFixture f;
    SpotifyMediaRouter router;
};

} // namespace

class TestMediaKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the data1 values for one action's press and release; within a row they differ
    // only in the A00/B00 part, matching the 0xA and 0xB modifier flags the test expects.
    void eventRecords_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("press");
        QTest::addColumn<qint64>("release");
        QTest::newRow("brighter") << "brighter" << qint64(0x20A00) << qint64(0x20B00);
        QTest::newRow("dimmer") << "dimmer" << qint64(0x30A00) << qint64(0x30B00);
        QTest::newRow("louder") << "louder" << qint64(0x0A00) << qint64(0x0B00);
        QTest::newRow("quieter") << "quieter" << qint64(0x10A00) << qint64(0x10B00);
        QTest::newRow("previous") << "previous" << qint64(0x120A00) << qint64(0x120B00);
        QTest::newRow("playPause") << "playPause" << qint64(0x100A00) << qint64(0x100B00);
        QTest::newRow("next") << "next" << qint64(0x110A00) << qint64(0x110B00);
    }

    void eventRecords()
    {
        QFETCH(QString, action);
        QFETCH(qint64, press);
        QFETCH(qint64, release);
        SimFixture f;
        // events asks the simulated media keys to make the press and the release for the action.
        const auto made = SystemMediaKey::events(actions.value(action), f.desktop.mediaKeys());
        // Builds the event the test expects; type, subtype and data2 are the same for every
        // action, and only data1 and the flags vary.
        const auto expected = [](qint64 data1, quint64 flags) {
            Event event;
            event.type = 14;
            event.subtype = 8;
            event.modifierFlags = flags;
            event.data1 = data1;
            event.data2 = -1;
            return event;
        };
        // The press must come first, then the release.
        QCOMPARE(made, (std::vector<Event>{expected(press, 0xA), expected(release, 0xB)}));
        // The remaining fields of the press are checked separately and must all be zero.
        QCOMPARE(made[0].location, QPointF(0, 0));
        QCOMPARE(made[0].timestamp, 0.0);
        QCOMPARE(made[0].windowNumber, qint64(0));

        // An event the system cannot make is left out; the other one still goes.
        f.desktop.mediaKeys().refuseMaking(press);
        QCOMPARE(SystemMediaKey::events(actions.value(action), f.desktop.mediaKeys()),
                 (std::vector<Event>{expected(release, 0xB)}));
    }

    // Starts a real KeyboardControlsMonitor with every permission granted, and checks that
    // shortcuts for volume and brightness do not wait behind a track key blocked on Spotify's
    // consent prompt.
    void brightnessAndVolumeArePostedAtOnceOnTheMainThread()
    {
        SimFixture f;
        SettingsStore settings{f.defaults};
        settings.setVolumeBrightnessEnabled(true);
        GlobalInputSafety safety{f.scheduler, f.notifications};
        safety.setEnabled(true);
        NoPermissionGuide guide;
        SetupPermissionMonitorOptions options;
        // Both the initial snapshot and every later read report all permissions granted, and the
        // probe queue is manual, so no background probe changes the state during the test.
        options.snapshot = {true, true, true};
        options.readSnapshot = [] { return SetupPermissionSnapshot{true, true, true}; };
        options.probeQueueMode = WorkQueue::Mode::Manual;
        SetupPermissionMonitor permissions(f.platform(), f.scheduler, guide, options);
        KeyboardControlsMonitor monitor(settings, safety, f.platform(), f.scheduler, f.scheduler);
        // A Spotify whose consent prompt would hold the routing queue must not hold these.
        auto& spotify = f.desktop.launchSpotify();
        // consentRequired makes the first Apple event to this Spotify stop at a consent prompt
        // until answerConsentPrompt is called.
        f.desktop.appleEvents().setAutomation(spotify.pid(), sim::SimAppleEvents::Automation::consentRequired);
        monitor.start(permissions);
        // Lets start finish installing the event tap before keys are sent.
        f.scheduler.runPending();
        QVERIFY(monitor.hasEventTap());

        auto& taps = f.desktop.eventTaps();
        QVERIFY(taps.keyDown(35, Control)); // P: queued behind the prompt
        QVERIFY(taps.keyDown(37, Control)); // L
        QVERIFY(taps.keyDown(34, Control)); // I
        // The tap callback only decides what to do; posting happens later, when the scheduler
        // runs.
        QVERIFY(f.desktop.mediaKeys().posted().isEmpty()); // the tap's callback only decides
        // Running the scheduler posts the volume and brightness pairs on this thread, while the
        // queued play/pause goes on to the prompt on the router's queue.
        f.scheduler.runPending();
        QVERIFY(f.desktop.appleEvents().waitForConsentPrompt(spotify.pid()));
        // The two pairs match the louder and brighter rows of eventRecords, posted in the order
        // the keys were pressed.
        QCOMPARE(postedData1(f.desktop.mediaKeys()), (QStringList{"0xa00", "0xb00", "0x20a00", "0x20b00"}));
        for (const auto& posted : f.desktop.mediaKeys().posted())
            QCOMPARE(posted.thread, QThread::currentThread());

        // Once consent is given, play/pause reaches Spotify as PlPs; the posted count stays at 4,
        // so no fallback media key was added.
        f.desktop.appleEvents().answerConsentPrompt(spotify.pid(), true);
        monitor.mediaRouter().queue().waitForIdle();
        QCOMPARE(spotify.commands(), QStringList{"PlPs"});
        QCOMPARE(f.desktop.mediaKeys().posted().size(), 4);
    }

    // Each row sets up the desktop in words, presses one track key and expects what reached
    // Spotify, which media keys were posted and what was logged.
    void trackKeyRouting_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("appleEvent");
        QTest::addColumn<QStringList>("mediaKeys");
        QTest::addColumn<QStringList>("log");
        const QStringList none;
        const QStringList playPauseKey{"0x100a00", "0x100b00"};

        QTest::newRow("spotify alone: apple event") << "spotify"
                                                    << "playPause" << true << none << none;
        QTest::newRow("previous by apple event") << "spotify"
                                                 << "previous" << true << none << none;
        QTest::newRow("next by apple event") << "spotify"
                                             << "next" << true << none << none;
        QTest::newRow("spotify paused, music playing") << "spotify music"
                                                       << "playPause" << false << playPauseKey << none;
        QTest::newRow("spotify's helper playing") << "spotify helper"
                                                  << "playPause" << true << none << none;
        QTest::newRow("spotify playing itself") << "spotify self"
                                                << "playPause" << true << none << none;
        QTest::newRow("helper path climbing out of the bundle") << "spotify escaped"
                                                                << "playPause" << false << playPauseKey << none;
        QTest::newRow("player without executable") << "spotify no-executable"
                                                   << "playPause" << false << playPauseKey << none;
        QTest::newRow("sound from an unknown process") << "spotify stranger"
                                                       << "playPause" << false << playPauseKey << none;
        QTest::newRow("spotify without bundle path, helper playing") << "spotify no-bundle helper"
                                                                     << "playPause" << false << playPauseKey << none;
        QTest::newRow("spotify not running") << ""
                                             << "next" << false << QStringList{"0x110a00", "0x110b00"} << none;
        QTest::newRow("spotify as an accessory") << "spotify accessory"
                                                 << "playPause" << false << playPauseKey << none;
        QTest::newRow("spotify quit, still listed") << "spotify terminated"
                                                    << "playPause" << false << playPauseKey << none;
        QTest::newRow("older system without the process list")
            << "spotify no-list"
            << "previous" << false << QStringList{"0x120a00", "0x120b00"} << none;

        const QList<std::pair<const char*, const char*>> faults{
            {"list size error", "listSizeError"},
            {"list size not a multiple of 4", "listSizeNotMultipleOfFour"},
            {"list read error", "listReadError"},
            {"running-output error", "runningOutputError"},
            {"running-output size 2", "runningOutputWrongSize"},
            {"pid error", "processIDError"},
            {"pid size 2", "processIDWrongSize"}};
        // With "helper" alone the row goes by Apple event, so each fault row shows that a failed
        // or malformed read of the audio process list falls back to the play/pause key rather than
        // trusting Spotify.
        for (const auto& [name, fault] : faults)
            QTest::newRow(name) << QStringLiteral("spotify helper fault=%1").arg(fault) << "playPause" << false
                                << playPauseKey << none;

        QTest::newRow("consent refused") << "spotify automation=refused"
                                         << "playPause" << false << playPauseKey << none;
        QTest::newRow("consent asked and allowed") << "spotify automation=allow"
                                                   << "playPause" << true << none << none;
        QTest::newRow("consent asked and denied") << "spotify automation=deny"
                                                  << "playPause" << false << playPauseKey << none;
        // Every send error is logged. For the codes paired with true, the row expects no fallback
        // key; for the others, the play/pause key is posted.
        const QList<std::pair<int, bool>> sendErrors{{-600, false},  {-609, false}, {-1743, false},
                                                     {-1744, false}, {-1712, true}, {-1708, true}};
        for (const auto& [code, delivered] : sendErrors)
            QTest::addRow("send fails with %d", code)
                << QStringLiteral("spotify send-error=%1").arg(code) << "playPause" << true
                << (delivered ? none : playPauseKey)
                << QStringList{QStringLiteral("error: Spotify media command failed: %1").arg(code)};
        QTest::newRow("reply with errn 5")
            << "spotify errn=5"
            << "playPause" << true << none << QStringList{"error: Spotify media command returned error 5"};
        QTest::newRow("reply with errn 0") << "spotify errn=0"
                                           << "playPause" << true << none << none;
        // These two rows straddle the timeout=2 seen in the recorded Apple event: a 2.5 s reply
        // logs -1712, while a 1.5 s reply logs nothing.
        QTest::newRow("reply after 2.5 s")
            << "spotify delay=2.5"
            << "playPause" << true << none << QStringList{"error: Spotify media command failed: -1712"};
        QTest::newRow("reply after 1.5 s") << "spotify delay=1.5"
                                           << "playPause" << true << none << none;
    }

    void trackKeyRouting()
    {
        QFETCH(QString, setup);
        QFETCH(QString, action);
        QFETCH(bool, appleEvent);
        QFETCH(QStringList, mediaKeys);
        QFETCH(QStringList, log);
        RouterFixture r;
        RoutingLog routingLog;
        // Splits the setup into words; has matches a whole word, and value returns what follows
        // the first '=' of the first word that starts with "key=", or an empty string.
        const QStringList words = setup.split(u' ', Qt::SkipEmptyParts);
        const auto has = [&words](const char* word) { return words.contains(QLatin1String(word)); };
        const auto value = [&words](const char* key) {
            for (const QString& word : words)
                if (word.startsWith(QString::fromLatin1(key) + u'='))
                    return word.section(u'=', 1);
            return QString();
        };

        auto& workspace = r.desktop().workspace();
        auto& events = r.desktop().appleEvents();
        sim::SimSpotify* spotify = has("spotify") ? &r.desktop().launchSpotify() : nullptr;
        // With no Spotify the pid is 0; rows without "spotify" then expect no Apple event at all.
        const platform::ProcessID pid = spotify ? spotify->pid() : 0;
        if (spotify) {
            auto app = *workspace.runningApplication(pid);
            // The accessory and no-bundle variants replace Spotify's workspace record by
            // terminating it and launching an edited copy of the same record.
            if (has("accessory") || has("no-bundle")) {
                workspace.terminate(pid);
                app.activationPolicy =
                    has("accessory") ? platform::ActivationPolicy::Accessory : platform::ActivationPolicy::Regular;
                if (has("no-bundle"))
                    app.bundlePath.clear();
                // The relaunch must keep the pid, because the SimSpotify object and every Apple
                // event setting below refer to it.
                QCOMPARE(workspace.launch(app), pid);
            }
            // The process stays listed but is marked as terminated; the row expects the router to
            // skip it.
            if (has("terminated"))
                workspace.markTerminated(pid);
        }
        if (has("music"))
            r.launchMusic();
        // The path begins inside Spotify's bundle but climbs out through "..", and the row expects
        // a fallback key, so a simple prefix match on the path must not count it as Spotify.
        if (has("escaped"))
            r.launchMusic(QStringLiteral("/Applications/Spotify.app/Contents/../../Music.app/Contents/MacOS/Music"));
        if (has("no-executable"))
            r.launchMusic(QString());
        // 4242 belongs to no launched application.
        if (has("stranger"))
            r.audio().setPlaying(4242, true);
        if (has("helper"))
            r.audio().setPlaying(spotify->helperPid(), true);
        if (has("self"))
            r.audio().setPlaying(pid, true);
        if (has("no-list"))
            r.audio().setHasProcessObjectList(false);
        // Only one fault word is read, and the QVERIFY stops the row if the name is unknown.
        if (const QString fault = value("fault"); !fault.isEmpty()) {
            const QHash<QString, SimAudioProcesses::Fault> faults{
                {"listSizeError", SimAudioProcesses::Fault::listSizeError},
                {"listSizeNotMultipleOfFour", SimAudioProcesses::Fault::listSizeNotMultipleOfFour},
                {"listReadError", SimAudioProcesses::Fault::listReadError},
                {"runningOutputError", SimAudioProcesses::Fault::runningOutputError},
                {"runningOutputWrongSize", SimAudioProcesses::Fault::runningOutputWrongSize},
                {"processIDError", SimAudioProcesses::Fault::processIDError},
                {"processIDWrongSize", SimAudioProcesses::Fault::processIDWrongSize}};
            QVERIFY(faults.contains(fault));
            r.audio().setFault(faults.value(fault));
        }
        if (const QString automation = value("automation"); !automation.isEmpty()) {
            // "refused" denies without asking; any other value requires consent, and the answer is
            // preset to allow only for "allow".
            events.setAutomation(pid,
                                 automation == "refused" ? sim::SimAppleEvents::Automation::refused
                                                         : sim::SimAppleEvents::Automation::consentRequired);
            if (automation != "refused")
                events.setConsentAnswer(pid, automation == "allow");
        }
        if (const QString error = value("send-error"); !error.isEmpty())
            events.setSendError(pid, error.toInt());
        if (const QString errn = value("errn"); !errn.isEmpty())
            events.enqueueReply(pid, sim::SimAppleEventTarget::errorReply(errn.toInt()));
        if (const QString delay = value("delay"); !delay.isEmpty())
            events.setReplyDelay(pid, delay.toDouble());

        // post only queues the track key; nothing is recorded or posted until the queue runs, and
        // runAll must report exactly one job.
        r.router.post(actions.value(action));
        QVERIFY(r.record("apple-event").isEmpty()); // queued, not sent from the main thread
        QVERIFY(r.keys().posted().isEmpty());
        QCOMPARE(r.router.queue().runAll(), 1);

        const QHash<QString, QString> ids{{"previous", "Prev"}, {"playPause", "PlPs"}, {"next", "Next"}};
        const QString id = ids.value(action);
        // An Apple event row records exactly one send to Spotify's pid, carrying that action's
        // code; any other row records none.
        QCOMPARE(r.record("apple-event"),
                 appleEvent ? QStringList{QStringLiteral("apple-event %1 spfy/%2 mode=0x13 timeout=2").arg(pid).arg(id)}
                            : QStringList());
        // Each send is preceded by a permission check that asks, recorded with the same target and
        // code.
        if (appleEvent)
            QCOMPARE(r.record("automation-permission"),
                     QStringList{QStringLiteral("automation-permission %1 spfy/%2 ask").arg(pid).arg(id)});
        QCOMPARE(postedData1(r.keys()), mediaKeys);
        QCOMPARE(routingLog.lines(), log);
    }

    // Only the first Spotify that runs and is a regular application is tried.
    void theFirstRunningSpotifyIsTheOneTried()
    {
        RouterFixture r;
        auto& first = r.desktop().launchSpotify();
        r.desktop().workspace().markTerminated(first.pid());
        auto& second = r.desktop().launchSpotify();
        auto& third = r.desktop().launchSpotify();
        r.router.post(Action::next);
        r.router.queue().runAll();
        QCOMPARE(first.commands(), QStringList());
        QCOMPARE(second.commands(), QStringList{"Next"});
        QCOMPARE(third.commands(), QStringList());
        QVERIFY(r.keys().posted().isEmpty());
    }

    // The routing queue runs one track key at a time, in order: while the consent prompt waits,
    // later track keys wait behind it, and brightness and volume still go at once. What changed
    // while the prompt was up is looked at again before sending.
    void aPendingConsentHoldsBackLaterTrackKeysOnly_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("mediaKeys");
        const QStringList quieter{"0x10a00", "0x10b00"};
        const QStringList trackKeys{"0x100a00", "0x100b00", "0x110a00", "0x110b00", "0x120a00", "0x120b00"};
        QTest::newRow("consent given") << "" << QStringList{"PlPs", "Next", "Prev"} << quieter;
        // If Spotify quits or Music starts playing during the prompt, nothing reaches Spotify, and
        // all three track keys fall back in order after the quieter pair.
        QTest::newRow("spotify quits") << "quit" << QStringList() << quieter + trackKeys;
        QTest::newRow("music starts playing") << "music" << QStringList() << quieter + trackKeys;
    }

    void aPendingConsentHoldsBackLaterTrackKeysOnly()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, mediaKeys);
        // Threads mode lets the queue block on the prompt on its own thread while this thread
        // keeps posting.
        RouterFixture r(WorkQueue::Mode::Threads);
        RoutingLog routingLog;
        auto& spotify = r.desktop().launchSpotify();
        auto& events = r.desktop().appleEvents();
        events.setAutomation(spotify.pid(), sim::SimAppleEvents::Automation::consentRequired);

        r.router.post(Action::playPause);
        r.router.post(Action::next);
        r.router.post(Action::previous);
        QVERIFY(events.waitForConsentPrompt(spotify.pid()));
        // Play/pause is running and blocked on the prompt, so next and previous are the two jobs
        // still waiting.
        QCOMPARE(r.router.queue().pendingCount(), 2);
        // Quieter skips the queue and posts its pair at once on this thread, even while the prompt
        // is up.
        r.router.post(Action::quieter);
        QCOMPARE(postedData1(r.keys()), (QStringList{"0x10a00", "0x10b00"}));
        QCOMPARE(r.keys().posted().constFirst().thread, QThread::currentThread());

        if (meanwhile == "quit")
            r.desktop().workspace().terminate(spotify.pid());
        if (meanwhile == "music")
            r.launchMusic();
        // Consent is allowed in every row; in the quit and music rows the router checks again
        // before sending, so the recorded Apple event count drops to zero.
        events.answerConsentPrompt(spotify.pid(), true);
        r.router.queue().waitForIdle();
        QCOMPARE(spotify.commands(), commands);
        QCOMPARE(r.record("apple-event").size(), commands.size()); // nothing sent in vain
        QCOMPARE(postedData1(r.keys()), mediaKeys);
        // mid(2) skips the quieter pair, so only the fallback track keys are checked.
        for (const auto& posted : r.keys().posted().mid(2))
            QVERIFY(posted.thread != QThread::currentThread()); // track keys post from the queue
        QCOMPARE(routingLog.lines(), QStringList());
    }
};

// Keys typed through the monitor also bring up its hint card, a widget.
QTEST_MAIN(TestMediaKeys)
#include "tst_mediakeys.moc"
