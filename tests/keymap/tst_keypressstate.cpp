/*
 * Checks KeyPressStateStore's contract. Each key code from 0 through 255 gets one lasting
 * KeyPressState object, and codes beyond that, or no code at all, share an inactive state.
 * isPressedChanged fires only when a code's pressed flag actually flips. pressedKeyCodes must
 * match exactly the codes whose states are down. reset must release each of them once and leave
 * other states silent, even when an observer presses another key from inside the release.
 */
#include "keymap/KeyPressStateStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;

class TestKeyPressState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statesAreMadeOnceForCodesUpTo255()
    {
        KeyPressStateStore store;
        const KeyPressState* a = store.state(0);
        const KeyPressState* z = store.state(255);
        QVERIFY(a && z && a != z);
        QCOMPARE(store.state(0), a); // the same object every time: key views keep it
        QCOMPARE(&store.stateFor(quint16(255)), z);
        // state() gives null past 255, while stateFor() never does: 300 and an absent code both
        // land on the one inactive state, so callers can always bind a reference.
        QCOMPARE(store.state(256), nullptr);
        QCOMPARE(&store.stateFor(quint16(300)), &store.inactiveState());
        QCOMPARE(&store.stateFor(std::nullopt), &store.inactiveState());

        store.setPressed(true, 0);
        QCOMPARE(store.state(0), a); // pressing never replaces a state
        QVERIFY(a->isPressed());
    }

    void pressAndReleaseNotifyOnlyRealChanges()
    {
        KeyPressStateStore store;
        QSignalSpy spy(store.state(12), &KeyPressState::isPressedChanged);
        QSignalSpy other(store.state(13), &KeyPressState::isPressedChanged);

        store.setPressed(false, 12); // not pressed: nobody hears of it
        QCOMPARE(spy.count(), 0);
        QVERIFY(store.pressedKeyCodes().isEmpty());

        store.setPressed(true, 12);
        // A second press of an already pressed code is no change, so the spy still counts one
        // signal.
        store.setPressed(true, 12);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(store.pressedKeyCodes(), QSet<quint16>{12});

        store.setPressed(false, 12);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!store.state(12)->isPressed());
        QVERIFY(store.pressedKeyCodes().isEmpty());
        QCOMPARE(other.count(), 0); // one key's press touches no other key
    }

    void codeWithoutStateChangesNothing()
    {
        KeyPressStateStore store;
        store.setPressed(true, 5);
        QSignalSpy inactive(&store.inactiveState(), &KeyPressState::isPressedChanged);
        // Codes without a state, such as 300 and 0xFFFF, must neither join pressedKeyCodes nor
        // press the shared inactive state.
        store.setPressed(true, 300);
        store.setPressed(false, 300);
        store.setPressed(true, 0xFFFF);
        QCOMPARE(store.pressedKeyCodes(), QSet<quint16>{5});
        QCOMPARE(inactive.count(), 0);
        QVERIFY(!store.inactiveState().isPressed());
    }

    void resetReleasesOnlyPressedKeys()
    {
        KeyPressStateStore store;
        store.setPressed(true, 0);
        store.setPressed(true, 56); // a modifier from a flag change
        store.setPressed(true, 122);
        // Spies are attached after the presses so they record only what reset sends.
        QSignalSpy released(store.state(56), &KeyPressState::isPressedChanged);
        QSignalSpy untouched(store.state(1), &KeyPressState::isPressedChanged);

        store.reset();
        QVERIFY(store.pressedKeyCodes().isEmpty());
        for (int code = 0; code < KeyPressStateStore::StateCount; ++code)
            QVERIFY(!store.state(quint16(code))->isPressed());
        QCOMPARE(released.count(), 1);
        QCOMPARE(untouched.count(), 0);
        QVERIFY(!store.inactiveState().isPressed());

        store.reset(); // nothing pressed: nothing heard
        QCOMPARE(released.count(), 1);
    }

    void observerPressingDuringResetKeepsItsKey()
    {
        // A key view's observer may react to a release by pressing another key (a modifier seen
        // in the same flag change); the store stays consistent.
        KeyPressStateStore store;
        store.setPressed(true, 1);
        connect(store.state(1), &KeyPressState::isPressedChanged, this, [&](bool pressed) {
            if (!pressed)
                store.setPressed(true, 2);
        });
        store.reset();
        // Key 2 was pressed while reset was releasing key 1, and it must survive, so reset cannot
        // just empty the whole set after sending its releases.
        QCOMPARE(store.pressedKeyCodes(), QSet<quint16>{2});
        QVERIFY(store.state(2)->isPressed());
        QVERIFY(!store.state(1)->isPressed());
    }
};

QTEST_GUILESS_MAIN(TestKeyPressState)
#include "tst_keypressstate.moc"
