#include "input/GlobalInputSafety.h"
#include "input/HotKeyController.h"
#include "support/BrowserTabSwitcherFixture.h"
#include "support/InputTestSupport.h"
#include "tabs/BrowserTabSwitcherHotkeyMonitor.h"

#include <QTest>

using namespace quillora;
using namespace quillora::test;

namespace {

constexpr quint16 keyT = 17;
constexpr quint16 keyF5 = 96;

HotKeyShortcut key(quint16 code, quint64 modifiers, const QString& label = QStringLiteral("Tab"))
{
    return {code, modifiers, label};
}
const HotKeyShortcut controlOptionTab = key(KeyCode::tab, Control | Option);

/// The tab switcher's monitor over a Chrome window of three tabs, with the gate open and
/// Control-Option-Tab as the shortcut; `onWillShow` writes into `log`, beside the manager's
/// "shown" and "hidden".
struct Monitor : BrowserTabSwitcherFixture {
    Monitor()
    {
        chrome({window({"A", "B", "C"}, 1, {"11", "12", "13"})});
        settings.setBrowserTabSwitcherShortcut(controlOptionTab);
        safety.setEnabled(true);
        monitor = std::make_unique<BrowserTabSwitcherHotkeyMonitor>(
            settings, manager.get(), [this] { log.append("will show"); }, safety, desktop.platform(), scheduler);
    }

    /// Presses and releases the combination of `shortcut` on the desktop.
    void press(const HotKeyShortcut& shortcut = controlOptionTab)
    {
        const quint32 modifiers = HotKeyController::carbonModifiers(shortcut.modifierRawValue);
        desktop.hotKeys().press(shortcut.keyCode, modifiers);
        desktop.hotKeys().release(shortcut.keyCode, modifiers);
        settlePanel();
    }
    QStringList registrations() { return desktop.recorder().actionsWithPrefix("register-hotkey"); }
    static QString registration(const HotKeyShortcut& shortcut)
    {
        return QStringLiteral(" %1 0x%2 QTab/1")
            .arg(shortcut.keyCode)
            .arg(HotKeyController::carbonModifiers(shortcut.modifierRawValue), 0, 16);
    }

    GlobalInputSafety safety{scheduler, notifications};
    std::unique_ptr<BrowserTabSwitcherHotkeyMonitor> monitor;
};

} // namespace

class TestBrowserTabSwitcherMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validity_data()
    {
        QTest::addColumn<std::optional<HotKeyShortcut>>("shortcut");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<bool>("registers");
        QTest::newRow("Command-Shift-T") << std::optional(key(keyT, Command | Shift, "T")) << true << true;
        QTest::newRow("F5 alone") << std::optional(key(keyF5, 0, "F5")) << true << true;
        QTest::newRow("Shift-Tab") << std::optional(key(KeyCode::tab, Shift)) << true << false;
        QTest::newRow("Tab alone") << std::optional(key(KeyCode::tab, 0)) << true << false;
        QTest::newRow("modifiers alone") << std::optional(
            HotKeyShortcut{HotKeyShortcut::modifierOnlyKeyCode, Control | Option, ""})
                                         << true << false;
        QTest::newRow("no shortcut") << std::optional<HotKeyShortcut>() << true << false;
        QTest::newRow("gate off") << std::optional(key(keyT, Command | Shift, "T")) << false << false;
    }

    // Starting applies the current shortcut on the next turn; each change is applied the same way.
    // A shortcut that cannot be used takes the key away, hides the panel, stops the store's
    // background work and lets the panel go.
    void validity()
    {
        QFETCH(std::optional<HotKeyShortcut>, shortcut);
        QFETCH(bool, gate);
        QFETCH(bool, registers);
        Monitor m;
        m.monitor->start();
        QVERIFY(!m.monitor->isHotKeyRegistered()); // on the next turn
        m.settle();
        QCOMPARE(m.registrations(), QStringList{"register-hotkey k1" + Monitor::registration(controlOptionTab)});
        QVERIFY(m.tabs().isMonitoring());
        m.press();
        QVERIFY(m.manager->isVisible());

        m.desktop.recorder().clear();
        m.safety.setEnabled(gate);
        m.settings.setBrowserTabSwitcherShortcut(shortcut);
        m.settle();
        QCOMPARE(m.monitor->isHotKeyRegistered(), registers);
        QCOMPARE(m.manager->isVisible(), registers);
        QCOMPARE(m.tabs().isMonitoring(), registers);
        QCOMPARE(m.manager->isMonitoring(), registers);
        // The panel goes with the monitoring, once it has faded out.
        m.wait(1);
        QCOMPARE(m.manager->existingWindowController() != nullptr, registers);
        if (registers) {
            QCOMPARE(m.registrations(), QStringList{"register-hotkey k2" + Monitor::registration(*shortcut)});
            m.press(*shortcut);
            QVERIFY(!m.manager->isVisible());
        }
        QVERIFY(m.monitor->isStarted());
    }

    void recording_data()
    {
        QTest::addColumn<QString>("recorder");
        QTest::newRow("the tab switcher's own") << "tab switcher";
        QTest::newRow("the window switcher's") << "window switcher";
        QTest::newRow("the Keymap's") << "Keymap";
        QTest::newRow("the launcher's") << "launcher";
    }

    // While any recorder runs the key goes to the recorder; afterwards it is the switcher's again,
    // without a restart.
    void recording()
    {
        QFETCH(QString, recorder);
        Monitor m;
        const std::function<void(bool)> setRecording = [&](bool on) {
            if (recorder == "tab switcher")
                m.settings.setIsRecordingBrowserTabSwitcherShortcut(on);
            else if (recorder == "window switcher")
                m.settings.setIsRecordingWindowSwitcherShortcut(on);
            else if (recorder == "Keymap")
                m.settings.setIsRecordingKeymapShortcut(on);
            else
                m.settings.setIsRecordingLaunchpadShortcut(on);
        };
        m.monitor->start();
        m.settle();
        QVERIFY(m.monitor->isHotKeyRegistered());

        setRecording(true);
        // A press on its way before the key is taken away does nothing either.
        m.press();
        QVERIFY(!m.manager->isVisible());
        m.settle();
        QVERIFY(!m.monitor->isHotKeyRegistered());
        QVERIFY(m.tabs().isMonitoring());
        m.press();
        QVERIFY(m.log.isEmpty());

        setRecording(false);
        m.settle();
        QVERIFY(m.monitor->isHotKeyRegistered());
        m.press();
        QCOMPARE(m.log, (QStringList{"will show", "shown"}));
    }

    // A press shows a fresh presentation after the others made way, the next fades it out and
    // ends it, the third shows a fresh one again.
    void pressesToggle()
    {
        Monitor m;
        m.monitor->start();
        m.settle();
        m.press();
        QCOMPARE(m.log, (QStringList{"will show", "shown"}));
        QVERIFY(m.panelShows());
        QVERIFY(m.tabs().selectedTab());
        const qsizetype firstReads = m.reads().size();

        m.press();
        QCOMPARE(m.log.last(), QStringLiteral("hidden"));
        QVERIFY(!m.panelShows());
        QCOMPARE(m.tabs().selectedTabID(), std::nullopt);

        m.press();
        QCOMPARE(m.log, (QStringList{"will show", "shown", "hidden", "will show", "shown"}));
        QVERIFY(m.reads().size() > firstReads);
        QVERIFY(m.tabs().selectedTab());

        // A closed gate, or a manager that is gone, makes a press do nothing.
        m.log.clear();
        m.safety.setEnabled(false);
        m.desktop.hotKeys().press(KeyCode::tab, HotKeyController::carbonModifiers(Control | Option));
        QVERIFY(m.log.isEmpty());
        m.safety.setEnabled(true);
        m.manager.reset();
        m.desktop.hotKeys().press(KeyCode::tab, HotKeyController::carbonModifiers(Control | Option));
        QVERIFY(m.log.isEmpty());
    }

    // The action that runs before the show may show the switcher itself: it is not shown twice.
    void willShowMayShowItFirst()
    {
        Monitor m;
        BrowserTabSwitcherOverlayManager* manager = m.manager.get();
        m.monitor = std::make_unique<BrowserTabSwitcherHotkeyMonitor>(
            m.settings, manager, [manager] { manager->show(); }, m.safety, m.desktop.platform(), m.scheduler);
        m.monitor->start();
        m.settle();
        m.press();
        QCOMPARE(m.log, QStringList{"shown"});
    }

    void startAndStop()
    {
        Monitor m;
        m.monitor->start();
        m.monitor->start();
        m.settle();
        m.settings.setBrowserTabSwitcherShortcut(key(keyT, Command | Shift, "T"));
        m.settle();
        QCOMPARE(m.registrations().size(), 2); // the start's and the change's, each once
        const HotKeyController* controller = m.monitor->hotKeyController();
        m.press(key(keyT, Command | Shift, "T"));
        QVERIFY(m.manager->isVisible());

        // Stopping takes the key away, hides the panel and ends the background work; later
        // changes are not followed.
        m.monitor->stop();
        QVERIFY(!m.monitor->isHotKeyRegistered());
        QVERIFY(!m.manager->isVisible());
        QVERIFY(!m.tabs().isMonitoring());
        QCOMPARE(m.desktop.hotKeys().handlerCount(), 0);
        m.settings.setBrowserTabSwitcherShortcut(controlOptionTab);
        m.settle();
        QVERIFY(!m.monitor->isHotKeyRegistered());

        m.monitor->start();
        m.settle();
        QVERIFY(m.monitor->isHotKeyRegistered());
        QCOMPARE(m.monitor->hotKeyController(), controller);

        // Releasing the monitor stops it.
        m.press();
        QVERIFY(m.manager->isVisible());
        m.monitor.reset();
        QVERIFY(!m.manager->isVisible());
        QVERIFY(m.desktop.hotKeys().ownRegistrations().isEmpty());
        QVERIFY(!m.tabs().isMonitoring());
    }

    // A combination another application holds is given up without a word; the rest goes on.
    void aTakenCombinationIsDroppedSilently()
    {
        Monitor m;
        m.desktop.hotKeys().occupy(KeyCode::tab, HotKeyController::carbonModifiers(Control | Option), "Other");
        m.monitor->start();
        m.settle();
        QVERIFY(!m.monitor->isHotKeyRegistered());
        QVERIFY(m.tabs().isMonitoring());
        m.press();
        QVERIFY(!m.manager->isVisible());

        m.settings.setBrowserTabSwitcherShortcut(key(keyT, Command | Shift, "T"));
        m.settle();
        QVERIFY(m.monitor->isHotKeyRegistered());
    }
};

QTEST_MAIN(TestBrowserTabSwitcherMonitor)
#include "tst_browsertabswitchermonitor.moc"
