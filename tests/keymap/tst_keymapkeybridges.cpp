#include "keymap/KeyPointerCursorInstaller.h"
#include "keymap/KeyRightClickMonitor.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace quillora;

namespace {

// A widget that counts the right-button presses that reach it.
class PressTarget : public QWidget {
public:
    using QWidget::QWidget;
    int rightPresses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton)
            ++rightPresses;
        event->accept();
    }
};

// Two windows of the program; the key sits inside the first, on a panel that fills it.
struct Windows {
    Windows()
    {
        for (QWidget* window : {&first, &second}) {
            window->resize(300, 200);
            window->show();
        }
        panel = new PressTarget(&first);
        panel->setGeometry(0, 0, 300, 200);
        key = new PressTarget(panel);
        key->setGeometry(40, 30, 80, 50);
        panel->show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(&first) && QTest::qWaitForWindowExposed(&second); }

    static void rightClick(QWidget& window, QPoint point)
    {
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, point);
    }

    QWidget first;
    QWidget second;
    PressTarget* panel = nullptr;
    PressTarget* key = nullptr;
};

bool showsPointingHand(const QWidget& widget)
{
    return widget.cursor().shape() == Qt::PointingHandCursor;
}

} // namespace

class TestKeymapKeyBridges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pointingHandFollowsEnabledAndSize()
    {
        Windows w;
        QVERIFY(w.exposed());
        auto* label = new QWidget(w.key); // a child without a cursor of its own
        label->setGeometry(10, 10, 20, 20);
        label->show();
        auto* installer = new KeyPointerCursorInstaller(*w.key, true);

        QVERIFY(installer->showsPointingHand());
        QVERIFY(showsPointingHand(*w.key));
        QVERIFY(showsPointingHand(*label));
        QVERIFY(!showsPointingHand(*w.panel));

        // Moved and resized, as a resized panel moves every key: the cursor goes with it.
        w.key->setGeometry(150, 100, 60, 40);
        QVERIFY(showsPointingHand(*w.key));
        QVERIFY(installer->showsPointingHand());

        // An empty key shows none, and shows it again once it has a size.
        w.key->resize(0, 40);
        QVERIFY(!installer->showsPointingHand());
        QVERIFY(!showsPointingHand(*w.key));
        w.key->resize(60, 40);
        QVERIFY(showsPointingHand(*w.key));

        // Disabled: the window's normal cursor, also after another move.
        installer->setEnabled(false);
        QVERIFY(!w.key->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(w.key->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
        w.key->move(10, 10);
        QCOMPARE(w.key->cursor().shape(), Qt::ArrowCursor);
        installer->setEnabled(true);
        QVERIFY(showsPointingHand(*w.key));
    }

    void settingTheSameValueChangesNothing()
    {
        QWidget widget;
        widget.resize(40, 40);
        widget.setCursor(Qt::IBeamCursor); // set by the widget's owner
        KeyPointerCursorInstaller installer(widget);
        installer.setEnabled(false);
        QCOMPARE(widget.cursor().shape(), Qt::IBeamCursor);
        installer.setEnabled(true);
        QVERIFY(showsPointingHand(widget));
        widget.setCursor(Qt::IBeamCursor);
        installer.setEnabled(true);
        QCOMPARE(widget.cursor().shape(), Qt::IBeamCursor);
    }

    void rightClicksInsideTheKeyAreReportedAndGoOn_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("inSecondWindow");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("reports");
        QTest::newRow("inside") << true << false << QPoint(70, 50) << 1;
        QTest::newRow("top-left corner") << true << false << QPoint(40, 30) << 1;
        QTest::newRow("just right of it") << true << false << QPoint(121, 50) << 0;
        QTest::newRow("just above it") << true << false << QPoint(70, 29) << 0;
        QTest::newRow("elsewhere in the window") << true << false << QPoint(250, 150) << 0;
        QTest::newRow("same place in another window") << true << true << QPoint(70, 50) << 0;
        QTest::newRow("disabled") << false << false << QPoint(70, 50) << 0;
    }

    void rightClicksInsideTheKeyAreReportedAndGoOn()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, inSecondWindow);
        QFETCH(QPoint, point);
        QFETCH(int, reports);
        Windows w;
        QVERIFY(w.exposed());
        int reported = 0;
        auto* monitor = new KeyRightClickMonitor(*w.key, enabled, [&] { ++reported; });
        QVERIFY(monitor->isMonitoring());

        Windows::rightClick(inSecondWindow ? w.second : w.first, point);
        QCOMPARE(reported, reports);
        // Never swallowed: the widget under the pointer gets the press all the same.
        if (!inSecondWindow)
            QCOMPARE(w.key->rightPresses + w.panel->rightPresses, 1);

        // A left click is never a right-click.
        QTest::mouseClick(w.first.windowHandle(), Qt::LeftButton, {}, QPoint(70, 50));
        QCOMPARE(reported, reports);
    }

    void eachPressIsReportedOnce()
    {
        // A quick second press also makes a double-click event; it is still one press.
        Windows w;
        QVERIFY(w.exposed());
        int reported = 0;
        new KeyRightClickMonitor(*w.key, true, [&] { ++reported; });
        QTest::mouseDClick(w.first.windowHandle(), Qt::RightButton, {}, QPoint(70, 50));
        QCOMPARE(reported, 2);
        QCOMPARE(w.key->rightPresses, 2);
    }

    void theMonitorFollowsTheKeyBetweenWindows()
    {
        Windows w;
        QVERIFY(w.exposed());
        int reported = 0;
        auto* monitor = new KeyRightClickMonitor(*w.key, true, [&] { ++reported; });

        // Out of its window: no monitor, nothing reported.
        w.key->setParent(nullptr);
        QVERIFY(!monitor->isMonitoring());
        Windows::rightClick(w.first, QPoint(70, 50));
        QCOMPARE(reported, 0);

        // Into the other window: reported there only.
        w.key->setParent(&w.second);
        w.key->setGeometry(40, 30, 80, 50);
        w.key->show();
        QVERIFY(monitor->isMonitoring());
        Windows::rightClick(w.first, QPoint(70, 50));
        QCOMPARE(reported, 0);
        Windows::rightClick(w.second, QPoint(70, 50));
        QCOMPARE(reported, 1);

        // Its parent carried into the first window takes it along.
        auto* holder = new QWidget(&w.second);
        holder->setGeometry(0, 0, 300, 200);
        w.key->setParent(holder);
        w.key->show();
        holder->show();
        holder->setParent(&w.first);
        holder->show();
        QVERIFY(monitor->isMonitoring());
        Windows::rightClick(w.second, QPoint(70, 50));
        QCOMPARE(reported, 1);
        Windows::rightClick(w.first, QPoint(70, 50));
        QCOMPARE(reported, 2);
    }

    void aDestroyedKeyLeavesNoMonitor()
    {
        Windows w;
        QVERIFY(w.exposed());
        int reported = 0;
        QPointer<KeyRightClickMonitor> monitor = new KeyRightClickMonitor(*w.key, true, [&] {
            ++reported;
            delete w.key; // the action may take the key down
        });
        Windows::rightClick(w.first, QPoint(70, 50));
        QCOMPARE(reported, 1);
        QVERIFY(monitor.isNull());
        Windows::rightClick(w.first, QPoint(70, 50));
        QCOMPARE(reported, 1);
        // Both presses still went on, to what was under the pointer by then.
        QCOMPARE(w.panel->rightPresses, 2);
    }
};

QTEST_MAIN(TestKeymapKeyBridges)
#include "tst_keymapkeybridges.moc"
