/*
 * Checks WindowSwitcherHotKeyState, which turns each key event plus the configured shortcut into a
 * decision: begin, cycle, pass, swallow, commit or cancel. The state is an isActive flag and a
 * collection of key codes whose key-up must be swallowed. transitionTable sets both fields
 * directly through withConsumed, feeds one event, and compares the decision and the resulting
 * fields. sequences starts from a default state and feeds lists of Steps through run, stopping at
 * the first wrong decision. No tap or timing is involved, only calls to handle().
 */
#include "input/KeyEventCodes.h"
#include "switcher/WindowSwitcherHotKeyState.h"

#include <QTest>

using namespace quillora;

namespace {

using State = WindowSwitcherHotKeyState;
using Decision = State::Decision;
using Direction = WindowSwitcherDirection;

constexpr quint32 down = KeyEventType::keyDown;
constexpr quint32 up = KeyEventType::keyUp;
constexpr quint32 flags = KeyEventType::flagsChanged;
constexpr quint16 tab = KeyCode::tab;
constexpr quint16 escape = KeyCode::escape;
constexpr quint16 optionKey = 58;
constexpr quint16 shiftKey = 56;
constexpr quint16 letterA = 0;
constexpr quint64 option = ModifierFlag::option;
constexpr quint64 shift = ModifierFlag::shift;

// Every shortcut built here carries the label Tab whatever its key code; only the key code and
// modifiers vary.
HotKeyShortcut shortcut(quint32 keyCode, quint64 modifiers)
{
    return HotKeyShortcut{keyCode, modifiers, QStringLiteral("Tab")};
}
const HotKeyShortcut optionTab = shortcut(tab, option);

// One event and what it should give; `after` is the state expected afterwards.
struct Step {
    // type is one of down, up or flags above; decision is what handle() must return for this
    // event.
    quint32 type;
    quint16 keyCode;
    quint64 flags;
    Decision decision;
};

QString describe(const Decision& d)
{
    // Names are looked up by the enumerator's integer value, so their order must match
    // Decision::Kind; a direction is appended only for begin and cycle, as in cycle backward.
    static const char* names[] = {"begin", "cycle", "pass", "swallow", "commit", "cancel"};
    QString text = QString::fromLatin1(names[int(d.kind)]);
    if (d.kind == Decision::Kind::begin || d.kind == Decision::Kind::cycle)
        text += d.direction == Direction::forward ? QStringLiteral(" forward") : QStringLiteral(" backward");
    return text;
}

/// Runs the steps from an idle state; the first mismatch, described, or empty.
QString run(State& state, const HotKeyShortcut& shortcut, const QList<Step>& steps)
{
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Every step runs on the same state, so it sees what earlier steps left; a mismatch
        // message counts steps from 0, as in step 2: pass instead of swallow.
        const Decision got = state.handle(step.type, step.keyCode, step.flags, shortcut);
        if (!(got == step.decision))
            return QStringLiteral("step %1: %2 instead of %3").arg(i).arg(describe(got), describe(step.decision));
    }
    return {};
}

// Builds a state with both fields set directly; the transition table uses it for the state before
// and the state expected after one event.
State withConsumed(bool active, std::initializer_list<quint16> codes)
{
    State state;
    state.isActive = active;
    for (quint16 code : codes)
        state.consumedKeyUpCodes.insert(code);
    return state;
}

} // namespace

// These declarations let the custom types travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Decision)
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(HotKeyShortcut)
Q_DECLARE_METATYPE(QList<Step>)

class TestSwitcherHotKeyState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transitionTable_data()
    {
        QTest::addColumn<State>("before");
        QTest::addColumn<HotKeyShortcut>("shortcut");
        QTest::addColumn<quint32>("type");
        QTest::addColumn<quint16>("keyCode");
        QTest::addColumn<quint64>("eventFlags");
        QTest::addColumn<State>("after");
        QTest::addColumn<Decision>("decision");
        // Tab with Shift alone is unusable: the sequences rows show it never begins a switch.
        const HotKeyShortcut shiftOnly = shortcut(tab, shift);
        // A recorded key-up is swallowed and dropped from the record whether or not a switch runs;
        // in the next row it is handled before the unusable shortcut, so Escape's key-up is
        // swallowed, the switch stays active and Tab stays recorded.
        QTest::newRow("consumed key-up, idle") << withConsumed(false, {tab}) << optionTab << up << tab << quint64(0)
                                               << withConsumed(false, {}) << Decision::swallow();
        QTest::newRow("consumed key-up, even with an unusable shortcut")
            << withConsumed(true, {escape, tab}) << shiftOnly << up << escape << quint64(0) << withConsumed(true, {tab})
            << Decision::swallow();
        // With an unusable shortcut a running switch ends: isActive goes false and the record
        // empties, but the decision is pass, not commit.
        QTest::newRow("unusable shortcut ends a switch without commit")
            << withConsumed(true, {tab}) << shiftOnly << flags << optionKey << quint64(0) << withConsumed(false, {})
            << Decision::pass();
        // Releasing the required modifier commits and ends the switch, yet Tab stays recorded so
        // its later key-up is still swallowed.
        QTest::newRow("required modifier released: commit")
            << withConsumed(true, {tab}) << optionTab << flags << optionKey << quint64(0) << withConsumed(false, {tab})
            << Decision::commit();
        // Escape cancels, ends the switch and records Escape so its key-up is swallowed.
        QTest::newRow("Escape during a switch: cancel")
            << withConsumed(true, {}) << optionTab << down << escape << option << withConsumed(false, {escape})
            << Decision::cancel();
        QTest::newRow("another key during a switch: pass") << withConsumed(true, {}) << optionTab << down << letterA
                                                           << option << withConsumed(true, {}) << Decision::pass();
        // During a switch an unrecorded key-up of the shortcut key is still swallowed; idle, as in
        // the last row, it passes.
        QTest::newRow("unrecorded key-up of the key during a switch: swallow")
            << withConsumed(true, {}) << optionTab << up << tab << option << withConsumed(true, {})
            << Decision::swallow();
        // A key-down of the shortcut key while active cycles and records the key; a flags change
        // carrying that key code passes instead.
        QTest::newRow("key down during a switch: cycle")
            << withConsumed(true, {}) << optionTab << down << tab << option << withConsumed(true, {tab})
            << Decision::cycle(Direction::forward);
        QTest::newRow("flags change of the key, modifiers held: pass")
            << withConsumed(true, {}) << optionTab << flags << tab << (option | shift) << withConsumed(true, {})
            << Decision::pass();
        QTest::newRow("idle shortcut press: begin") << withConsumed(false, {}) << optionTab << down << tab << option
                                                    << withConsumed(true, {tab}) << Decision::begin(Direction::forward);
        QTest::newRow("idle other event: pass") << withConsumed(false, {}) << optionTab << up << tab << option
                                                << withConsumed(false, {}) << Decision::pass();
    }

    void transitionTable()
    {
        QFETCH(State, before);
        QFETCH(HotKeyShortcut, shortcut);
        QFETCH(quint32, type);
        QFETCH(quint16, keyCode);
        QFETCH(quint64, eventFlags);
        QFETCH(State, after);
        QFETCH(Decision, decision);
        State state = before;
        const Decision got = state.handle(type, keyCode, eventFlags, shortcut);
        // Decisions are compared through describe() so a failure prints readable names.
        QCOMPARE(describe(got), describe(decision));
        QCOMPARE(state.isActive, after.isActive);
        QVERIFY(state.consumedKeyUpCodes == after.consumedKeyUpCodes);
    }

    void sequences_data()
    {
        QTest::addColumn<HotKeyShortcut>("shortcut");
        QTest::addColumn<QList<Step>>("steps");
        const Decision pass = Decision::pass();
        const Decision swallow = Decision::swallow();
        const Decision forward = Decision::cycle(Direction::forward);
        // Option's press passes, Tab begins forward, its key-up is swallowed, Tab again cycles
        // forward, holding Shift turns the next Tab backward, and releasing Option commits;
        // modifier changes themselves pass.
        QTest::newRow("worked Option-Tab sequence")
            << optionTab
            << QList<Step>{{flags, optionKey, option, pass},
                           {down, tab, option, Decision::begin(Direction::forward)},
                           {up, tab, option, swallow},
                           {down, tab, option, forward},
                           {flags, shiftKey, option | shift, pass},
                           {down, tab, option | shift, Decision::cycle(Direction::backward)},
                           {up, tab, option | shift, swallow},
                           {flags, shiftKey, option, pass},
                           {flags, optionKey, 0, Decision::commit()}};
        // Neither a modifier-only shortcut nor one whose only modifier is Shift ever begins, and
        // an extra Command modifier keeps Option-Tab from beginning.
        QTest::newRow("modifier-only shortcut never begins")
            << HotKeyShortcut{HotKeyShortcut::modifierOnlyKeyCode, option, {}}
            << QList<Step>{{down, tab, option, pass}, {up, tab, option, pass}};
        QTest::newRow("Shift-only shortcut never begins")
            << shortcut(tab, shift) << QList<Step>{{down, tab, shift, pass}, {up, tab, shift, pass}};
        QTest::newRow("Command also held does not begin")
            << optionTab << QList<Step>{{down, tab, option | ModifierFlag::command, pass}};
        // Shift held but not part of the shortcut makes the switch begin backward.
        QTest::newRow("Option-Shift-Tab begins backward")
            << optionTab << QList<Step>{{down, tab, option | shift, Decision::begin(Direction::backward)}};
        // Caps Lock neither stops a begin nor holds the switch open: flags of Caps Lock alone
        // still commit.
        QTest::newRow("Caps Lock is ignored")
            << optionTab
            << QList<Step>{{down, tab, option | ModifierFlag::capsLock, Decision::begin(Direction::forward)},
                           {flags, optionKey, ModifierFlag::capsLock, Decision::commit()}};
        // When Shift belongs to the shortcut it never reverses direction, and releasing it counts
        // as releasing a required modifier, so it commits; Tab's later key-up is still swallowed.
        QTest::newRow("shortcut with Shift: always forward, releasing Shift commits")
            << shortcut(tab, option | shift)
            << QList<Step>{{down, tab, option | shift, Decision::begin(Direction::forward)},
                           {down, tab, option | shift, forward},
                           {flags, shiftKey, option, Decision::commit()},
                           {up, tab, option, swallow}};
        QTest::newRow("other keys pass during a switch")
            << optionTab
            << QList<Step>{{down, tab, option, Decision::begin(Direction::forward)},
                           {down, letterA, option, pass},
                           {up, letterA, option, pass},
                           {down, KeyCode::returnKey, option, pass},
                           {down, KeyCode::leftArrow, option, pass}};
        // Each repeated key-down cycles once, and the single key-up that ends the run is
        // swallowed.
        QTest::newRow("auto-repeat: a cycle per repeat, one swallowed key-up")
            << optionTab
            << QList<Step>{{down, tab, option, Decision::begin(Direction::forward)},
                           {down, tab, option, forward},
                           {down, tab, option, forward},
                           {up, tab, option, swallow},
                           {down, letterA, option, pass}};
        // After the commit the recorded Tab key-up is swallowed and removed, so a second key-up
        // passes.
        QTest::newRow("Option released while Tab is down: the later key-up is swallowed")
            << optionTab
            << QList<Step>{{down, tab, option, Decision::begin(Direction::forward)},
                           {flags, optionKey, 0, Decision::commit()},
                           {up, tab, 0, swallow},
                           {up, tab, 0, pass}};
        QTest::newRow("Escape passes when idle, cancels during a switch")
            << optionTab
            << QList<Step>{{down, escape, 0, pass},
                           {up, escape, 0, pass},
                           {down, tab, option, Decision::begin(Direction::forward)},
                           {down, escape, option, Decision::cancel()},
                           {up, escape, option, swallow},
                           {up, tab, option, swallow}};
        // An idle key-up passes; after begin the recorded key-up is swallowed and removed, the
        // next unrecorded one is still swallowed because the switch runs, and after the commit an
        // unrecorded key-up passes.
        QTest::newRow("unrecorded key-up of the key: swallowed in a switch, passed outside")
            << optionTab
            << QList<Step>{{up, tab, option, pass},
                           {down, tab, option, Decision::begin(Direction::forward)},
                           {up, tab, option, swallow},
                           {up, tab, option, swallow},
                           {flags, optionKey, 0, Decision::commit()},
                           {up, tab, 0, pass}};
    }

    void sequences()
    {
        QFETCH(HotKeyShortcut, shortcut);
        QFETCH(QList<Step>, steps);
        // A default-constructed state is the idle start that run() expects.
        State state;
        QCOMPARE(run(state, shortcut, steps), QString());
    }

    void anUnusableShortcutEndsARunningSwitchWithoutACommit()
    {
        State state;
        QCOMPARE(run(state, optionTab, {{down, tab, option, Decision::begin(Direction::forward)}}), QString());
        // Each unusable shortcut gets its own copy of the running state, so the second check does
        // not start from the first one's result.
        for (const HotKeyShortcut& unusable :
             {HotKeyShortcut{HotKeyShortcut::modifierOnlyKeyCode, option, {}}, shortcut(tab, shift)}) {
            State running = state;
            QCOMPARE(describe(running.handle(flags, optionKey, 0, unusable)), QStringLiteral("pass"));
            QVERIFY(!running.isActive);
            QVERIFY(running.consumedKeyUpCodes.isEmpty());
        }
    }
};

// Generates main() for this test class, as in the monitor test.
QTEST_MAIN(TestSwitcherHotKeyState)
#include "tst_switcherhotkeystate.moc"
