// The demo driven from a host keyboard: a virtual X display of the test's own, keys typed on it
// through XTest, and the program on the demo desktop answering them as it answers the Mac's
// keyboard. Skips, saying why, where the virtual display cannot start.
#include "app/HostKeyPlaces.h"
#include "input/KeyEventCodes.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapOverlayManager.h"
#include "platform/sim/SimHostKeyboard.h"
#include "support/DemoFixture.h"
#include "support/VirtualDisplay.h"

#include <QApplication>
#include <QTest>

#ifdef QUILLORA_HOST_X11
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

using namespace quillora;

namespace {

test::VirtualDisplay* g_display = nullptr;

#ifdef QUILLORA_HOST_X11
// Another client of the display that types as the user would.
class Typist {
public:
    explicit Typist(const QString& display)
        : m_display(XOpenDisplay(display.toLatin1().constData()))
    { }
    ~Typist()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool isConnected() const { return m_display != nullptr; }
    void press(KeySym key) { send(key, true); }
    void release(KeySym key) { send(key, false); }
    void tap(KeySym key)
    {
        press(key);
        release(key);
    }
    /// Key events sent so far.
    quint64 typed() const { return m_typed; }

    /// Gives the keyboard's focus to a window of this client's, which counts the presses of `key`
    /// it gets (the key given first).
    void takeFocus(KeySym key = NoSymbol)
    {
        if (!m_window) {
            m_counted = XKeysymToKeycode(m_display, key);
            m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
            XSelectInput(m_display, m_window, KeyPressMask);
            XMapWindow(m_display, m_window);
            XSync(m_display, False);
        }
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    /// The presses of the counted key the window got.
    int pressesSeen()
    {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == KeyPress && event.xkey.keycode == m_counted)
                ++m_seen;
        }
        return m_seen;
    }

private:
    void send(KeySym key, bool isPress)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), isPress, CurrentTime);
        XSync(m_display, False);
        ++m_typed;
    }

    Display* m_display = nullptr;
    quint64 m_typed = 0;
    Window m_window = 0;
    unsigned int m_counted = 0;
    int m_seen = 0;
};
#endif

// The demo as `make run` builds it, with the host keyboard on the test's display.
struct HostKeyboardDemo : test::DemoFixture {
    explicit HostKeyboardDemo(const std::function<void(UserDefaults&)>& prepare = {})
        : DemoFixture(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")}, prepare),
          keyboard(desktop, scheduler, hostKeyPlaces(*desktop.platform().inputSources))
    {
        settle();
        desktop.recorder().clear();
    }

#ifdef QUILLORA_HOST_X11
    /// Waits (10 s at most) until the feed has had every key `typist` typed, then lets the
    /// program do what the taps queued; false when a key went missing or came twice.
    bool fed(const Typist& typist)
    {
        const bool all = QTest::qWaitFor([&] { return keyboard.feed().hostEventCount() >= typist.typed(); }, 10000);
        settle();
        return all && keyboard.feed().hostEventCount() == typist.typed();
    }
#endif

    sim::SimHostKeyboard keyboard;
};

} // namespace

class TestDemoHostKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (g_display->name.isEmpty())
            QSKIP(qPrintable(QStringLiteral("No virtual X display for the host keyboard: ") + g_display->problem));
    }

#ifdef QUILLORA_HOST_X11
    // Alt held, Tab, Tab, Alt let go: the switcher shows on the second Tab's way and raises the
    // window two steps down the recency order, as Option-Tab-Tab does.
    void altTabTabSwitchesWindows()
    {
        HostKeyboardDemo f;
        QVERIFY(f.keyboard.feed().isActive());
        Typist typist(g_display->name);
        QVERIFY(typist.isConnected());
        typist.takeFocus(XK_Tab);

        typist.press(XK_Alt_L);
        typist.tap(XK_Tab);
        QVERIFY(f.fed(typist));
        f.scheduler.advance(0.14);
        f.settle();
        QVERIFY(f.switcher().isVisible());
        const QList<RecentWindow> recent = f.switcher().store().windows();
        QVERIFY(recent.size() > 2);

        typist.tap(XK_Tab);
        QVERIFY(f.fed(typist));
        const auto chosen = f.switcher().store().selectedWindow();
        QVERIFY(chosen);
        QCOMPARE(chosen->id, recent.at(2).id);

        typist.release(XK_Alt_L);
        QVERIFY(f.fed(typist));
        f.scheduler.advance(RecentWindowsStore::activationDelay);
        f.settle();
        QVERIFY(!f.switcher().isVisible());
        QVERIFY(f.desktop.recorder().take().contains(QStringLiteral("ax-action window %1 AXRaise").arg(chosen->id)));

        // The first Tab reached the focused window before the program had answered it; from then
        // on Alt+Tab is the program's alone, while Tab by itself still reaches the window.
        QCOMPARE(typist.pressesSeen(), 1);
        typist.takeFocus();
        typist.tap(XK_Tab);
        QVERIFY(f.fed(typist));
        QCOMPARE(typist.pressesSeen(), 2);
        typist.press(XK_Alt_L);
        typist.tap(XK_Tab);
        typist.release(XK_Alt_L);
        QVERIFY(f.fed(typist));
        QCOMPARE(typist.pressesSeen(), 2);
    }

    // Ctrl and Super pressed together and let go show the Keymap; the same again hides it.
    void ctrlSuperTogglesTheKeymap()
    {
        HostKeyboardDemo f;
        Typist typist(g_display->name);
        QVERIFY(typist.isConnected());
        KeymapOverlayManager& keymap = f.app->appState().keymapOverlayManager();
        const auto chord = [&] {
            typist.press(XK_Control_L);
            typist.press(XK_Super_L);
            typist.release(XK_Super_L);
            typist.release(XK_Control_L);
            return f.fed(typist);
        };
        QVERIFY(chord());
        QVERIFY(keymap.isVisible());
        QCOMPARE(keymap.model().activeApplicationName(), QStringLiteral("Preview"));
        QVERIFY(chord());
        QVERIFY(!keymap.isVisible());
    }

    // Ctrl+L is the louder key of the keyboard controls: the volume goes up by the system's own
    // media key.
    void ctrlLRaisesTheVolume()
    {
        HostKeyboardDemo f(
            [](UserDefaults& defaults) { defaults.setBool(QStringLiteral("volumeBrightnessEnabled"), true); });
        Typist typist(g_display->name);
        QVERIFY(typist.isConnected());
        typist.press(XK_Control_L);
        typist.tap(XK_l);
        typist.release(XK_Control_L);
        QVERIFY(f.fed(typist));
        QStringList mediaKeys = f.desktop.recorder().take();
        mediaKeys.removeIf([](const QString& line) { return !line.startsWith(QStringLiteral("media-key ")); });
        QCOMPARE(mediaKeys,
                 (QStringList{"media-key type=14 subtype=8 data1=0xa00 data2=-1 flags=0xa",
                              "media-key type=14 subtype=8 data1=0xb00 data2=-1 flags=0xb"}));
    }
#else
    void hostKeyboard()
    { }
#endif
};

int main(int argc, char** argv)
{
    // The display starts before the application connects to it.
#ifdef QUILLORA_HOST_X11
    test::VirtualDisplay display;
#else
    test::VirtualDisplay display(
        QStringLiteral("built without X11 (scripts/bootstrap installs libx11-dev, libxi-dev, libxtst-dev)"));
#endif
    g_display = &display;
    display.useForApplication();
    QApplication app(argc, argv);
    TestDemoHostKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demohostkeyboard.moc"
