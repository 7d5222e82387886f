#include "app/HostKeyPlaces.h"
#include "base/ManualScheduler.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimHostGrabs.h"
#include "platform/sim/SimHostKeyFeed.h"

#include <QTest>

#include <cstring>

using namespace quillora;
using platform::EventTaps;
using sim::SimHostGrabs;
using sim::SimHostKeyFeed;

namespace {

// Host key codes (the Linux input code plus 8) of a PC keyboard.
constexpr quint8 hostEscape = 9;
constexpr quint8 hostTab = 23;
constexpr quint8 hostControl = 37;
constexpr quint8 hostA = 38;
constexpr quint8 hostL = 46;
constexpr quint8 hostShift = 50;
constexpr quint8 hostRightShift = 62;
constexpr quint8 hostAlt = 64;
constexpr quint8 hostCapsLock = 66;
constexpr quint8 hostSuper = 133;
// The XF86 keys above 247 have no place on the Mac's keyboard.
constexpr quint8 hostUnmapped = 250;

// X's Alt modifier mask.
constexpr quint16 xAlt = 0x08;

// "down 48 0x80000", "up 48 0x80000", "flags 58 0x80000", "down 0 0x0 repeat": what a tap sees.
QString describe(quint32 type, const EventTaps::Event& event)
{
    const QString kind = type == EventTaps::keyDown ? QStringLiteral("down")
        : type == EventTaps::keyUp                  ? QStringLiteral("up")
                                                    : QStringLiteral("flags");
    QString text = QStringLiteral("%1 %2 0x%3").arg(kind).arg(event.keyCode).arg(event.flags, 0, 16);
    if (event.isAutorepeat)
        text += QStringLiteral(" repeat");
    return text;
}

// A tap of the program: it notes what it sees and swallows the key downs and key ups of one key
// while Option is held, as the window switcher does with Tab.
struct ProgramTap {
    QStringList seen;
    quint16 swallowedKey = 48;
    bool swallows = true;

    static EventTaps::Verdict callback(EventTaps::TapRef, quint32 type, const EventTaps::Event& event, void* userInfo)
    {
        auto* self = static_cast<ProgramTap*>(userInfo);
        self->seen << describe(type, event);
        const bool optionHeld = event.flags & 0x80000;
        return self->swallows && type != EventTaps::flagsChanged && event.keyCode == self->swallowedKey && optionHeld
            ? EventTaps::Verdict::swallow
            : EventTaps::Verdict::pass;
    }
};

// The simulated desktop with the feed on it, away from any X display, as the tests drive it.
struct Feed {
    explicit Feed(EventTaps::Options options = EventTaps::Options::defaultTap)
    {
        tap = desktop.eventTaps().createTap(EventTaps::Location::session, EventTaps::Placement::headInsert, options,
                                            EventTaps::keyboardMask, &ProgramTap::callback, &program);
        desktop.eventTaps().enableTap(tap);
    }

    // Runs "press 64", "release 23", "wait 0.7" (seconds on the manual clock) in order.
    void run(const QStringList& steps)
    {
        for (const QString& step : steps) {
            const QString verb = step.section(u' ', 0, 0);
            const QString argument = step.section(u' ', 1, 1);
            if (verb == QLatin1String("press"))
                feed.press(quint8(argument.toUInt()));
            else if (verb == QLatin1String("release"))
                feed.release(quint8(argument.toUInt()));
            else if (verb == QLatin1String("wait"))
                scheduler.advance(argument.toDouble());
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    SimHostGrabs grabs;
    SimHostKeyFeed feed{desktop.eventTaps(), grabs, scheduler, hostKeyPlaces(*desktop.platform().inputSources)};
    ProgramTap program;
    EventTaps::TapRef tap = 0;
};

QString step(const char* verb, quint8 key)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(verb)).arg(key);
}

// An X connection's raw key event at server time 4242: 32 bytes of a generic event of the
// extension `opcode`.
QByteArray rawEvent(quint8 responseType, quint8 opcode, quint16 type, quint32 detail)
{
    QByteArray bytes(36, '\0'); // and the connection's full sequence number after them
    bytes[0] = char(responseType);
    bytes[1] = char(opcode);
    const quint32 time = 4242;
    std::memcpy(bytes.data() + 8, &type, sizeof type);
    std::memcpy(bytes.data() + 12, &time, sizeof time);
    std::memcpy(bytes.data() + 16, &detail, sizeof detail);
    return bytes;
}

} // namespace

class TestSimHostKeyFeed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Host keys reach the taps by their place on the keyboard, with the modifiers held at each,
    // and a held key repeats at the host's pace until it comes up.
    void hostKeysReachTheTapsAsTheSystemDeliversThem_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");
        const auto press = [](quint8 key) { return step("press", key); };
        const auto release = [](quint8 key) { return step("release", key); };
        QTest::newRow("Alt held, Tab tapped: Option-Tab")
            << QStringList{press(hostAlt), press(hostTab), release(hostTab), release(hostAlt)}
            << QStringList{"flags 58 0x80000", "down 48 0x80000", "up 48 0x80000", "flags 58 0x0"};
        QTest::newRow("Ctrl and Super: Control-Command")
            << QStringList{press(hostControl), press(hostSuper), release(hostControl), release(hostSuper)}
            << QStringList{"flags 59 0x40000", "flags 55 0x140000", "flags 59 0x100000", "flags 55 0x0"};
        QTest::newRow("both Shifts: Shift holds until the second comes up")
            << QStringList{press(hostShift), press(hostRightShift), release(hostShift), press(hostA),
                           release(hostRightShift)}
            << QStringList{"flags 56 0x20000", "flags 60 0x20000", "flags 56 0x20000", "down 0 0x20000",
                           "flags 60 0x0"};
        QTest::newRow("Caps Lock locks on one press and unlocks on the next")
            << QStringList{press(hostCapsLock), release(hostCapsLock), press(hostA), press(hostCapsLock),
                           release(hostCapsLock)}
            << QStringList{"flags 57 0x10000", "down 0 0x10000", "flags 57 0x0"};
        QTest::newRow("a modifier held does not repeat")
            << QStringList{press(hostAlt), "wait 2", press(hostAlt), release(hostAlt)}
            << QStringList{"flags 58 0x80000", "flags 58 0x0"};
        QTest::newRow("a key without a Mac key code reaches nothing")
            << QStringList{press(hostUnmapped), release(hostUnmapped)} << QStringList{};
        QTest::newRow("a key up whose key down came before the feed")
            << QStringList{release(hostA)} << QStringList{"up 0 0x0"};
        QTest::newRow("held: repeats after the delay, then at the interval; one key up")
            << QStringList{press(hostA), "wait 0.65", "wait 0.01", "wait 0.08", release(hostA), "wait 1"}
            << QStringList{"down 0 0x0", "down 0 0x0 repeat", "down 0 0x0 repeat", "down 0 0x0 repeat", "up 0 0x0"};
        QTest::newRow("a second key takes the repeat over")
            << QStringList{press(hostA),   "wait 0.5",  press(hostL),  "wait 0.5",
                           release(hostA), "wait 0.18", release(hostL)}
            << QStringList{"down 0 0x0", "down 37 0x0", "up 0 0x0", "down 37 0x0 repeat", "up 37 0x0"};
        QTest::newRow("a key the host repeats itself: its repeats alone")
            << QStringList{press(hostA), press(hostA), "wait 1", press(hostA), release(hostA)}
            << QStringList{"down 0 0x0", "down 0 0x0 repeat", "down 0 0x0 repeat", "up 0 0x0"};
        QTest::newRow("Shift pressed while a key repeats: the repeats carry it")
            << QStringList{press(hostA), "wait 0.66", press(hostShift), "wait 0.04", release(hostA)}
            << QStringList{"down 0 0x0", "down 0 0x0 repeat", "flags 56 0x20000", "down 0 0x20000 repeat",
                           "up 0 0x20000"};
    }

    void hostKeysReachTheTapsAsTheSystemDeliversThem()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        Feed f(EventTaps::Options::listenOnly);
        f.run(steps);
        QCOMPARE(f.program.seen, seen);
    }

    // Keys the host does not repeat (by its own table) neither repeat nor stop another key's
    // repeat; with the repeat off, nothing repeats.
    void theHostsRepeatTableCounts()
    {
        Feed f(EventTaps::Options::listenOnly);
        SimHostKeyFeed::Repeat repeat;
        repeat.keys.reset(hostL);
        f.feed.setRepeat(repeat);
        f.run(
            {step("press", hostA), step("press", hostL), "wait 0.66", step("release", hostL), step("release", hostA)});
        QCOMPARE(f.program.seen,
                 (QStringList{"down 0 0x0", "down 37 0x0", "down 0 0x0 repeat", "up 37 0x0", "up 0 0x0"}));

        f.program.seen.clear();
        repeat.enabled = false;
        f.feed.setRepeat(repeat);
        f.run({step("press", hostA), "wait 2", step("release", hostA)});
        QCOMPARE(f.program.seen, (QStringList{"down 0 0x0", "up 0 0x0"}));
    }

    // What a tap swallows is noted per key for the key's own X event, and the combination is
    // grabbed on a later turn for as long as the tap is on and keeps swallowing it.
    void aSwallowedCombinationIsGrabbedWhileTheTapAsksForIt()
    {
        Feed f;
        const SimHostGrabs::Combination altTab{hostTab, xAlt};
        f.run({step("press", hostAlt), step("press", hostTab)});
        QVERIFY(f.feed.swallowedPress(hostTab));
        QVERIFY(!f.feed.swallowedPress(hostAlt));
        QCOMPARE(f.feed.claims().value(altTab), f.tap);
        QVERIFY(f.feed.grabbed().isEmpty()); // never in the middle of a key
        f.scheduler.runPending();
        QCOMPARE(f.feed.grabbed(), QSet<SimHostGrabs::Combination>{altTab});
        QCOMPARE(f.grabs.holders(altTab), 1);

        f.run({step("release", hostTab), step("release", hostAlt), step("press", hostTab), step("release", hostTab)});
        QVERIFY(f.feed.swallowedRelease(hostTab) == false); // Tab alone reaches the application
        QVERIFY(!f.feed.swallowedPress(hostTab));
        QCOMPARE(f.feed.grabbed().size(), 1); // Tab alone was never grabbed

        // The tap switched off: the grab goes with it.
        f.desktop.eventTaps().disableTap(f.tap);
        QVERIFY(f.feed.claims().isEmpty());
        f.scheduler.runPending();
        QVERIFY(f.feed.grabbed().isEmpty());
        QCOMPARE(f.grabs.holders(altTab), 0);
    }

    // A grabbed combination the tap lets pass goes back to the host, unless a hot key holds it
    // too; a listen-only tap claims nothing.
    void aCombinationTheTapLetsPassIsLetGo_data()
    {
        QTest::addColumn<bool>("hotKeyHoldsItToo");
        QTest::newRow("grabbed for the tap alone") << false;
        QTest::newRow("a hot key's combination too") << true;
    }

    void aCombinationTheTapLetsPassIsLetGo()
    {
        QFETCH(bool, hotKeyHoldsItToo);
        Feed f;
        const SimHostGrabs::Combination altTab{hostTab, xAlt};
        if (hotKeyHoldsItToo)
            f.grabs.hold(altTab);
        f.run({step("press", hostAlt), step("press", hostTab), step("release", hostTab)});
        f.scheduler.runPending();
        QCOMPARE(f.grabs.holders(altTab), hotKeyHoldsItToo ? 2 : 1);

        f.program.swallows = false;
        f.run({step("press", hostTab)});
        QVERIFY(!f.feed.swallowedPress(hostTab));
        QVERIFY(f.feed.claims().isEmpty());
        f.scheduler.runPending();
        QVERIFY(f.feed.grabbed().isEmpty());
        QCOMPARE(f.grabs.holders(altTab), hotKeyHoldsItToo ? 1 : 0);
    }

    void aListenOnlyTapClaimsNothing()
    {
        Feed f(EventTaps::Options::listenOnly);
        f.run({step("press", hostAlt), step("press", hostTab)});
        QCOMPARE(f.program.seen, (QStringList{"flags 58 0x80000", "down 48 0x80000"}));
        QVERIFY(!f.feed.swallowedPress(hostTab));
        QVERIFY(f.feed.claims().isEmpty());
    }

    // Each combination is claimed for the tap that swallowed it, and goes when that tap goes.
    void eachClaimGoesWithItsTap()
    {
        Feed f;
        ProgramTap other;
        other.swallowedKey = 53;
        const auto second = f.desktop.eventTaps().createTap(
            EventTaps::Location::session, EventTaps::Placement::headInsert, EventTaps::Options::defaultTap,
            EventTaps::keyboardMask, &ProgramTap::callback, &other);
        f.desktop.eventTaps().enableTap(second);
        f.run({step("press", hostAlt), step("press", hostEscape), step("press", hostTab)});
        const SimHostGrabs::Combination altEscape{hostEscape, xAlt};
        const SimHostGrabs::Combination altTab{hostTab, xAlt};
        QCOMPARE(f.feed.claims().value(altEscape), second);
        QCOMPARE(f.feed.claims().value(altTab), f.tap);
        f.desktop.eventTaps().removeTap(second);
        QCOMPARE(f.feed.claims().keys(), QList<SimHostGrabs::Combination>{altTab});
    }

    void rawKeyEvents_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<bool>("isKey");
        QTest::addColumn<bool>("isPress");
        QTest::addColumn<int>("hostKeyCode");
        const quint8 opcode = 131;
        QTest::newRow("press") << rawEvent(35, opcode, 13, 23) << true << true << 23;
        QTest::newRow("release") << rawEvent(35, opcode, 14, 255) << true << false << 255;
        QTest::newRow("sent by a client") << rawEvent(35 | 0x80, opcode, 13, 8) << true << true << 8;
        QTest::newRow("another extension") << rawEvent(35, opcode + 1, 13, 23) << false << false << 0;
        QTest::newRow("raw motion") << rawEvent(35, opcode, 17, 23) << false << false << 0;
        QTest::newRow("a core key press") << rawEvent(2, opcode, 13, 23) << false << false << 0;
        QTest::newRow("key code 0") << rawEvent(35, opcode, 13, 0) << false << false << 0;
        QTest::newRow("key code beyond X's") << rawEvent(35, opcode, 13, 256 + 23) << false << false << 0;
    }

    void rawKeyEvents()
    {
        QFETCH(QByteArray, event);
        QFETCH(bool, isKey);
        QFETCH(bool, isPress);
        QFETCH(int, hostKeyCode);
        const auto key = SimHostKeyFeed::rawKey(event.constData(), 131);
        if (!isKey) {
            QCOMPARE(key, std::nullopt);
            return;
        }
        QCOMPARE(key, (SimHostKeyFeed::RawKey{isPress, quint8(hostKeyCode), 4242}));
        QCOMPARE(SimHostKeyFeed::rawKey(event.constData(), 0), std::nullopt); // no XInput: nothing is ours
    }

    // Away from an X display the feed is off and says so once; the taps are left alone.
    void offscreenTheFeedIsOff()
    {
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Not on an X display: the host keyboard")));
        Feed f;
        QVERIFY(!f.feed.isActive());
        QCOMPARE(f.desktop.eventTaps().taps(), QList<EventTaps::TapRef>{f.tap});
    }
};

QTEST_MAIN(TestSimHostKeyFeed)
#include "tst_simhostkeyfeed.moc"
