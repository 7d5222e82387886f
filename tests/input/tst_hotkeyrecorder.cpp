/*
 * Tests HotKeyRecorderView, a widget placed over a settings button, together with the
 * HotKeyRecorderNSView it hosts, which takes the focus and installs key and mouse monitors.
 * RecorderScene builds the window and turns scripted key names into QKeyEvents for the focused
 * widget, tracking modifiers the way a window system reports them. It also logs every callback as
 * text, which tests compare against expected shortcut, confirm, clear, invalid and cancel entries.
 * Other tests check that the monitors swallow keys meant for other widgets, cancel once, follow
 * the window's visibility and survive a callback that deletes the recorder. Refocusing waits on
 * the ManualScheduler, so tests call runPending wherever the recorder must take the focus.
 */
#include "base/ManualScheduler.h"
#include "input/HotKeyRecorderNSView.h"
#include "input/HotKeyRecorderView.h"
#include "input/KeyEventCodes.h"
#include "support/InputTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace quillora;
using namespace quillora::test;

namespace {

/// Makes `widget`'s window the active one, as a click on it would.
void activate(QWidget& widget)
{
    // requestActivate does not wait; processEvents lets activation and focus events arrive before
    // the caller checks state.
    widget.window()->windowHandle()->requestActivate();
    QCoreApplication::processEvents();
}

/// A settings-like window with a shortcut button, a text field and, over the button, a
/// recorder whose callbacks write into `log`.
struct RecorderScene {
    // With offerClear false, onClear stays unset; deleteWithoutAClearOperationDoesNothing uses
    // this to see Delete ignored.
    explicit RecorderScene(bool offerClear = true)
    {
        window.resize(400, 200);
        // The button and field are children of window, which deletes them.
        button = new QPushButton(QStringLiteral("Record Shortcut"), &window);
        button->setGeometry(20, 20, 160, 30);
        field = new QLineEdit(&window);
        field->setGeometry(20, 100, 200, 30);
        HotKeyRecorderView::Callbacks callbacks;
        callbacks.onShortcut = [this](const HotKeyShortcut& s) {
            // Modifier-only chords log -1 instead of a key code. Display symbols are joined
            // without separators, giving lines such as shortcut 40 ⌃⌘K.
            const QString code = s.isModifierOnly() ? QStringLiteral("-1") : QString::number(s.keyCode);
            log << QStringLiteral("shortcut %1 %2").arg(code, s.displayComponents().join(QString()));
        };
        callbacks.onCancel = [this] { log << QStringLiteral("cancel"); };
        if (offerClear)
            callbacks.onClear = [this] { log << QStringLiteral("clear"); };
        callbacks.onConfirm = [this] { log << QStringLiteral("confirm"); };
        callbacks.onInvalid = [this] { log << QStringLiteral("invalid"); };
        // A fresh UUID serves as the focus ID. updateRecorder keeps the focus for the same ID and
        // asks for it again on a new one.
        view = new HotKeyRecorderView(scheduler, QUuid::createUuid(), callbacks, &window);
        // Placed exactly over the button, so a click in the recorder's area reaches the button
        // beneath, as the click-inside cancellation row checks.
        view->setGeometry(button->geometry());
        window.show();
        activate(window);
        scheduler.runPending(); // the recorder takes the focus on a later turn
    }

    HotKeyRecorderNSView* recorder() const { return view->recorder(); }

    /// Sends a key event the way the window system delivers it: to the focused widget.
    void key(QEvent::Type type, Qt::Key key, bool autoRepeat = false, const QString& text = {},
             Qt::KeyboardModifiers extra = {})
    {
        // before is taken first, so the event carries the state prior to this key while modifiers
        // is updated for the next event. For example, +Control sends Key_Control with no
        // modifiers, then holds ControlModifier. Auto-repeats leave the state untouched.
        const Qt::KeyboardModifiers before = modifiers;
        const Qt::KeyboardModifier own = modifierOf(key);
        if (own != Qt::NoModifier && !autoRepeat)
            modifiers.setFlag(own, type == QEvent::KeyPress);
        // Like X11, the event carries the modifiers held before it.
        QKeyEvent event(type, key, before | extra, text, autoRepeat);
        // Falls back to the window when nothing has focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QCoreApplication::sendEvent(target, &event);
    }
    void press(Qt::Key k, const QString& text = {}, Qt::KeyboardModifiers extra = {})
    {
        key(QEvent::KeyPress, k, false, text, extra);
    }
    void release(Qt::Key k, const QString& text = {}) { key(QEvent::KeyRelease, k, false, text); }
    // A full press and release of one key, with the text on both events.
    void tap(Qt::Key k, const QString& text = {}, Qt::KeyboardModifiers extra = {})
    {
        press(k, text, extra);
        release(k, text);
    }

    // Only these four keys change the tracked state; play maps Option to Key_Alt and Command to
    // Key_Meta.
    static Qt::KeyboardModifier modifierOf(Qt::Key key)
    {
        switch (key) {
        case Qt::Key_Shift:
            return Qt::ShiftModifier;
        case Qt::Key_Control:
            return Qt::ControlModifier;
        case Qt::Key_Alt:
            return Qt::AltModifier;
        case Qt::Key_Meta:
            return Qt::MetaModifier;
        default:
            return Qt::NoModifier;
        }
    }

    // Declared before the window: closing the window may still report a cancel.
    QStringList log;
    // Holds deferred work, such as the recorder taking the focus, until a test calls runPending.
    ManualScheduler scheduler;
    // Modifiers the script currently holds; monitorsFollowTheWindow resets it before recording
    // afresh.
    Qt::KeyboardModifiers modifiers;
    // Declared after log and scheduler, so it is destroyed before them and a late cancel still has
    // a log to write to.
    QWidget window;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    HotKeyRecorderView* view = nullptr;
};

/// Plays a script of key presses: "+Control" / "-Control" press and release a modifier
/// (Control, Option, Command, Shift), "K" taps a key, "K*" is an auto-repeated key down.
/// Keys: letters, F1 to F20, Return, Enter (keypad), Delete, ForwardDelete, Escape, Tab, Space.
void play(RecorderScene& scene, const QString& script)
{
    // Names allowed after + or - in a script.
    static const QHash<QString, Qt::Key> modifierKeys = {{QStringLiteral("Control"), Qt::Key_Control},
                                                         {QStringLiteral("Option"), Qt::Key_Alt},
                                                         {QStringLiteral("Command"), Qt::Key_Meta},
                                                         {QStringLiteral("Shift"), Qt::Key_Shift}};
    static const QHash<QString, Qt::Key> namedKeys = {
        {QStringLiteral("Return"), Qt::Key_Return},    {QStringLiteral("Enter"), Qt::Key_Enter},
        {QStringLiteral("Delete"), Qt::Key_Backspace}, {QStringLiteral("ForwardDelete"), Qt::Key_Delete},
        {QStringLiteral("Escape"), Qt::Key_Escape},    {QStringLiteral("Tab"), Qt::Key_Tab},
        {QStringLiteral("Space"), Qt::Key_Space}};
    // word is taken by value because a trailing * is chopped off it.
    for (QString word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-'))) {
            const Qt::Key key = modifierKeys.value(word.mid(1));
            // An unknown modifier name fails the test and shows the word.
            QVERIFY2(key != 0, qPrintable(word));
            scene.key(word.startsWith(QLatin1Char('+')) ? QEvent::KeyPress : QEvent::KeyRelease, key);
            continue;
        }
        const bool repeat = word.endsWith(QLatin1Char('*'));
        if (repeat)
            word.chop(1);
        Qt::Key key = namedKeys.value(word);
        Qt::KeyboardModifiers extra;
        QString text;
        // Keypad Enter differs from Return only by KeypadModifier.
        if (key == Qt::Key_Enter)
            extra = Qt::KeypadModifier;
        // F-keys are found by number, for example F5 gives Key_F1 + 5 - 1 = Key_F5.
        if (!key && word.size() >= 2 && word.startsWith(QLatin1Char('F')))
            key = Qt::Key(Qt::Key_F1 + word.mid(1).toInt() - 1);
        if (!key && word.size() == 1 && word[0].isLetter()) {
            // Qt's letter key codes equal the uppercase character codes.
            key = Qt::Key(word[0].toUpper().unicode());
            // What the window system types: control characters with Control, capitals with Shift.
            if (scene.modifiers & Qt::ControlModifier)
                text = QChar(word[0].toUpper().unicode() - 'A' + 1);
            else
                text = scene.modifiers & Qt::ShiftModifier ? word.toUpper() : word.toLower();
        }
        QVERIFY2(key != 0, qPrintable(word));
        // An auto-repeat sends only a repeated press, with no release.
        if (repeat) {
            scene.key(QEvent::KeyPress, key, true, text, extra);
        } else {
            scene.press(key, text, extra);
            scene.release(key, text);
        }
    }
}

} // namespace

class TestHotKeyRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // After construction and one scheduler turn, the recorder holds the focus, has both monitors
    // and lets mouse events through to the widgets beneath.
    void recorderTakesTheFocusAndInstallsItsMonitors()
    {
        RecorderScene scene;
        QCOMPARE(QApplication::focusWidget(), scene.recorder());
        QVERIFY(scene.recorder()->hasKeyMonitor());
        QVERIFY(scene.recorder()->hasMouseMonitor());
        QVERIFY(scene.recorder()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // Each row gives a script and the callbacks it must produce, in order. A lone Control reports
    // nothing; a chord reports once two modifiers are held and again as it grows.
    void keyPresses_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Control then Command reports the chord at once")
            << "+Control +Command" << QStringList{"shortcut -1 ⌃⌘"};
        QTest::newRow("adding Option grows the chord")
            << "+Control +Command +Option" << QStringList{"shortcut -1 ⌃⌘", "shortcut -1 ⌃⌥⌘"};
        QTest::newRow("K with Control-Command")
            << "+Control +Command K" << QStringList{"shortcut -1 ⌃⌘", "shortcut 40 ⌃⌘K"};
        // Releasing Option does not shrink the recorded chord, so K is reported with both
        // modifiers.
        QTest::newRow("Control-Option, Option released, then K keeps the whole chord")
            << "+Control +Option -Option K" << QStringList{"shortcut -1 ⌃⌥", "shortcut 40 ⌃⌥K"};
        // Once any modifier is released, pressing another reports nothing until every modifier has
        // been released.
        QTest::newRow("a partly released chord reports nothing and does not shrink")
            << "+Control +Option +Command -Command -Option +Shift" << QStringList{"shortcut -1 ⌃⌥", "shortcut -1 ⌃⌥⌘"};
        // Releasing every modifier resets the chord, so Option and Shift then start a new one from
        // scratch.
        QTest::newRow("releasing everything starts a new chord")
            << "+Control +Command -Command -Control +Option +Shift K"
            << QStringList{"shortcut -1 ⌃⌘", "shortcut -1 ⌥⇧", "shortcut 40 ⌥⇧K"};
        // With three modifiers the chord shows as ⌃⌥⇧; adding Command, the fourth, switches the
        // display to the single symbol.
        QTest::newRow("Hyper chord shows as one star")
            << "+Control +Option +Shift +Command" << QStringList{"shortcut -1 ⌃⌥", "shortcut -1 ⌃⌥⇧", "shortcut -1 ✦"};
        // A letter with no modifier or with only Shift is invalid, while a function key is
        // accepted alone or with Shift.
        QTest::newRow("Shift-A is invalid") << "+Shift A" << QStringList{"invalid"};
        QTest::newRow("A alone is invalid") << "A" << QStringList{"invalid"};
        QTest::newRow("F5 alone is a shortcut") << "F5" << QStringList{"shortcut 96 F5"};
        QTest::newRow("Shift-F5 is a shortcut") << "+Shift F5" << QStringList{"shortcut 96 ⇧F5"};
        QTest::newRow("Option-Tab names its key") << "+Option Tab" << QStringList{"shortcut 48 ⌥Tab"};
        QTest::newRow("Command-Space") << "+Command Space" << QStringList{"shortcut 49 ⌘Space"};
        QTest::newRow("Return confirms") << "Return" << QStringList{"confirm"};
        QTest::newRow("keypad Enter confirms") << "Enter" << QStringList{"confirm"};
        QTest::newRow("Delete clears") << "Delete" << QStringList{"clear"};
        QTest::newRow("Forward Delete clears") << "ForwardDelete" << QStringList{"clear"};
        // Return and keypad Enter confirm, and Delete and Forward Delete clear, even with
        // modifiers held.
        QTest::newRow("Return with modifiers still confirms")
            << "+Control +Command Return" << QStringList{"shortcut -1 ⌃⌘", "confirm"};
        // A second Escape after the cancel adds nothing.
        QTest::newRow("Escape cancels once") << "Escape Escape" << QStringList{"cancel"};
        // Only the first, non-repeated K counts; the repeated K and F5 events are ignored.
        QTest::newRow("auto-repeats are ignored") << "+Control K K* K* F5*" << QStringList{"shortcut 40 ⌃K"};
    }

    void keyPresses()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        RecorderScene scene;
        play(scene, script);
        QCOMPARE(scene.log, expected);
    }

    // Without onClear, Delete and Forward Delete log nothing, not even invalid, while Return still
    // confirms.
    void deleteWithoutAClearOperationDoesNothing()
    {
        RecorderScene scene(false);
        play(scene, QStringLiteral("Delete ForwardDelete Return"));
        QCOMPARE(scene.log, QStringList{"confirm"});
    }

    void modifiersReportedAfterTheEventWorkToo()
    {
        // Some window systems report a modifier's own press with its bit already set.
        RecorderScene scene;
        // These events carry the modifier's own bit on press and drop it on release, the opposite
        // of scene.key's ordering, yet must give the same log.
        QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        QKeyEvent command(QEvent::KeyPress, Qt::Key_Meta, Qt::ControlModifier | Qt::MetaModifier);
        QKeyEvent commandUp(QEvent::KeyRelease, Qt::Key_Meta, Qt::ControlModifier);
        QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QStringLiteral("\x0b"));
        // Sent straight to the recorder, bypassing scene.key and its modifier tracking.
        for (QKeyEvent* e : {&control, &command, &commandUp, &k})
            QCoreApplication::sendEvent(scene.recorder(), e);
        QCOMPARE(scene.log, (QStringList{"shortcut -1 ⌃⌘", "shortcut 40 ⌃⌘K"}));
    }

    void keysThroughTheWindowSystemCountOnce()
    {
        // Delivered by the window system, an event reaches the window and then the focused
        // widget; the recorder must still see each key once.
        RecorderScene scene;
        // One click with Control and Command held yields the chord report and then the key, with
        // no duplicates.
        QTest::keyClick(scene.window.windowHandle(), Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
        QCOMPARE(scene.log, (QStringList{"shortcut -1 ⌃⌘", "shortcut 40 ⌃⌘K"}));
    }

    // While recording, the recorder takes key presses ahead of the window's QAction shortcuts and
    // ahead of the text field.
    void everyKeyPressGoesToTheRecorder()
    {
        RecorderScene scene;
        int quits = 0;
        QAction quit(&scene.window);
        // Meta with Q; while recording, the recorder logs this as ⌘Q with key code 12 instead of
        // triggering quit.
        quit.setShortcut(QKeySequence(Qt::META | Qt::Key_Q));
        scene.window.addAction(&quit);
        connect(&quit, &QAction::triggered, this, [&] { ++quits; });

        // A real key press: the window system tries the program's shortcuts first.
        QTest::keyClick(&scene.window, Qt::Key_Q, Qt::MetaModifier);
        QCOMPARE(quits, 0);
        QCOMPARE(scene.log, QStringList{"shortcut 12 ⌘Q"});

        // Keys aimed at the text field are swallowed too.
        QTest::keyClicks(scene.field, QStringLiteral("abc"));
        QCOMPARE(scene.field->text(), QString());
        // Each of the three unmodified letters adds an invalid entry to the one shortcut line,
        // giving four.
        QCOMPARE(scene.log.size(), 4);

        // Once the recorder is gone, shortcuts and typing work again.
        delete scene.view;
        QTest::keyClick(&scene.window, Qt::Key_Q, Qt::MetaModifier);
        QCOMPARE(quits, 1);
        QTest::keyClicks(scene.field, QStringLiteral("abc"));
        QCOMPARE(scene.field->text(), QStringLiteral("abc"));
    }

    // Every cause cancels once, except a click inside the recorder, which passes through to the
    // button and keeps recording.
    void cancellation_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("cancels");
        QTest::newRow("click inside the recorder") << "click inside" << 0;
        QTest::newRow("click elsewhere in the window") << "click outside" << 1;
        QTest::newRow("click in another window") << "click other window" << 1;
        QTest::newRow("the window stops being active") << "deactivate" << 1;
        QTest::newRow("the focus moves elsewhere") << "focus" << 1;
        QTest::newRow("Escape") << "escape" << 1;
    }

    void cancellation()
    {
        QFETCH(QString, cause);
        QFETCH(int, cancels);
        // A second window that does not take activation when shown, so it can be clicked or
        // activated on demand.
        QWidget other;
        other.resize(200, 100);
        other.move(500, 0);
        other.setAttribute(Qt::WA_ShowWithoutActivating);
        other.show();
        RecorderScene scene;
        // Precondition: the deactivate row needs the scene's window to start out active.
        QVERIFY(scene.window.isActiveWindow());
        QSignalSpy clicks(scene.button, &QPushButton::clicked);

        if (cause == QLatin1String("click inside")) {
            // Through the window system, which finds the widget under the pointer.
            QTest::mouseClick(scene.window.windowHandle(), Qt::LeftButton, {}, scene.view->geometry().center());
            QCOMPARE(clicks.count(), 1); // the click reached the button beneath
        } else if (cause == QLatin1String("click outside")) {
            QTest::mouseClick(scene.field, Qt::LeftButton);
        } else if (cause == QLatin1String("click other window")) {
            QTest::mouseClick(&other, Qt::LeftButton);
        } else if (cause == QLatin1String("deactivate")) {
            activate(other);
        } else if (cause == QLatin1String("focus")) {
            scene.field->setFocus();
        } else {
            play(scene, QStringLiteral("Escape"));
        }
        QCOMPARE(scene.log.count(QStringLiteral("cancel")), cancels);

        // Whatever comes next, the recorder never cancels twice.
        play(scene, QStringLiteral("Escape"));
        QTest::mouseClick(scene.field, Qt::LeftButton);
        activate(other);
        QCOMPARE(scene.log.count(QStringLiteral("cancel")), 1);
        // isCancelling stays true once a cancel has been reported.
        QVERIFY(scene.recorder()->isCancelling());
    }

    void monitorsFollowTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hidden") << "hide";
        QTest::newRow("its window closed") << "close";
        QTest::newRow("taken out of the window") << "reparent";
    }

    // Hiding, closing or reparenting the view removes both monitors and forgets the held
    // modifiers. Shown, activated and given a scheduler turn, the recorder then starts from a
    // clean state.
    void monitorsFollowTheWindow()
    {
        QFETCH(QString, how);
        RecorderScene scene;
        play(scene, QStringLiteral("+Control +Option"));
        QCOMPARE(scene.recorder()->recordedModifierFlags(), Control | Option);
        if (how == QLatin1String("hide"))
            scene.view->hide();
        else if (how == QLatin1String("close"))
            scene.window.close();
        else
            scene.view->setParent(nullptr);
        QVERIFY(!scene.recorder()->hasKeyMonitor());
        QVERIFY(!scene.recorder()->hasMouseMonitor());
        QCOMPARE(scene.recorder()->recordedModifierFlags(), quint64(0));
        scene.log.clear();
        // Sent to the field, not the recorder; with the monitors gone, nothing is logged.
        QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        QCoreApplication::sendEvent(scene.field, &k);
        QTest::mouseClick(scene.field, Qt::LeftButton);
        QVERIFY(scene.log.isEmpty());

        // Shown again, it records afresh.
        if (how == QLatin1String("reparent"))
            scene.view->setParent(&scene.window);
        scene.window.show();
        scene.view->show();
        activate(scene.window);
        // The refocus happens on a scheduler turn, after which both monitors are back.
        scene.scheduler.runPending();
        QVERIFY(scene.recorder()->hasKeyMonitor());
        QVERIFY(scene.recorder()->hasMouseMonitor());
        // The scene still tracks Control and Option from before; clearing it lets the script start
        // with nothing held.
        scene.modifiers = {};
        play(scene, QStringLiteral("+Control +Shift"));
        QCOMPARE(scene.log, QStringList{"shortcut -1 ⌃⇧"});
        if (how == QLatin1String("reparent"))
            delete scene.view;
    }

    // QPointer becomes null when the recorder is deleted along with the view. Typing then reaches
    // the field with nothing logged.
    void destroyingTheRecorderRemovesItsMonitors()
    {
        RecorderScene scene;
        QPointer<HotKeyRecorderNSView> recorder = scene.recorder();
        delete scene.view;
        QVERIFY(!recorder);
        QTest::keyClicks(scene.field, QStringLiteral("ok"));
        QCOMPARE(scene.field->text(), QStringLiteral("ok"));
        QCOMPARE(scene.log, QStringList());
    }

    // Every callback may end the recording by removing the recorder (and with it the callback
    // being run); nothing of it is touched afterwards. The sanitizer build shows any slip.
    void anOwnerMayRemoveTheRecorderFromACallback_data()
    {
        QTest::addColumn<QString>("script"); // keys as for play(), or "click elsewhere", "deactivate"
        QTest::addColumn<QString>("callback");
        QTest::newRow("cancel by a click elsewhere") << "click elsewhere"
                                                     << "cancel";
        QTest::newRow("cancel as the window stops being active") << "deactivate"
                                                                 << "cancel";
        QTest::newRow("cancel by Escape") << "Escape"
                                          << "cancel";
        QTest::newRow("a shortcut") << "+Control K"
                                    << "shortcut";
        QTest::newRow("a modifier chord") << "+Control +Shift"
                                          << "shortcut";
        QTest::newRow("confirm") << "Return"
                                 << "confirm";
        QTest::newRow("clear") << "Delete"
                               << "clear";
        QTest::newRow("an invalid key") << "K"
                                        << "invalid";
    }

    // Replaces the scene's callbacks with ones that delete the view from inside the callback. The
    // right callback must run exactly once, and input must work normally afterwards.
    void anOwnerMayRemoveTheRecorderFromACallback()
    {
        QFETCH(QString, script);
        QFETCH(QString, callback);
        // Shown without activation, so the deactivate row can activate it and take activation from
        // the scene's window.
        QWidget other;
        other.setAttribute(Qt::WA_ShowWithoutActivating);
        other.show();
        RecorderScene scene;
        QStringList called;
        // The owner's state lives in the callback itself, as a capture read after the removal.
        auto remove = [&scene, &called](const QString& name) {
            delete scene.view;
            scene.view = nullptr;
            called << name;
        };
        HotKeyRecorderView::Callbacks callbacks;
        // Each callback captures its own copy of remove, so the capture lives inside the callbacks
        // being destroyed mid-call.
        callbacks.onCancel = [remove] { remove(QStringLiteral("cancel")); };
        callbacks.onShortcut = [remove](const HotKeyShortcut&) { remove(QStringLiteral("shortcut")); };
        callbacks.onConfirm = [remove] { remove(QStringLiteral("confirm")); };
        callbacks.onClear = [remove] { remove(QStringLiteral("clear")); };
        callbacks.onInvalid = [remove] { remove(QStringLiteral("invalid")); };
        // The same focus ID swaps the callbacks without asking for the focus again.
        scene.view->updateRecorder(scene.view->focusID(), callbacks);

        if (script == QLatin1String("click elsewhere")) {
            QTest::mouseClick(scene.field, Qt::LeftButton);
            // The click that cancelled still reached the field and gave it the focus.
            QVERIFY(scene.field->hasFocus()); // the click went on to its target
        } else if (script == QLatin1String("deactivate")) {
            activate(other);
        } else {
            play(scene, script);
        }
        QVERIFY(!scene.view);
        QCOMPARE(called, QStringList{callback});
        // Typing goes where it would without a recorder.
        QTest::keyClicks(scene.field, QStringLiteral("ok"));
        QCOMPARE(scene.field->text(), QStringLiteral("ok"));
    }

    // Updating replaces every old callback. Only onConfirm is set, so Delete and A log nothing in
    // either list.
    void updatesCopyTheCallbacks()
    {
        RecorderScene scene;
        QStringList second;
        HotKeyRecorderView::Callbacks callbacks;
        callbacks.onConfirm = [&] { second << QStringLiteral("confirm"); };
        scene.view->updateRecorder(scene.view->focusID(), callbacks);
        // The same focus ID queues no refocus on the scheduler.
        QCOMPARE(scene.scheduler.pendingCount(), 0); // the same focus identifier: no refocus
        play(scene, QStringLiteral("Return Delete A"));
        QCOMPARE(second, QStringList{"confirm"});
        QCOMPARE(scene.log, QStringList()); // the old callbacks are gone; clearing is no longer offered
    }

    // A new focus ID is recorded at once, but the recorder takes the focus back from the field
    // only on the next scheduler turn.
    void aNewFocusIDGivesTheRecorderTheFocusAgain()
    {
        RecorderScene scene;
        scene.field->setFocus();
        QCOMPARE(QApplication::focusWidget(), scene.field);
        const QUuid newID = QUuid::createUuid();
        // Empty callbacks are enough here; only the ID matters for refocusing.
        scene.view->updateRecorder(newID, {});
        QCOMPARE(scene.view->lastFocusID(), std::optional<QUuid>(newID));
        QCOMPARE(QApplication::focusWidget(), scene.field); // not before a later turn
        scene.scheduler.runPending();
        QCOMPARE(QApplication::focusWidget(), scene.recorder());
    }
};

// QTEST_MAIN supplies main for this second test class; the moc include is needed because the class
// is declared in this .cpp file.
QTEST_MAIN(TestHotKeyRecorder)
#include "tst_hotkeyrecorder.moc"
