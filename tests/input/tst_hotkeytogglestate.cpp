/*
 * Drives HotKeyToggleState, which turns event-tap events and hot-key press phases into decisions
 * that swallow, pass, prepare, show, hide or report a held key. Script rows fix the shortcut and
 * whether it acts on key up, then replay their steps in order against one state object. Event
 * steps go to handle() with a locally tracked overlay visibility, and act steps call
 * recordHeldAction(), which answers the heldKey decision before it. The carbon tests set the
 * public press fields directly, call handleCarbonPhase, and then check the decision and the fields
 * left behind. The last tests cover how setShortcut and resetPress forget a press and which
 * decision kinds swallow the event.
 */
#include "input/HotKeyToggleState.h"
#include "input/KeyEventCodes.h"
#include "support/InputTestSupport.h"

#include <QTest>

using namespace quillora;
using namespace quillora::test;

namespace {

// Key codes named for their keys. K and J are pressed during a chord; L and Space serve as
// shortcut keys.
constexpr quint16 K = 40;
constexpr quint16 L = 37;
constexpr quint16 J = 38;
constexpr quint16 Space = 49;

/// One step of a press sequence: an event-tap event with the decision it must get, a change of
/// the overlay's visibility, or the owner acting on a held key.
struct Step {
    // event feeds handle(), setVisible only changes the visibility passed to later events, and act
    // calls recordHeldAction. Only event steps produce a decision that gets compared.
    enum class Op { event, setVisible, act };
    Op op = Op::event;
    quint32 type = 0;
    quint16 keyCode = 0;
    // For event steps this is the held modifier mask; setVisible reuses it as 1 or 0 for the
    // visibility.
    quint64 flags = 0;
    // The Decision::toString() text the event must produce, such as pass or heldKey(40). It is
    // empty for the other ops.
    QString expected;
};
using Script = QList<Step>;

Step flags(quint64 held, const QString& expected)
{
    return {Step::Op::event, KeyEventType::flagsChanged, 0, held, expected};
}
Step down(quint16 key, quint64 held, const QString& expected)
{
    return {Step::Op::event, KeyEventType::keyDown, key, held, expected};
}
Step up(quint16 key, quint64 held, const QString& expected)
{
    return {Step::Op::event, KeyEventType::keyUp, key, held, expected};
}
// An event of any raw type with no key and no modifiers, used to show that event types outside the
// press logic pass through.
Step other(quint32 type, const QString& expected)
{
    return {Step::Op::event, type, 0, 0, expected};
}
Step visible(bool isVisible)
{
    return {Step::Op::setVisible, 0, 0, isVisible ? 1u : 0u, {}};
}
/// The owner acts on a held key (its duty after a heldKey decision).
Step act(quint16 key)
{
    return {Step::Op::act, 0, key, 0, {}};
}

HotKeyShortcut modifierOnlyShortcut(quint64 mods)
{
    return {HotKeyShortcut::modifierOnlyKeyCode, mods, {}};
}

} // namespace

// Registers Script with Qt's metatype system, which QTest::addColumn needs in order to hold it in
// a data row.
Q_DECLARE_METATYPE(Script)

class TestHotKeyToggleState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With invokesOnKeyUp false, a key shortcut toggles on its first key down and a modifier-only
    // chord toggles when it is released. With it true, the start of the press only prepares and
    // the end toggles, which lets keys pressed during the chord be reported as heldKey.
    void pressSequences_data()
    {
        QTest::addColumn<std::optional<HotKeyShortcut>>("shortcut");
        QTest::addColumn<bool>("invokesOnKeyUp");
        QTest::addColumn<Script>("script");

        const auto controlCommand = modifierOnlyShortcut(Control | Command);
        const auto optionCommandL = HotKeyShortcut{L, Option | Command, QStringLiteral("L")};
        const auto controlSpace = HotKeyShortcut{Space, Control, QStringLiteral("Space")};

        QTest::newRow("no shortcut: everything passes")
            << std::optional<HotKeyShortcut>() << true
            << Script{flags(Control | Command, "pass"), down(K, Control | Command, "pass"),
                      up(K, Control | Command, "pass"), flags(0, "pass"), other(1, "pass")};

        // A modifier-only press starts once every chord modifier is held and ends when one of them
        // is let go. Whether the end shows or hides depends on the visibility at that moment, and
        // flag events themselves are never swallowed.
        QTest::newRow("toggle on key down: modifier-only toggles when the chord is released")
            << std::optional(controlCommand) << false
            << Script{flags(Control, "pass"),
                      flags(Control | Command, "pass"), // the press starts
                      flags(Control | Option | Command, "pass"), // adding Option changes nothing
                      flags(Control | Command, "pass"), // still all held
                      flags(Control, "showAndPass"), // the chord ends
                      flags(0, "pass"),
                      visible(true),
                      flags(Command, "pass"),
                      flags(Control | Command, "pass"),
                      flags(Command, "hideAndPass")};

        QTest::newRow("toggle on key down: other keys during a modifier-only press pass")
            << std::optional(controlCommand) << false
            << Script{flags(Control | Command, "pass"), down(K, Control | Command, "pass"),
                      up(K, Control | Command, "pass"), flags(0, "showAndPass")};

        // A key shortcut press runs from its first key down to that key's up. Only the first down
        // toggles, and every event of the key inside the press, repeats and the up included, is
        // consumed.
        QTest::newRow("toggle on key down: key shortcut toggles once per press")
            << std::optional(optionCommandL) << false
            << Script{down(L, Option | Command, "showAndConsume"),
                      down(L, Option | Command, "consume"), // auto-repeat
                      down(L, Option | Command, "consume"),
                      up(L, Option | Command, "consume"),
                      visible(true),
                      down(L, Option | Command, "hideAndConsume"),
                      flags(Option, "pass"), // releasing modifiers first never ends the press
                      down(L, Option | Command, "consume"),
                      up(L, 0, "consume")};

        // Shift added to Control Space means no match, so both events pass. Caps Lock is set aside
        // when matching, and the key up then belongs to the press even though its modifiers
        // differ.
        QTest::newRow("toggle on key down: an extra modifier is no match")
            << std::optional(controlSpace) << false
            << Script{down(Space, Control | Shift, "pass"), up(Space, Control | Shift, "pass"),
                      down(Space, Control | CapsLock, "showAndConsume"), up(Space, Control, "consume")};

        QTest::newRow("on key up: key shortcut prepares on down and toggles on up")
            << std::optional(optionCommandL) << true
            << Script{
                   down(L, Option | Command, "prepareAndConsume"), down(L, Option | Command, "consume"), // auto-repeat
                   up(L, Option | Command, "showAndConsume"),      visible(true),
                   down(L, Option | Command, "consume"),           up(L, Option | Command, "hideAndConsume")};

        QTest::newRow("on key up: modifiers released before the key do not end the press")
            << std::optional(optionCommandL) << true
            << Script{down(L, Option | Command, "prepareAndConsume"), flags(Option, "pass"), flags(0, "pass"),
                      up(L, 0, "showAndConsume")};

        // Once the owner acts on a held key the press is spent: that key's repeats and up are
        // swallowed, and letting go of the chord ends the press without toggling. A new chord
        // press then starts afresh.
        QTest::newRow("on key up: modifier-only chord prepares and a held key acted on ends the press quietly")
            << std::optional(controlCommand) << true
            << Script{flags(Control, "pass"),
                      flags(Control | Command, "prepareAndPass"),
                      down(K, Control | Command, "heldKey(40)"),
                      act(K),
                      down(K, Control | Command, "consume"), // its repeats
                      up(K, Control | Command, "consume"),
                      flags(Control, "pass"), // the press ends without showing
                      flags(0, "pass"),
                      flags(Control | Command, "prepareAndPass"), // a fresh press toggles again
                      flags(Command, "showAndPass")};

        // Without recordHeldAction every down of the key is reported again, its up passes, and
        // letting go of the chord still shows the overlay.
        QTest::newRow("on key up: a held key the owner does not act on keeps being reported")
            << std::optional(controlCommand) << true
            << Script{flags(Control | Command, "prepareAndPass"), down(K, Control | Command, "heldKey(40)"),
                      down(K, Control | Command, "heldKey(40)"), up(K, Control | Command, "pass"),
                      flags(Control, "showAndPass")};

        // Each key acted on is remembered until its own key up, even after the chord ends, and
        // that up is swallowed exactly once. K's down after the press passes, yet K's pending up
        // is still consumed.
        QTest::newRow("on key up: key up of an acted-on key is swallowed after the press ended")
            << std::optional(controlCommand) << true
            << Script{flags(Control | Command, "prepareAndPass"),
                      down(K, Control | Command, "heldKey(40)"),
                      act(K),
                      down(J, Control | Command, "heldKey(38)"),
                      act(J),
                      flags(0, "pass"), // the press ends first
                      up(J, 0, "consume"), // J's key up still swallowed
                      up(J, 0, "pass"), // only once
                      down(K, 0, "pass"), // no press: other keys pass
                      up(K, 0, "consume")}; // K's pending key up

        // A key shortcut also reports other keys while its own key is held. After a held action,
        // its own release is consumed without showing, and the next press prepares again.
        QTest::newRow("on key up: key shortcut with a held action consumes its release")
            << std::optional(controlSpace) << true
            << Script{down(Space, Control, "prepareAndConsume"),
                      down(K, Control, "heldKey(40)"),
                      act(K),
                      up(K, Control, "consume"),
                      up(Space, Control, "consume"),
                      down(Space, Control, "prepareAndConsume"),
                      up(Space, Control, "showAndConsume")};

        // With the overlay already visible the chord does not prepare, yet its release still
        // counts as the end of a press and hides the overlay.
        QTest::newRow("on key up: overlay visible at press, modifier-only does not prepare")
            << std::optional(controlCommand) << true
            << Script{visible(true), flags(Control | Command, "pass"), flags(0, "hideAndPass")};

        // Stored values may carry stray flag bits; what is left of such a chord after Caps Lock and
        // Function are set aside must still be a chord, or ordinary typing would toggle or be
        // taken for held keys.
        QTest::newRow("on key up: stray bits beside one modifier never press")
            << std::optional(modifierOnlyShortcut(Shift | CapsLock)) << true
            << Script{flags(Shift, "pass"), down(K, Shift, "pass"),          up(K, Shift, "pass"),
                      flags(0, "pass"),     flags(Shift | CapsLock, "pass"), flags(0, "pass")};
        QTest::newRow("on key up: stray bits alone never press")
            << std::optional(modifierOnlyShortcut(CapsLock | ModifierFlag::function)) << true
            << Script{flags(0, "pass"), down(K, 0, "pass"), up(K, 0, "pass"), flags(Control, "pass"), flags(0, "pass")};
        QTest::newRow("toggle on key down: stray bits beside one modifier never toggle")
            << std::optional(modifierOnlyShortcut(Option | CapsLock)) << false
            << Script{flags(Option, "pass"), flags(0, "pass"), flags(Option | CapsLock, "pass"), flags(0, "pass")};

        // During a key shortcut press, other keys and unrelated event types pass untouched.
        QTest::newRow("toggle on key down: keys of other events pass")
            << std::optional(optionCommandL) << false
            << Script{down(L, Option | Command, "showAndConsume"), down(K, Option | Command, "pass"), other(22, "pass"),
                      up(K, Option | Command, "pass")};
    }

    // One state object replays the whole script. Each result is tagged with its step index and the
    // lists are compared once, so a failure shows the whole sequence and where it first diverged.
    void pressSequences()
    {
        QFETCH(std::optional<HotKeyShortcut>, shortcut);
        QFETCH(bool, invokesOnKeyUp);
        QFETCH(Script, script);

        HotKeyToggleState state;
        state.setShortcut(shortcut);
        state.invokesOnKeyUp = invokesOnKeyUp;
        bool overlayVisible = false;
        QStringList actual, expected;
        for (qsizetype i = 0; i < script.size(); ++i) {
            const Step& step = script[i];
            switch (step.op) {
            case Step::Op::setVisible:
                // Any nonzero flags value in a setVisible step means visible.
                overlayVisible = step.flags != 0;
                break;
            case Step::Op::act:
                state.recordHeldAction(step.keyCode);
                break;
            case Step::Op::event: {
                const auto decision = state.handle(step.type, step.keyCode, step.flags, overlayVisible);
                actual << QStringLiteral("%1: %2").arg(i).arg(decision.toString());
                expected << QStringLiteral("%1: %2").arg(i).arg(step.expected);
                break;
            }
            }
        }
        QCOMPARE(actual, expected);
    }

    // Each row sets the mode, whether a press is already under way (consumingPrimary), whether a
    // held action happened, the phase, whether the tap still sees the primary key down, and the
    // visibility. It then lists the expected decision and the two press fields afterwards.
    void carbonPhases_data()
    {
        QTest::addColumn<bool>("invokesOnKeyUp");
        QTest::addColumn<bool>("pressInProgress");
        QTest::addColumn<bool>("heldAction");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("primaryKeyIsDown");
        QTest::addColumn<bool>("overlayVisible");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<bool>("pressAfter");
        QTest::addColumn<bool>("heldActionAfter");

        // A pressed phase inside a press changes nothing, as with auto-repeat. Outside a press it
        // starts one and clears any stale held action, but it prepares only in key-up mode with
        // the overlay hidden.
        QTest::newRow("pressed during a press")
            << true << true << true << true << true << false << "consume" << true << true;
        QTest::newRow("pressed, on key up, hidden: prepares")
            << true << false << false << true << true << false << "prepareAndConsume" << true << false;
        QTest::newRow("pressed, on key up, visible")
            << true << false << false << true << true << true << "consume" << true << false;
        QTest::newRow("pressed, toggle on key down")
            << false << false << false << true << true << false << "consume" << true << false;
        QTest::newRow("pressed clears a stale held action")
            << true << false << true << true << true << false << "prepareAndConsume" << true << false;
        // A released phase while the tap still sees the primary key is consumed, and it keeps any
        // press open so the final decision waits for the key's up. Without a press it still
        // consumes but starts nothing.
        QTest::newRow("released while the tap still sees the key")
            << true << true << false << false << true << false << "consume" << true << false;
        QTest::newRow("released while the tap sees the key, no press")
            << true << false << false << false << true << false << "consume" << false << false;
        QTest::newRow("released, no press")
            << true << false << false << false << false << false << "pass" << false << false;
        // With a held action recorded, the final release consumes without toggling and clears both
        // fields.
        QTest::newRow("released after a held action")
            << true << true << true << false << false << false << "consume" << false << false;
        QTest::newRow("released, hidden: shows")
            << true << true << false << false << false << false << "showAndConsume" << false << false;
        QTest::newRow("released, visible: hides")
            << true << true << false << false << false << true << "hideAndConsume" << false << false;
        QTest::newRow("released, toggle on key down too")
            << false << true << false << false << false << false << "showAndConsume" << false << false;
    }

    void carbonPhases()
    {
        QFETCH(bool, invokesOnKeyUp);
        QFETCH(bool, pressInProgress);
        QFETCH(bool, heldAction);
        QFETCH(bool, pressed);
        QFETCH(bool, primaryKeyIsDown);
        QFETCH(bool, overlayVisible);
        QFETCH(QString, decision);
        QFETCH(bool, pressAfter);
        QFETCH(bool, heldActionAfter);

        HotKeyToggleState state;
        state.setShortcut(HotKeyShortcut{K, Control | Option, QStringLiteral("K")});
        state.invokesOnKeyUp = invokesOnKeyUp;
        state.consumingPrimary = pressInProgress;
        state.didPerformHeldAction = heldAction;
        // Also records J as a consumed key, as recordHeldAction would during a real press.
        if (heldAction)
            state.consumedHeldKeyCodes.insert(J);
        const auto phase = pressed ? HotKeyController::Phase::pressed : HotKeyController::Phase::released;
        QCOMPARE(state.handleCarbonPhase(phase, primaryKeyIsDown, overlayVisible).toString(), decision);
        QCOMPARE(state.consumingPrimary, pressAfter);
        QCOMPARE(state.didPerformHeldAction, heldActionAfter);
    }

    void carbonPressSequenceWithHeldKey()
    {
        // The Keymap's road: the hot key prepares, a tapped key is acted on, the release after
        // the key went up ends the press without showing, and the tapped key's up is swallowed.
        HotKeyToggleState state;
        state.invokesOnKeyUp = true;
        state.setShortcut(HotKeyShortcut{Space, Control | Option, QStringLiteral("Space")});
        using Phase = HotKeyController::Phase;
        QCOMPARE(state.handleCarbonPhase(Phase::pressed, true, false).toString(), QStringLiteral("prepareAndConsume"));
        QCOMPARE(state.handleCarbonPhase(Phase::pressed, true, false).toString(), QStringLiteral("consume"));
        // Key events still go to handle() between phases, and a down under the shortcut's
        // modifiers during a carbon-prepared press is reported as held.
        const auto held = state.handle(KeyEventType::keyDown, K, Control | Option, false);
        QCOMPARE(held, HotKeyToggleState::Decision::heldKey(K));
        state.recordHeldAction(K);
        // The first release comes while the tap still sees Space down, so the press stays open.
        // The second comes after Space is up and ends the press without showing, because an action
        // was recorded.
        QCOMPARE(state.handleCarbonPhase(Phase::released, true, false).toString(), QStringLiteral("consume"));
        QVERIFY(state.consumingPrimary);
        QCOMPARE(state.handleCarbonPhase(Phase::released, false, false).toString(), QStringLiteral("consume"));
        QVERIFY(!state.consumingPrimary);
        // K was acted on, so its key up is swallowed even though the press has ended and no
        // modifiers are held.
        QCOMPARE(state.handle(KeyEventType::keyUp, K, 0, false).toString(), QStringLiteral("consume"));
    }

    void ownerDutiesForgetThePress_data()
    {
        QTest::addColumn<bool>("changeShortcut");
        QTest::newRow("shortcut changed") << true;
        QTest::newRow("tap removed") << false;
    }

    // Changing the shortcut and calling resetPress must both clear the press, the held-action flag
    // and every remembered key code, so a stale key up passes afterwards. invokesOnKeyUp keeps its
    // value.
    void ownerDutiesForgetThePress()
    {
        QFETCH(bool, changeShortcut);
        HotKeyToggleState state;
        state.invokesOnKeyUp = true;
        state.setShortcut(modifierOnlyShortcut(Control | Command));
        // The chord starts a press and K gets heldKey, so recordHeldAction has a press to attach
        // to and the check below holds.
        state.handle(KeyEventType::flagsChanged, 0, Control | Command, false);
        state.handle(KeyEventType::keyDown, K, Control | Command, false);
        state.recordHeldAction(K);
        QVERIFY(state.consumingPrimary && state.didPerformHeldAction);

        if (changeShortcut)
            state.setShortcut(modifierOnlyShortcut(Control | Option));
        else
            state.resetPress();
        QVERIFY(!state.consumingPrimary);
        QVERIFY(!state.didPerformHeldAction);
        QVERIFY(state.consumedHeldKeyCodes.isEmpty());
        QCOMPARE(state.handle(KeyEventType::keyUp, K, 0, false).toString(), QStringLiteral("pass"));
        QCOMPARE(state.invokesOnKeyUp, true);
    }

    // recordHeldAction does nothing while no press is under way, so no key code is remembered and
    // no later key up gets swallowed.
    void heldActionOutsideAPressIsNotRecorded()
    {
        HotKeyToggleState state;
        state.invokesOnKeyUp = true;
        state.setShortcut(modifierOnlyShortcut(Control | Command));
        state.recordHeldAction(K);
        QVERIFY(!state.didPerformHeldAction);
        QVERIFY(state.consumedHeldKeyCodes.isEmpty());
    }

    // consumes() is true exactly for the four kinds ending in Consume. It is false for the pass
    // kinds and for heldKey, so a heldKey decision never swallows the event it was given.
    void decisionsSayWhetherTheEventIsSwallowed()
    {
        using Kind = HotKeyToggleState::Decision::Kind;
        for (Kind k : {Kind::consume, Kind::prepareAndConsume, Kind::showAndConsume, Kind::hideAndConsume})
            QVERIFY(HotKeyToggleState::Decision{k}.consumes());
        for (Kind k : {Kind::pass, Kind::prepareAndPass, Kind::showAndPass, Kind::hideAndPass, Kind::heldKey})
            QVERIFY(!HotKeyToggleState::Decision{k}.consumes());
    }
};

QTEST_MAIN(TestHotKeyToggleState)
#include "tst_hotkeytogglestate.moc"
