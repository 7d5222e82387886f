/*
 * Checks how Mac hot-key combinations map onto an X host, and how host key events press and
 * release grabbed combinations. hostCombination turns a Mac key code and Carbon modifiers into a
 * host keysym and X modifier state, or into nothing. decide takes the grab list and one host
 * event, then names the grab pressed or released and whether the event is consumed. Away from an X
 * display a SimHostHotKeys stays inactive, and registration goes through the desktop's registry as
 * usual.
 */
#include "input/KeyEventCodes.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimHostGrabs.h"
#include "platform/sim/SimHostHotKeys.h"

#include <QTest>

using namespace quillora;
using sim::SimHostHotKeys;

namespace {

// Carbon's modifier bits.
constexpr quint32 command = 0x0100;
constexpr quint32 shift = 0x0200;
constexpr quint32 option = 0x0800;
constexpr quint32 control = 0x1000;

using Event = SimHostHotKeys::HostKeyEvent;
using Action = SimHostHotKeys::KeyDecision::Action;

// X key codes and modifier states of the host.
constexpr quint8 hostTab = 23;
constexpr quint8 hostT = 28;
// X's Control and Alt (Mod1) masks together, 0x04 | 0x08; capsLock is X's Lock mask, which the
// decisions below are expected to ignore.
constexpr quint16 ctrlAlt = 0x0c;
constexpr quint16 capsLock = 0x02;

// onRoot defaults to true, the case of a key pressed over another client; false stands for an
// event while a window of this program has the focus.
Event press(quint8 key, quint16 state, bool onRoot = true)
{
    return {true, key, state, onRoot};
}
Event release(quint8 key, quint16 state, bool onRoot = true)
{
    return {false, key, state, onRoot};
}

// "press 0", "release 1 passed", "none": the action, the grab it concerns, and " passed" when
// the program's windows see the event too.
QString text(const SimHostHotKeys::KeyDecision& decision)
{
    // The grab number is the index in the grab list: 0 for Control-Option-Tab and 1 for
    // Command-Shift-T in the test below.
    QString result = decision.action == Action::press ? QStringLiteral("press %1").arg(decision.grab)
        : decision.action == Action::release          ? QStringLiteral("release %1").arg(decision.grab)
                                                      : QStringLiteral("none");
    // An unconsumed event also reaches the program's windows. A release inside the program's own
    // window is expected to be unconsumed, even though its press is consumed.
    if (!decision.consumed)
        result += QStringLiteral(" passed");
    return result;
}

} // namespace

// Lets QList<Event> serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Event>)

class TestSimHostHotKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostCombination_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<quint32>("keysym"); // 0: not mapped
        QTest::addColumn<int>("hostModifiers");
        // Example: control | option is 0x1000 | 0x0800 and is expected as X state 0x0c, Control
        // 0x04 plus Alt 0x08; in the same way option | command gives 0x48, Alt plus Super.
        QTest::newRow("Control-Option-Tab: Ctrl+Alt+Tab")
            << quint32(KeyCode::tab) << (control | option) << 0xff09u << 0x0c;
        QTest::newRow("Command-Shift-T: Super+Shift+t") << 17u << (command | shift) << quint32('t') << 0x41;
        QTest::newRow("Option-Command-Space") << quint32(KeyCode::space) << (option | command) << quint32(' ') << 0x48;
        QTest::newRow("F5 alone") << 96u << 0u << 0xffc2u << 0;
        QTest::newRow("F20") << 90u << 0u << 0xffd1u << 0;
        QTest::newRow("digit 5") << 23u << control << quint32('5') << 0x04;
        QTest::newRow("B after the gap in the letters") << 11u << control << quint32('b') << 0x04;
        QTest::newRow("Down arrow") << 125u << option << 0xff54u << 0x08;
        // A row with keysym 0 expects no host combination at all, whatever its modifiers.
        QTest::newRow("the key between V and B: not mapped") << 10u << control << 0u << 0;
        QTest::newRow("modifiers alone: not mapped") << 0xFFFFFFFFu << control << 0u << 0;
    }

    void hostCombination()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(quint32, keysym);
        QFETCH(int, hostModifiers);
        const auto host = SimHostHotKeys::hostCombination(keyCode, modifiers);
        if (keysym == 0) {
            QCOMPARE(host, std::nullopt);
            return;
        }
        QVERIFY(host);
        QCOMPARE(host->keysym, keysym);
        QCOMPARE(int(host->modifiers), hostModifiers);
    }

    // Ctrl+Alt+Tab and Super+Shift+T are grabbed; host events press and release them.
    void keyEventsPressAndReleaseTheGrabs_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QStringList>("decisions");
        QTest::newRow("pressed and released over another client")
            << QList<Event>{press(hostTab, ctrlAlt), release(hostTab, ctrlAlt)} << QStringList{"press 0", "release 0"};
        QTest::newRow("pressed while this program's window has the focus")
            << QList<Event>{press(hostTab, ctrlAlt, false), release(hostTab, ctrlAlt, false)}
            << QStringList{"press 0", "release 0 passed"};
        // The Lock bit in the state does not stop the match.
        QTest::newRow("Caps Lock on") << QList<Event>{press(hostTab, ctrlAlt | capsLock)} << QStringList{"press 0"};
        QTest::newRow("the second grab") << QList<Event>{press(hostT, 0x41)} << QStringList{"press 1"};
        QTest::newRow("held: repeats press once")
            << QList<Event>{press(hostTab, ctrlAlt), press(hostTab, ctrlAlt), release(hostTab, ctrlAlt)}
            << QStringList{"press 0", "none", "release 0"};
        // The release still matches after Control and Alt came up first, so a release is tied to
        // the key rather than to the modifiers held.
        QTest::newRow("modifiers let go before the key")
            << QList<Event>{press(hostTab, ctrlAlt), release(hostTab, 0)} << QStringList{"press 0", "release 0"};
        QTest::newRow("other modifiers: not ours")
            << QList<Event>{press(hostTab, 0x04), release(hostTab, 0x04)} << QStringList{"none passed", "none passed"};
        // With no press before it, the release concerns no grab and passes through.
        QTest::newRow("a release without its press")
            << QList<Event>{release(hostTab, ctrlAlt)} << QStringList{"none passed"};
        QTest::newRow("another key") << QList<Event>{press(42, ctrlAlt)} << QStringList{"none passed"};
    }

    void keyEventsPressAndReleaseTheGrabs()
    {
        QFETCH(QList<Event>, events);
        QFETCH(QStringList, decisions);
        // Each grab pairs a host key and state with the Mac key code and Carbon modifiers it
        // stands for. The list is built afresh for each row and handed to every decide call, so a
        // second press of a held key can yield none.
        QList<SimHostHotKeys::Grab> grabs{{hostTab, ctrlAlt, KeyCode::tab, control | option, false},
                                          {hostT, 0x41, 17, command | shift, false}};
        QStringList actual;
        for (const Event& event : events)
            actual << text(SimHostHotKeys::decide(grabs, event));
        QCOMPARE(actual, decisions);
    }

    // Away from an X display nothing is grabbed, and the registry works as before.
    void offscreenItStaysOut()
    {
        sim::SimDesktop desktop;
        sim::SimHostGrabs grabs;
        SimHostHotKeys host(desktop.hotKeys(), grabs);
        // The object is inactive here, away from an X display.
        QVERIFY(!host.isActive());
        platform::HotKeys::EventHotKeyRef ref = 0;
        // Registration still succeeds with status 0 and shows among the desktop's own
        // registrations.
        QCOMPARE(desktop.hotKeys().registerEventHotKey(KeyCode::tab, control | option, {0x51546162, 1}, 0, &ref),
                 platform::OSStatus(0));
        QCOMPARE(desktop.hotKeys().ownRegistrations().size(), 1);
    }
};

QTEST_MAIN(TestSimHostHotKeys)
#include "tst_simhosthotkeys.moc"
