#include "input/KeyEventCodes.h"
#include "platform/sim/SimDesktop.h"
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

} // namespace

class TestSimHostHotKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostCombination_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<quint32>("keysym"); // 0: not mapped
        QTest::addColumn<int>("hostModifiers");
        QTest::newRow("Control-Option-Tab: Ctrl+Alt+Tab")
            << quint32(KeyCode::tab) << (control | option) << 0xff09u << 0x0c;
        QTest::newRow("Command-Shift-T: Super+Shift+t") << 17u << (command | shift) << quint32('t') << 0x41;
        QTest::newRow("Option-Command-Space") << quint32(KeyCode::space) << (option | command) << quint32(' ') << 0x48;
        QTest::newRow("F5 alone") << 96u << 0u << 0xffc2u << 0;
        QTest::newRow("F20") << 90u << 0u << 0xffd1u << 0;
        QTest::newRow("digit 5") << 23u << control << quint32('5') << 0x04;
        QTest::newRow("B after the gap in the letters") << 11u << control << quint32('b') << 0x04;
        QTest::newRow("Down arrow") << 125u << option << 0xff54u << 0x08;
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

    // Away from an X display nothing is grabbed, and the registry works as before.
    void offscreenItStaysOut()
    {
        sim::SimDesktop desktop;
        SimHostHotKeys host(desktop.hotKeys());
        QVERIFY(!host.isActive());
        platform::HotKeys::EventHotKeyRef ref = 0;
        QCOMPARE(desktop.hotKeys().registerEventHotKey(KeyCode::tab, control | option, {0x51546162, 1}, 0, &ref),
                 platform::OSStatus(0));
        QCOMPARE(desktop.hotKeys().ownRegistrations().size(), 1);
    }
};

QTEST_MAIN(TestSimHostHotKeys)
#include "tst_simhosthotkeys.moc"
