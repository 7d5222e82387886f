/*
 * Exercises HotKeyController against the simulated desktop of SimFixture. Each test builds a
 * controller from a hot-key service, a scheduler, an ID, a signature and an action, then registers
 * a shortcut. It drives presses, releases or raw events through the simulated service and checks
 * the recorded platform calls, the registrations and handlers left behind, and how often the
 * action ran. Failures are injected into the simulation before registration. Cross-thread delivery
 * is tested by pressing on a worker thread and then running the scheduler's queued work on the
 * test thread.
 */
#include "input/HotKeyController.h"
#include "input/KeyEventCodes.h"
#include "support/InputTestSupport.h"
#include "support/SimFixture.h"

#include <QTest>
#include <QThread>

#include <memory>

using namespace quillora;
using namespace quillora::test;
using platform::HotKeys;
using Phase = HotKeyController::Phase;

namespace {

// Two signatures let two controllers share one hot-key service with the same ID 1. Events are told
// apart by signature, which otherOwnersHotKeysAreLeftAlone relies on.
constexpr quint32 launcherSignature = platform::fourCharCode("QLch");
constexpr quint32 tabsSignature = platform::fourCharCode("QTab");

// Key code 37 with Option and Command. Registration turns these modifiers into 0x900, the value
// seen in register-hotkey lines and the one press() must pass to hit this shortcut.
const HotKeyShortcut optionCommandL{37, Option | Command, QStringLiteral("L")};
// Key code 49 with Control and Option, registered as 0x1800. It is used as the second, replacing
// shortcut and as the shortcut of a second owner.
const HotKeyShortcut controlOptionSpace{49, Control | Option, QStringLiteral("Space")};

/// A controller with a phase action that writes down what it saw and on which thread.
struct Recording {
    // Phases in arrival order, kept as text so tests can compare them against a QStringList
    // literal.
    QStringList phases;
    // Runs parallel to phases and holds the thread each call ran on, so a test can check where a
    // queued action ended up running.
    QList<QThread*> threads;
    // The returned lambda captures this, so the Recording must outlive every controller holding
    // the action; every test declares it before its controller.
    std::function<void(Phase)> action()
    {
        return [this](Phase phase) {
            // Any phase other than pressed is logged as released.
            phases << (phase == Phase::pressed ? QStringLiteral("pressed") : QStringLiteral("released"));
            threads << QThread::currentThread();
        };
    }
};

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestHotKeyController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pairs a ModifierFlag mask with the Carbon mask that carbonModifiers must return. The last
    // two rows cover flags without a Carbon counterpart and an empty mask.
    void carbonModifiers_data()
    {
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<quint32>("carbon");
        QTest::newRow("Shift") << Shift << quint32(0x200);
        QTest::newRow("Option-Command") << (Option | Command) << quint32(0x900);
        QTest::newRow("Control-Option") << (Control | Option) << quint32(0x1800);
        QTest::newRow("Hyper") << ModifierFlag::hyper << quint32(0x1B00);
        // Caps Lock, Function and the raw 0x100 bit all vanish, leaving only Control's 0x1000 as
        // in the Control-Option row minus Option's 0x800.
        QTest::newRow("Caps Lock and Function dropped")
            << (Control | ModifierFlag::capsLock | ModifierFlag::function | 0x100) << quint32(0x1000);
        QTest::newRow("none") << quint64(0) << quint32(0);
    }

    void carbonModifiers()
    {
        QFETCH(quint64, modifiers);
        QFETCH(quint32, carbon);
        // carbonModifiers is static, so this test needs no fixture or controller.
        QCOMPARE(HotKeyController::carbonModifiers(modifiers), carbon);
    }

    // Registering twice on one controller tears down the first hot key and its handler before
    // installing a fresh handler and hot key; only the second shortcut then fires.
    void reRegisteringReplacesTheRegistration()
    {
        test::SimFixture f;
        int calls = 0;
        // The 1 passed here is the hot-key ID that appears after the signature, as in QLch/1.
        HotKeyController controller(*f.platform().hotKeys, f.scheduler, 1, launcherSignature, [&] { ++calls; });
        controller.registerShortcut(optionCommandL);
        controller.registerShortcut(controlOptionSpace);

        // References count up across the fixture (h1 then h2, k1 then k2), so the replacement gets
        // new references. The old hot key is unregistered before its handler is removed.
        QCOMPARE(f.desktop.recorder().actions(),
                 (QStringList{"install-hotkey-handler h1 keyb/5 keyb/6", "register-hotkey k1 37 0x900 QLch/1",
                              "unregister-hotkey k1", "remove-hotkey-handler h1",
                              "install-hotkey-handler h2 keyb/5 keyb/6", "register-hotkey k2 49 0x1800 QLch/1"}));
        QCOMPARE(f.desktop.hotKeys().ownRegistrations().size(), 1);
        QCOMPARE(f.desktop.hotKeys().handlerCount(), 1);
        QVERIFY(controller.isRegistered());

        // The old combination now reaches no handler and reports eventNotHandledErr. The new one
        // is handled and runs the action exactly once.
        QCOMPARE(f.desktop.hotKeys().press(37, 0x900), HotKeys::eventNotHandledErr);
        QCOMPARE(f.desktop.hotKeys().press(49, 0x1800), HotKeys::noErr);
        QCOMPARE(calls, 1);
    }

    // Three ways registration can fail, each with the exact platform calls expected and the
    // error's description including the OSStatus.
    void registrationFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<HotKeyError>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("combination held by another application")
            << "occupied" << HotKeyError::registration(-9878)
            << "The shortcut could not be registered. It may already be used by another app (OSStatus -9878)."
            << QStringList{"install-hotkey-handler h1 keyb/5 keyb/6", "register-hotkey 37 0x900 QLch/1 failed -9878",
                           "remove-hotkey-handler h1"};
        // Even when a failed register call still hands out a reference, that reference (k1) is
        // unregistered before the handler is removed.
        QTest::newRow("failed registration that still handed out a reference")
            << "reference" << HotKeyError::registration(-9879)
            << "The shortcut could not be registered. It may already be used by another app (OSStatus -9879)."
            << QStringList{"install-hotkey-handler h1 keyb/5 keyb/6", "register-hotkey 37 0x900 QLch/1 failed -9879",
                           "unregister-hotkey k1", "remove-hotkey-handler h1"};
        QTest::newRow("handler installation") << "handler" << HotKeyError::eventHandler(-108)
                                              << "The global shortcut event handler could not be installed (OSStatus "
                                                 "-108)."
                                              << QStringList{"install-hotkey-handler failed -108"};
    }

    // Whatever fails, registerShortcut throws a HotKeyError and rolls back completely: no
    // registration, no handler, and isRegistered is false.
    void registrationFailures()
    {
        QFETCH(QString, failure);
        QFETCH(HotKeyError, error);
        QFETCH(QString, description);
        QFETCH(QStringList, calls);

        test::SimFixture f;
        auto& hotKeys = f.desktop.hotKeys();
        // The failure column picks which fault the simulation injects before the controller is
        // built.
        if (failure == QLatin1String("occupied"))
            hotKeys.occupy(37, 0x900, QStringLiteral("Other"));
        else if (failure == QLatin1String("reference"))
            hotKeys.failNextRegistration(-9879, true);
        else
            hotKeys.failNextHandlerInstallation(-108);

        // The action is empty because no event is ever sent.
        HotKeyController controller(hotKeys, f.scheduler, 1, launcherSignature, [] {});
        std::optional<HotKeyError> thrown;
        // The exception is caught instead of asserted so its equality and description can be
        // checked afterwards.
        try {
            controller.registerShortcut(optionCommandL);
        } catch (const HotKeyError& e) {
            thrown = e;
        }
        QVERIFY(thrown.has_value());
        QVERIFY(*thrown == error);
        QCOMPARE(thrown->localizedDescription(), description);
        // For a handler failure the recorder holds only the failed install; no register call is
        // attempted after it.
        QCOMPARE(f.desktop.recorder().actions(), calls);
        QVERIFY(!controller.isRegistered());
        QCOMPARE(hotKeys.ownRegistrations().size(), 0);
        QCOMPARE(hotKeys.handlerCount(), 0);
    }

    // A failed second registration also drops the first. After the throw nothing stays registered,
    // so the old shortcut no longer fires either.
    void failedReRegistrationLeavesNothing()
    {
        test::SimFixture f;
        auto& hotKeys = f.desktop.hotKeys();
        hotKeys.occupy(49, 0x1800, QStringLiteral("Other"));
        int calls = 0;
        HotKeyController controller(hotKeys, f.scheduler, 1, launcherSignature, [&] { ++calls; });
        controller.registerShortcut(optionCommandL);
        QVERIFY_THROWS_EXCEPTION(HotKeyError, controller.registerShortcut(controlOptionSpace));
        QCOMPARE(hotKeys.ownRegistrations().size(), 0);
        QCOMPARE(hotKeys.handlerCount(), 0);
        QCOMPARE(hotKeys.press(37, 0x900), HotKeys::eventNotHandledErr);
        QCOMPARE(calls, 0);
    }

    // Two controllers on one service, each with its own signature, handle only their own hot key.
    // Events whose ID matches neither controller go unhandled.
    void otherOwnersHotKeysAreLeftAlone()
    {
        test::SimFixture f;
        auto& hotKeys = f.desktop.hotKeys();
        int launcher = 0, tabs = 0;
        HotKeyController a(hotKeys, f.scheduler, 1, launcherSignature, [&] { ++launcher; });
        HotKeyController b(hotKeys, f.scheduler, 1, tabsSignature, [&] { ++tabs; });
        a.registerShortcut(optionCommandL);
        b.registerShortcut(controlOptionSpace);

        // b's handler sees a's hot key first and passes it on.
        QCOMPARE(hotKeys.press(37, 0x900), HotKeys::noErr);
        QCOMPARE(launcher, 1);
        QCOMPARE(tabs, 0);
        QCOMPARE(hotKeys.press(49, 0x1800), HotKeys::noErr);
        QCOMPARE(launcher, 1);
        QCOMPARE(tabs, 1);

        // Builds a keyboard-class event with a chosen ID and kind and hands it straight to the
        // service's dispatch, bypassing press().
        const auto send = [&](std::optional<HotKeys::HotKeyID> id, quint32 kind = HotKeys::hotKeyPressedKind) {
            return hotKeys.dispatch(HotKeys::Event{HotKeys::keyboardEventClass, kind, id});
        };
        // An unknown signature, the right signature with the unregistered ID 2, and an event
        // without any ID are all passed on by both handlers.
        QCOMPARE(send(HotKeys::HotKeyID{platform::fourCharCode("Xyzw"), 1}), HotKeys::eventNotHandledErr);
        QCOMPARE(send(HotKeys::HotKeyID{launcherSignature, 2}), HotKeys::eventNotHandledErr);
        QCOMPARE(send(std::nullopt), HotKeys::eventNotHandledErr);
        QCOMPARE(launcher, 1);
        QCOMPARE(tabs, 1);
    }

    // Calls handleHotKeyEvent directly. A null event, a null controller and a kind other than
    // pressed are each refused before the action runs; only a well-formed press runs it.
    void malformedEventsAreNotHandled()
    {
        test::SimFixture f;
        int calls = 0;
        HotKeyController controller(f.desktop.hotKeys(), f.scheduler, 1, launcherSignature, [&] { ++calls; });
        const HotKeys::Event pressed{HotKeys::keyboardEventClass, HotKeys::hotKeyPressedKind,
                                     HotKeys::HotKeyID{launcherSignature, 1}};
        HotKeys::Event otherKind = pressed;
        // Only the kind changes, so a rejection here can only come from the kind check.
        otherKind.eventKind = 7;
        QCOMPARE(HotKeyController::handleHotKeyEvent(nullptr, &controller), HotKeys::eventNotHandledErr);
        QCOMPARE(HotKeyController::handleHotKeyEvent(&pressed, nullptr), HotKeys::eventNotHandledErr);
        QCOMPARE(HotKeyController::handleHotKeyEvent(&otherKind, &controller), HotKeys::eventNotHandledErr);
        QCOMPARE(calls, 0);
        QCOMPARE(HotKeyController::handleHotKeyEvent(&pressed, &controller), HotKeys::noErr);
        QCOMPARE(calls, 1);
    }

    // A press-only action runs on press alone, although the release is still reported as handled.
    // A phase action receives both phases.
    void pressOnlyAndPhaseActions()
    {
        test::SimFixture f;
        auto& hotKeys = f.desktop.hotKeys();
        int presses = 0;
        Recording keymap;
        HotKeyController launcher(hotKeys, f.scheduler, 1, launcherSignature, [&] { ++presses; });
        HotKeyController phases(hotKeys, f.scheduler, 1, tabsSignature, keymap.action());
        launcher.registerShortcut(optionCommandL);
        phases.registerShortcut(controlOptionSpace);

        QCOMPARE(hotKeys.press(37, 0x900), HotKeys::noErr);
        QCOMPARE(hotKeys.release(37, 0x900), HotKeys::noErr); // handled, but the press-only action ignores it
        QCOMPARE(presses, 1);

        QCOMPARE(hotKeys.press(49, 0x1800), HotKeys::noErr);
        QCOMPARE(hotKeys.release(49, 0x1800), HotKeys::noErr);
        QCOMPARE(keymap.phases, (QStringList{"pressed", "released"}));
        // Events raised on the test thread run the action directly, so nothing is left queued on
        // the scheduler.
        QCOMPARE(f.scheduler.pendingCount(), 0); // on the main thread: at once
    }

    // A press from a worker thread is handled at once, but its action is queued on the scheduler.
    // It runs on the test thread only when runPending is called.
    void eventsFromAnotherThreadRunOnTheMainThread()
    {
        test::SimFixture f;
        auto& hotKeys = f.desktop.hotKeys();
        Recording keymap;
        HotKeyController controller(hotKeys, f.scheduler, 1, launcherSignature, keymap.action());
        controller.registerShortcut(optionCommandL);

        // Starts at a value other than noErr so the check proves the press really returned noErr.
        platform::OSStatus status = 1;
        std::unique_ptr<QThread> thread(QThread::create([&] { status = hotKeys.press(37, 0x900); }));
        thread->start();
        // Waits at most ten seconds, so a hang fails the test instead of blocking it.
        QVERIFY(thread->wait(10000));
        QCOMPARE(status, HotKeys::noErr);
        QVERIFY(keymap.phases.isEmpty());
        QCOMPARE(f.scheduler.pendingCount(), 1);

        f.scheduler.runPending();
        QCOMPARE(keymap.phases, QStringList{"pressed"});
        QCOMPARE(keymap.threads, QList<QThread*>{QThread::currentThread()});
    }

    // Work queued from another thread must not reach a controller that was destroyed before the
    // scheduler ran it.
    void aLateCallAfterTheControllerIsGoneDoesNothing()
    {
        test::SimFixture f;
        auto& hotKeys = f.desktop.hotKeys();
        Recording keymap;
        auto controller =
            std::make_unique<HotKeyController>(hotKeys, f.scheduler, 1, launcherSignature, keymap.action());
        controller->registerShortcut(optionCommandL);
        std::unique_ptr<QThread> thread(QThread::create([&] { hotKeys.release(37, 0x900); }));
        thread->start();
        QVERIFY(thread->wait(10000));
        QCOMPARE(f.scheduler.pendingCount(), 1);

        // The controller is destroyed before the queued call runs; keymap outlives both, so a
        // wrongly run action would show up in phases.
        controller.reset();
        f.scheduler.runPending();
        QVERIFY(keymap.phases.isEmpty());
    }

    // Destroying the controller and calling unregister must give the same teardown calls and leave
    // the same state.
    void releasingTheControllerUnregisters_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("destroyed") << true;
        QTest::newRow("unregistered by its owner") << false;
    }

    void releasingTheControllerUnregisters()
    {
        QFETCH(bool, destroy);
        test::SimFixture f;
        auto& hotKeys = f.desktop.hotKeys();
        int calls = 0;
        auto controller =
            std::make_unique<HotKeyController>(hotKeys, f.scheduler, 1, launcherSignature, [&] { ++calls; });
        controller->registerShortcut(optionCommandL);
        // Clears the registration calls so only the teardown calls are compared.
        f.desktop.recorder().clear();
        if (destroy)
            controller.reset();
        else
            controller->unregister();
        QCOMPARE(f.desktop.recorder().actions(), (QStringList{"unregister-hotkey k1", "remove-hotkey-handler h1"}));
        QCOMPARE(hotKeys.ownRegistrations().size(), 0);
        QCOMPARE(hotKeys.handlerCount(), 0);
        QCOMPARE(hotKeys.press(37, 0x900), HotKeys::eventNotHandledErr);
        QCOMPARE(calls, 0);
        // Only the unregister row still has a controller; a second unregister adds no recorder
        // entry, so the size stays at 2.
        if (controller) {
            controller->unregister(); // a second time changes nothing
            QCOMPARE(f.desktop.recorder().actions().size(), 2);
        }
    }

    // The action resets the unique_ptr that owns the controller while it is running. The press
    // must still return noErr and the handler count must drop to zero.
    void anActionMayDestroyItsController()
    {
        test::SimFixture f;
        auto& hotKeys = f.desktop.hotKeys();
        std::unique_ptr<HotKeyController> controller;
        int calls = 0;
        // Capturing controller by reference is what lets the action destroy its own controller.
        controller = std::make_unique<HotKeyController>(hotKeys, f.scheduler, 1, launcherSignature, [&] {
            ++calls;
            controller.reset();
        });
        controller->registerShortcut(optionCommandL);
        QCOMPARE(hotKeys.press(37, 0x900), HotKeys::noErr);
        QCOMPARE(calls, 1);
        QVERIFY(!controller);
        QCOMPARE(hotKeys.handlerCount(), 0);
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT test class is declared
// in this .cpp file.
QTEST_MAIN(TestHotKeyController)
#include "tst_hotkeycontroller.moc"
