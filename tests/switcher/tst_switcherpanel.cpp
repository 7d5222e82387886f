/*
 * Tests the window switcher panel's controller on a simulated desktop with two displays. The tests
 * cover how key presses are routed to the owner's callbacks, the static mapping from key code,
 * flags and characters to text input, which screen the panel covers when shown, the fade in and
 * out with completion callbacks, and the global monitor that cancels on clicks in other
 * applications. PanelFixture builds a controller whose callbacks append lines to `log`.
 * KeyRecorder on the hosting view counts the presses the panel lets through. Fades move only when
 * a test advances the simulated scheduler, so each test shows or hides and then steps time
 * explicitly.
 */
#include "input/KeyEventCodes.h"
#include "launcher/OverlayWindow.h"
#include "support/SimFixture.h"
#include "switcher/WindowSwitcherWindowController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace quillora;

namespace {

using Controller = WindowSwitcherWindowController;

// Produces the log line the tests compare against: kind insert with text "a" gives "insert a". The
// final empty return covers an enum value outside the three cases, which would then show up as a
// mismatched log line.
QString text(const WindowSwitcherTextInput& input)
{
    switch (input.kind) {
    case WindowSwitcherTextInput::Kind::insert:
        return QStringLiteral("insert ") + input.text;
    case WindowSwitcherTextInput::Kind::deleteBackward:
        return QStringLiteral("deleteBackward");
    case WindowSwitcherTextInput::Kind::clear:
        return QStringLiteral("clear");
    }
    return {};
}

// Gives the word that follows "cycle " in the log, so a backward cycle logs "cycle backward".
QString text(WindowSwitcherDirection direction)
{
    return direction == WindowSwitcherDirection::forward ? QStringLiteral("forward") : QStringLiteral("backward");
}

// Remembers the keys that get past the panel's monitor to its content view.
class KeyRecorder : public QObject {
public:
    // Holds one entry per press that reached the view, as QKeySequence text. The tests only count
    // the entries, expecting 0 or 1.
    QStringList keys;

protected:
    // Returning false lets every event continue to the view, so recording never changes what the
    // view receives. Key releases and other event types are ignored.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(QKeySequence(static_cast<QKeyEvent*>(event)->key()).toString());
        return false;
    }
};

// The panel on a desktop with a second display to the right of the built-in one; every callback
// writes a line into `log`. `handlers` names the optional parts: "vertical", "text",
// "escape:true", "escape:false", "noTab" (Tab not handled).
struct PanelFixture {
    explicit PanelFixture(const QString& handlers = {})
    {
        // The second display is added before the controller is built, so the controller sees both
        // screens from the start.
        test::addSecondDisplay(f.desktop.displays());
        // Empty parts are skipped, so the default empty string yields no parts: Tab is handled and
        // no optional callback is set.
        const QStringList parts = handlers.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Controller::Callbacks callbacks;
        callbacks.onCycle = [this](WindowSwitcherDirection d) { log.append(QStringLiteral("cycle ") + text(d)); };
        callbacks.onCommit = [this] { log.append(QStringLiteral("commit")); };
        callbacks.onCancel = [this] { log.append(QStringLiteral("cancel")); };
        callbacks.onModifierFlagsChanged = [this](quint64 flags) {
            log.append(QStringLiteral("flags 0x%1").arg(flags, 0, 16));
        };
        // Tab handling is on unless "noTab" is named. With it off, the keys test still expects Tab
        // to be swallowed, not passed to the view.
        callbacks.handlesTabKey = !parts.contains(QStringLiteral("noTab"));
        if (parts.contains(QStringLiteral("vertical")))
            callbacks.onVerticalArrow = [this](bool down) { log.append(down ? "vertical down" : "vertical up"); };
        // Looping over both answers lets one lambda capture the answer it must return. If both
        // "escape:true" and "escape:false" are named, the false handler is assigned second and
        // wins.
        for (const bool answer : {true, false}) {
            if (parts.contains(answer ? QStringLiteral("escape:true") : QStringLiteral("escape:false"))) {
                callbacks.onEscape = [this, answer] {
                    log.append(QStringLiteral("escape"));
                    return answer;
                };
            }
        }
        if (parts.contains(QStringLiteral("text")))
            callbacks.onTextInput = [this](const WindowSwitcherTextInput& input) { log.append(text(input)); };
        // The fixture keeps `root` so showCoversAWholeScreen can check that it is laid out to the
        // panel's frame size right after show.
        root = new QWidget;
        // Platform and scheduler come from the simulated fixture, so fade timers fire only when a
        // test advances `f.scheduler`.
        controller = std::make_unique<Controller>(root, std::move(callbacks), f.platform(), f.scheduler, f.scheduler);
        // The recorder sits on the hosting view rather than the window, so it sees only keys that
        // the panel's handling let through to content.
        controller->hostingView()->installEventFilter(&reached);
    }

    OverlayWindow& window() { return controller->window(); }
    // Key events are simulated on this window handle, the way the window system would deliver
    // them, rather than sent straight to a widget.
    QWindow* handle() { return controller->window().windowHandle(); }

    /// Shows the panel, lets the window system make it key and lets the fade finish.
    void showAndSettle(const std::optional<platform::Screen>& screen = std::nullopt)
    {
        // With no screen given, the controller picks one; showCoversAWholeScreen shows that the
        // pointer decides, falling back to the main screen.
        controller->show(screen);
        // Processing events lets the window activate, so that the panel is the active window
        // before any key is pressed; keysAreLeftAlone shows that keys are ignored otherwise.
        QCoreApplication::processEvents();
        // Advancing by the whole fade duration brings alpha to 1 before the test goes on.
        f.scheduler.advance(Controller::fadeDuration);
    }

    /// One key press as the window system delivers it: to the panel's window, then its focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& characters = {})
    {
        // This sends a press only (true), not an auto-repeat (false), and no release, so one press
        // yields at most one recorded key.
        QTest::simulateEvent(handle(), true, key, modifiers, characters, false);
    }

    // Members are destroyed in reverse order, so `controller` goes first, before the `reached`
    // filter and the `log` its callbacks write into, and before the fixture whose platform it
    // uses.
    test::SimFixture f;
    QStringList log;
    KeyRecorder reached;
    QWidget* root = nullptr;
    std::unique_ptr<Controller> controller;
};

// These are the expected display frames. `studio` starts at x = 1728, exactly where `builtIn`'s
// width ends, so a pointer at x = 1728 lies on the seam.
const QRectF builtIn(0, 0, 1728, 1117);
const QRectF studio(1728, 0, 2560, 1440);

} // namespace

class TestSwitcherPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the handlers to install, one key press and its characters, the callback lines
    // expected in order, and whether the key reaches the content view.
    void keys_data()
    {
        QTest::addColumn<QString>("handlers");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("passes"); // the key reaches the content view

        // The modifiers are ints so they can be OR-ed and stored in an int column. Here "command"
        // is the Meta modifier and "option" is Alt.
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, keypad = Qt::KeypadModifier;
        const int command = Qt::MetaModifier, option = Qt::AltModifier;
        // Installing every optional handler at once shows that extra handlers do not change a
        // key's route; for example, Left still only cycles backward.
        const QString all = QStringLiteral("vertical text escape:true");
        QTest::newRow("Return commits") << "" << int(Qt::Key_Return) << none << "\r" << QStringList{"commit"} << false;
        QTest::newRow("keypad Enter commits")
            << "" << int(Qt::Key_Enter) << keypad << "\r" << QStringList{"commit"} << false;
        QTest::newRow("Tab cycles forward")
            << "" << int(Qt::Key_Tab) << none << "\t" << QStringList{"cycle forward"} << false;
        QTest::newRow("Shift-Tab cycles backward")
            << "" << int(Qt::Key_Backtab) << shift << "" << QStringList{"cycle backward"} << false;
        // With Tab not handled, the key is neither passed on nor reported, so both the log and the
        // recorder stay empty.
        QTest::newRow("Tab not handled: swallowed, nothing called")
            << "noTab" << int(Qt::Key_Tab) << none << "\t" << QStringList{} << false;
        QTest::newRow("Escape without a handler cancels")
            << "" << int(Qt::Key_Escape) << none << "\x1b" << QStringList{"cancel"} << false;
        QTest::newRow("Escape taken by its handler")
            << "escape:true" << int(Qt::Key_Escape) << none << "\x1b" << QStringList{"escape"} << false;
        // A declining handler is called first, and then the panel cancels, so both lines appear in
        // that order.
        QTest::newRow("Escape declined by its handler cancels")
            << "escape:false" << int(Qt::Key_Escape) << none << "\x1b" << QStringList{"escape", "cancel"} << false;
        QTest::newRow("Left cycles backward")
            << all << int(Qt::Key_Left) << none << "" << QStringList{"cycle backward"} << false;
        QTest::newRow("Right cycles forward, modifiers or not")
            << "" << int(Qt::Key_Right) << command << "" << QStringList{"cycle forward"} << false;
        // Without a vertical handler, the arrows are not consumed and reach the view, so `passes`
        // is true.
        QTest::newRow("Up without a handler goes on") << "" << int(Qt::Key_Up) << none << "" << QStringList{} << true;
        QTest::newRow("Down without a handler goes on")
            << "text" << int(Qt::Key_Down) << none << "" << QStringList{} << true;
        QTest::newRow("Up to its handler")
            << all << int(Qt::Key_Up) << none << "" << QStringList{"vertical up"} << false;
        QTest::newRow("Down to its handler")
            << "vertical" << int(Qt::Key_Down) << none << "" << QStringList{"vertical down"} << false;
        QTest::newRow("a letter without a text handler goes on")
            << "vertical" << int(Qt::Key_A) << none << "a" << QStringList{} << true;
        QTest::newRow("a letter is typed") << all << int(Qt::Key_A) << none << "a" << QStringList{"insert a"} << false;
        // The inserted text is the event's characters, "å", not a letter derived from Key_A.
        QTest::newRow("an Option letter types what the event carries")
            << "text" << int(Qt::Key_A) << option << "å" << QStringList{"insert å"} << false;
        // With Command held, a letter is not typed but passes to the view, unlike Option, which
        // types.
        QTest::newRow("Command-letter types nothing and goes on")
            << "text" << int(Qt::Key_A) << command << "a" << QStringList{} << true;
        QTest::newRow("F5 types nothing and goes on")
            << "text" << int(Qt::Key_F5) << none << "" << QStringList{} << true;
        QTest::newRow("a key of no Mac code is typed")
            << "text" << int(Qt::Key_Eacute) << none << "é" << QStringList{"insert é"} << false;
        QTest::newRow("Delete deletes backward")
            << "text" << int(Qt::Key_Backspace) << none << "\b" << QStringList{"deleteBackward"} << false;
        QTest::newRow("Command-Delete clears")
            << "text" << int(Qt::Key_Backspace) << command << "" << QStringList{"clear"} << false;
        QTest::newRow("Delete without a text handler goes on")
            << "" << int(Qt::Key_Backspace) << none << "\b" << QStringList{} << true;
        // A modifier key reports the new flags and still reaches the view. Shift alone is expected
        // as 0x20000.
        QTest::newRow("Shift pressed: the flags change, the key goes on")
            << "" << int(Qt::Key_Shift) << shift << "" << QStringList{"flags 0x20000"} << true;
        // The expected 0x180000 is the OR of Option's 0x80000 (see the modifier release test) and
        // 0x100000 for Command, with Command already held.
        QTest::newRow("Option pressed while Command is held")
            << all << int(Qt::Key_Alt) << (command | option) << "" << QStringList{"flags 0x180000"} << true;
    }
    void keys()
    {
        QFETCH(QString, handlers);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, characters);
        QFETCH(QStringList, calls);
        QFETCH(bool, passes);

        PanelFixture p(handlers);
        p.showAndSettle();
        // The press is checked only after the panel is confirmed as the active window, since the
        // panel ignores keys while another window is key.
        QCOMPARE(QApplication::activeWindow(), &p.window());
        p.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers), characters);
        QCOMPARE(p.log, calls);
        // A passing key is recorded exactly once; a consumed key leaves the recorder empty.
        QCOMPARE(p.reached.keys.size(), passes ? 1 : 0);
    }

    // The flags follow each press and release: Option gives 0x80000, adding Shift gives 0xa0000
    // (0x80000 | 0x20000), releasing Option leaves 0x20000, and releasing Shift gives 0x0. The
    // Option release still carries Alt in its modifiers, yet only Shift is reported, so the value
    // is what remains held.
    void modifierReleasesReportTheFlagsLeft()
    {
        PanelFixture p;
        p.showAndSettle();
        QTest::simulateEvent(p.handle(), true, Qt::Key_Alt, Qt::AltModifier, {}, false);
        QTest::simulateEvent(p.handle(), true, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier, {}, false);
        QTest::simulateEvent(p.handle(), false, Qt::Key_Alt, Qt::AltModifier | Qt::ShiftModifier, {}, false);
        QTest::simulateEvent(p.handle(), false, Qt::Key_Shift, Qt::ShiftModifier, {}, false);
        QCOMPARE(p.log, (QStringList{"flags 0x80000", "flags 0xa0000", "flags 0x20000", "flags 0x0"}));
    }

    void keysAreLeftAloneWhileTheProgramHasAnotherKeyWindow()
    {
        PanelFixture p(QStringLiteral("vertical text escape:false"));
        p.showAndSettle();
        QLineEdit other;
        other.show();
        other.activateWindow();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &other);
        // The keys go to the other window. Only Key_A adds text there, which is why its text ends
        // up as "a".
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Left, Qt::Key_Up, Qt::Key_A})
            QTest::keyClick(&other, key);
        QTest::keyClick(&other, Qt::Key_Shift, Qt::ShiftModifier);
        // Not even the panel's own view: the panel is not the key window.
        QTest::keyClick(p.controller->hostingView(), Qt::Key_Return);
        // No callback ran for any key or for the Shift press, so the panel's monitor did nothing
        // while another window was key.
        QVERIFY(p.log.isEmpty());
        QCOMPARE(other.text(), QStringLiteral("a"));

        // Hidden, the panel handles nothing either.
        p.controller->hideImmediately();
        QTest::keyClick(p.controller->hostingView(), Qt::Key_Return);
        QVERIFY(p.log.isEmpty());
    }

    // The rows exercise the static `textInput` with a key code, modifier flags and the event's
    // characters. The expected result is the logged form, or "none".
    void textInput_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<qulonglong>("flags");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QString>("input"); // "none" when the key types nothing

        const qulonglong control = ModifierFlag::control, option = ModifierFlag::option,
                         command = ModifierFlag::command, shift = ModifierFlag::shift;
        QTest::newRow("a") << 0 << 0ull << "a"
                           << "insert a";
        QTest::newRow("Shift-A") << 0 << shift << "A"
                                 << "insert A";
        // Command or Control suppress typing even when the characters are the plain letter, as in
        // the Control-A row that carries "a".
        QTest::newRow("Command-A") << 0 << command << "a"
                                   << "none";
        QTest::newRow("Control-A") << 0 << control << "\x01"
                                   << "none";
        QTest::newRow("Control-A with its letter") << 0 << control << "a"
                                                   << "none";
        // Return, Tab, the Left arrow and F5 are identified by key code and type nothing, whatever
        // characters they carry, empty included.
        QTest::newRow("Return") << 36 << 0ull << "\r"
                                << "none";
        QTest::newRow("Tab") << 48 << 0ull << "\t"
                             << "none";
        QTest::newRow("Left arrow as the Mac reports it") << 123 << 0ull << "\uF702"
                                                          << "none";
        QTest::newRow("Left arrow with no characters") << 123 << 0ull << ""
                                                       << "none";
        QTest::newRow("F5") << 96 << 0ull << "\uF708"
                            << "none";
        QTest::newRow("Option letter: the event's characters") << 0 << option << "å"
                                                               << "insert å";
        QTest::newRow("several characters at once") << 0xFFFF << 0ull << "ab"
                                                    << "insert ab";
        QTest::newRow("a letter beyond the first plane") << 0xFFFF << 0ull << "😀"
                                                         << "insert 😀";
        // A line separator at the end makes the whole text type nothing, not just the separator; a
        // bare newline also types nothing.
        QTest::newRow("text ending in a line separator") << 0 << 0ull << "a\u2028"
                                                         << "none";
        QTest::newRow("a newline") << 0 << 0ull << "\n"
                                   << "none";
        // Key code 51 deletes backward with no modifiers, with Control or with Shift. Option or
        // Command turn it into clear, and Command does so even with empty characters.
        QTest::newRow("Delete") << 51 << 0ull << "\x7f"
                                << "deleteBackward";
        QTest::newRow("Control-Delete") << 51 << control << "\x7f"
                                        << "deleteBackward";
        QTest::newRow("Shift-Delete") << 51 << shift << "\x7f"
                                      << "deleteBackward";
        QTest::newRow("Option-Delete") << 51 << option << "\x7f"
                                       << "clear";
        QTest::newRow("Command-Delete") << 51 << command << ""
                                        << "clear";
    }
    void textInput()
    {
        QFETCH(int, keyCode);
        QFETCH(qulonglong, flags);
        QFETCH(QString, characters);
        QFETCH(QString, input);
        // The static function is called directly, so no panel or fixture is needed; an empty
        // optional result becomes "none".
        const auto result = Controller::textInput(quint16(keyCode), flags, characters);
        QCOMPARE(result ? text(*result) : QStringLiteral("none"), input);
    }

    // The pointer picks the screen unless an index into the display list is given; -1 passes no
    // screen.
    void showCoversAWholeScreen_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<int>("given"); // index of the screen handed to show; -1 none
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("pointer on the second display") << QPointF(3000, 700) << -1 << studio;
        // At x = 1728 the pointer is on `studio`'s left edge, one past `builtIn`'s last column, so
        // the display on the right is chosen.
        QTest::newRow("pointer on the seam: the display to the right") << QPointF(1728, 10) << -1 << studio;
        QTest::newRow("pointer on the built-in display") << QPointF(100, 100) << -1 << builtIn;
        QTest::newRow("a given screen wins over the pointer") << QPointF(3000, 700) << 0 << builtIn;
        // At y = 5000 the pointer lies below both displays (heights 1117 and 1440), so the main
        // display, the built-in one, is used.
        QTest::newRow("no screen under the pointer: the main one") << QPointF(100, 5000) << -1 << builtIn;
    }
    void showCoversAWholeScreen()
    {
        QFETCH(QPointF, pointer);
        QFETCH(int, given);
        QFETCH(QRectF, frame);
        PanelFixture p;
        // Before any show, the panel's frame is the main screen's, and it stays hidden.
        QCOMPARE(p.window().frame(), builtIn); // built over the main screen
        QVERIFY(!p.window().isVisible());
        p.f.desktop.displays().movePointer(pointer);
        std::optional<platform::Screen> screen;
        if (given >= 0)
            screen = p.f.desktop.displays().screens().at(given);
        p.controller->show(screen);
        QCoreApplication::processEvents();
        QVERIFY(p.window().isVisible());
        QCOMPARE(p.window().frame(), frame);
        // Alpha is still 0 because the fade has not been advanced yet, but the window already
        // takes mouse events, becomes active and focuses the hosting view.
        QCOMPARE(p.window().alpha(), 0.0);
        QVERIFY(!p.window().ignoresMouseEvents());
        QCOMPARE(QApplication::activeWindow(), &p.window());
        QCOMPARE(QApplication::focusWidget(), p.controller->hostingView());
        // The root widget is resized to the frame's size at the origin by show itself, before any
        // scheduler step.
        QCOMPARE(p.root->geometry(), QRect(QPoint(), frame.size().toSize())); // laid out at once
    }

    void withoutScreensThePanelKeepsItsFrame()
    {
        // Built with no main screen: 1280 by 800 at the origin; shown with none, it stays there.
        test::SimFixture f;
        f.desktop.displays().setScreens({});
        Controller controller(new QWidget, {}, f.platform(), f.scheduler, f.scheduler);
        QCOMPARE(controller.window().frame(), QRectF(0, 0, 1280, 800));
        controller.show();
        // Advancing one second runs the whole fade, so alpha is 1 and the fallback frame is kept.
        f.scheduler.advance(1);
        QVERIFY(controller.window().isVisible());
        QCOMPARE(controller.window().frame(), QRectF(0, 0, 1280, 800));
        QCOMPARE(controller.window().alpha(), 1.0);
    }

    void fadesInAndOutInFortyMilliseconds()
    {
        PanelFixture p;
        int completions = 0;
        p.controller->show();
        QCOMPARE(p.window().alpha(), 0.0);
        // An advance of 0.02 is half of the 40 millisecond fade.
        p.f.scheduler.advance(0.02);
        // Ease-out: past half way at half time (a linear or symmetric curve would be at most there).
        QVERIFY(p.window().alpha() > 0.55 && p.window().alpha() < 0.8);
        p.f.scheduler.advance(0.02);
        QCOMPARE(p.window().alpha(), 1.0);
        // Once the fade ends, nothing is left scheduled.
        QCOMPARE(p.f.scheduler.pendingCount(), 0);

        p.controller->hide([&completions] { ++completions; });
        // The panel stops taking mouse events as soon as the fade-out starts, while it stays
        // visible until the end.
        QVERIFY(p.window().ignoresMouseEvents());
        p.f.scheduler.advance(0.02);
        QVERIFY(p.window().isVisible());
        // At half time, an ease-out fade-out is already past half way down, so alpha is below 0.5.
        QVERIFY(p.window().alpha() > 0.2 && p.window().alpha() < 0.45);
        QCOMPARE(completions, 0);
        p.f.scheduler.advance(0.02);
        QVERIFY(!p.window().isVisible());
        QCOMPARE(p.window().alpha(), 0.0);
        // The completion runs once, when the window is hidden at the end of the fade.
        QCOMPARE(completions, 1);
        QCOMPARE(p.f.scheduler.pendingCount(), 0);

        // Hidden already: the completion runs at once, nothing is scheduled.
        p.controller->hide([&completions] { ++completions; });
        QCOMPARE(completions, 2);
        QCOMPARE(p.f.scheduler.pendingCount(), 0);
    }

    void aShowDuringTheFadeOutKeepsThePanelUp()
    {
        PanelFixture p;
        p.showAndSettle();
        int completions = 0;
        p.controller->hide([&completions] { ++completions; });
        p.f.scheduler.advance(0.02);
        p.controller->show();
        // Showing during a fade-out restarts the fade-in from 0 and takes mouse events again; the
        // interrupted hide's completion never runs.
        QCOMPARE(p.window().alpha(), 0.0); // fades in from nothing again
        QVERIFY(!p.window().ignoresMouseEvents());
        p.f.scheduler.advance(1);
        QVERIFY(p.window().isVisible());
        QCOMPARE(p.window().alpha(), 1.0);
        QCOMPARE(completions, 0);

        // The next hide is a fade of its own and completes.
        p.controller->hide([&completions] { ++completions; });
        p.f.scheduler.advance(1);
        QCOMPARE(completions, 1);
        QVERIFY(!p.window().isVisible());
    }

    void hideImmediatelyDropsTheRunningFade()
    {
        PanelFixture p;
        p.showAndSettle();
        int completions = 0;
        p.controller->hide([&completions] { ++completions; });
        p.f.scheduler.advance(0.01);
        // Hiding at once drops the running fade and its completion, which is still not called a
        // second later.
        p.controller->hideImmediately();
        QVERIFY(!p.window().isVisible());
        QCOMPARE(p.window().alpha(), 0.0);
        QVERIFY(p.window().ignoresMouseEvents());
        p.f.scheduler.advance(1);
        QCOMPARE(completions, 0);

        // Shown again after it, a fade-out later than the dropped one completes.
        p.showAndSettle();
        p.controller->hide([&completions] { ++completions; });
        p.f.scheduler.advance(1);
        QCOMPARE(completions, 1);
    }

    void aClickInAnotherApplicationCancels()
    {
        PanelFixture p;
        auto& monitors = p.f.desktop.globalEventMonitors();
        // Both monitors exist from construction on, before any show. Exactly one global monitor is
        // registered, named m1.
        QVERIFY(p.controller->hasKeyMonitor());
        QVERIFY(p.controller->hasOutsideClickMonitor());
        QCOMPARE(p.f.desktop.recorder().actionsWithPrefix("add-global-monitor"),
                 QStringList{"add-global-monitor m1 0x200000a"});
        p.showAndSettle();

        // A click inside the panel is the program's own: no cancel.
        QTest::mouseClick(p.handle(), Qt::LeftButton, {}, QPoint(400, 300));
        QVERIFY(p.log.isEmpty());

        using Events = platform::GlobalEventMonitors;
        // Each mouse-down kind in another application is delivered to one monitor and cancels
        // once. The mouse-up type matches no monitor, returns 0 and logs nothing.
        QCOMPARE(monitors.mouseDownInOtherApplication(Events::leftMouseDown, QPointF(100, 100)), 1);
        QCOMPARE(monitors.mouseDownInOtherApplication(Events::rightMouseDown, QPointF(100, 100)), 1);
        QCOMPARE(monitors.mouseDownInOtherApplication(Events::otherMouseDown, QPointF(100, 100)), 1);
        QCOMPARE(monitors.mouseDownInOtherApplication(2 /* left mouse up */, QPointF(100, 100)), 0);
        QCOMPARE(p.log, (QStringList{"cancel", "cancel", "cancel"}));

        // The controller takes both monitors with it.
        p.controller.reset();
        QVERIFY(monitors.monitors().isEmpty());
        QCOMPARE(p.f.desktop.recorder().actionsWithPrefix("remove-global-monitor"),
                 QStringList{"remove-global-monitor m1"});
    }

    void aRefusedClickMonitorLeavesThePanelWorking()
    {
        test::SimFixture f;
        // With monitors refused, the controller has no outside-click monitor, yet keys, fade and
        // completion still work.
        f.desktop.globalEventMonitors().setRefusesMonitors(true);
        QStringList log;
        Controller::Callbacks callbacks;
        callbacks.onCommit = [&log] { log.append("commit"); };
        callbacks.onCancel = [&log] { log.append("cancel"); };
        Controller controller(new QWidget, std::move(callbacks), f.platform(), f.scheduler, f.scheduler);
        QVERIFY(!controller.hasOutsideClickMonitor());
        controller.show();
        QCoreApplication::processEvents();
        QTest::simulateEvent(controller.window().windowHandle(), true, Qt::Key_Return, {}, "\r", false);
        QTest::simulateEvent(controller.window().windowHandle(), true, Qt::Key_Escape, {}, "\x1b", false);
        QCOMPARE(log, (QStringList{"commit", "cancel"}));
        int completions = 0;
        controller.hide([&completions] { ++completions; });
        f.scheduler.advance(1);
        QCOMPARE(completions, 1);
    }

    void anOwnerMayEndThePanelFromItsCallbacks()
    {
        // The switcher tears its panel down when it cancels; the key and click that led there
        // must not touch the controller afterwards.
        test::SimFixture f;
        std::unique_ptr<Controller> controller;
        int cancels = 0;
        const auto make = [&] {
            Controller::Callbacks callbacks;
            callbacks.onCancel = [&] {
                ++cancels;
                // The controller is destroyed inside its own callback, while the Escape handling
                // or the click dispatch that called it is still on the stack.
                controller.reset();
            };
            // Returning false declines Escape, so the panel goes on to cancel, which is what tears
            // the controller down.
            callbacks.onEscape = [] { return false; };
            controller =
                std::make_unique<Controller>(new QWidget, std::move(callbacks), f.platform(), f.scheduler, f.scheduler);
        };
        make();
        controller->show();
        QCoreApplication::processEvents();
        QTest::simulateEvent(controller->window().windowHandle(), true, Qt::Key_Escape, {}, "\x1b", false);
        QVERIFY(!controller);
        // The second controller is never shown, yet a click in another application still reaches
        // its monitor and cancels.
        make();
        f.desktop.globalEventMonitors().mouseDownInOtherApplication(platform::GlobalEventMonitors::leftMouseDown, {});
        QVERIFY(!controller);
        QCOMPARE(cancels, 2);
    }
};

// QTEST_MAIN creates a full QApplication, which the tests need for widgets, active windows and
// focus.
QTEST_MAIN(TestSwitcherPanel)
#include "tst_switcherpanel.moc"
