// Where a status item's menu opens, and how a second click on its icon closes it. The clicks are
// tried on a virtual X display of the test's own, where the open menu holds the pointer as it
// does on the demo's display; they skip, saying why, where it cannot start.
#include "platform/sim/StatusMenuPopup.h"
#include "support/VirtualDisplay.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <functional>

using quillora::sim::StatusMenuPopup;

namespace {

quillora::test::VirtualDisplay* g_display = nullptr;

// The icon in the host's tray: a press on it is the tray's click, which opens or closes the menu.
class TrayIcon : public QWidget {
public:
    std::function<void()> onPress;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        ++presses;
        if (onPress)
            onPress();
    }
};

// A tray icon in the top right of the screen, its menu of two entries, and the popup between them.
struct TrayFixture {
    TrayIcon icon;
    QMenu menu;
    StatusMenuPopup popup{[this] { return icon.geometry(); }};
    QSignalSpy chosen{&menu, &QMenu::triggered};

    TrayFixture()
    {
        menu.addAction(QStringLiteral("Show Window Switcher"));
        menu.addAction(QStringLiteral("Quit"));
        popup.setMenu(&menu);
        icon.onPress = [this] { popup.toggle(); };
        icon.setWindowFlag(Qt::FramelessWindowHint);
        icon.setGeometry(600, 0, 28, 32);
        icon.show();
    }

    // A click at a point on the screen, delivered as the window system delivers it: to the open
    // menu while there is one (it holds the pointer), else to the window there.
    void clickAt(QWidget& receiver, QPoint global)
    {
        QCursor::setPos(global);
        QTest::mouseClick(receiver.windowHandle(), Qt::LeftButton, {}, receiver.mapFromGlobal(global));
    }
};

} // namespace

class TestStatusMenuPopup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuPosition_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QPoint>("position");

        const QRect main(0, 0, 1728, 1117);
        const QSize icon(28, 32);
        // The menu is 240 by 300 throughout.
        QTest::newRow("top bar, middle: below, left edges aligned")
            << QRect(QPoint(800, 0), icon) << main << Qt::LeftToRight << QPoint(800, 32);
        QTest::newRow("top right corner: below, right edges aligned")
            << QRect(QPoint(1700, 0), icon) << main << Qt::LeftToRight << QPoint(1488, 32);
        QTest::newRow("top left corner") << QRect(QPoint(0, 0), icon) << main << Qt::LeftToRight << QPoint(0, 32);
        QTest::newRow("bottom edge: above")
            << QRect(QPoint(800, 1085), icon) << main << Qt::LeftToRight << QPoint(800, 785);
        QTest::newRow("bottom right corner: above, right edges aligned")
            << QRect(QPoint(1700, 1085), icon) << main << Qt::LeftToRight << QPoint(1488, 785);
        QTest::newRow("left edge, low down: above")
            << QRect(QPoint(0, 900), icon) << main << Qt::LeftToRight << QPoint(0, 600);
        QTest::newRow("left edge, high up: below")
            << QRect(QPoint(0, 100), icon) << main << Qt::LeftToRight << QPoint(0, 132);
        QTest::newRow("second screen on the right, its top right")
            << QRect(QPoint(3620, 0), icon) << QRect(1728, 0, 1920, 1080) << Qt::LeftToRight << QPoint(3408, 32);
        QTest::newRow("second screen on the right, its top left: not pulled onto the first")
            << QRect(QPoint(1728, 0), icon) << QRect(1728, 0, 1920, 1080) << Qt::LeftToRight << QPoint(1728, 32);
        QTest::newRow("second screen above the first, its bottom edge")
            << QRect(QPoint(900, -32), icon) << QRect(0, -1080, 1920, 1080) << Qt::LeftToRight << QPoint(900, -332);
        QTest::newRow("right to left: right edges aligned")
            << QRect(QPoint(800, 0), icon) << main << Qt::RightToLeft << QPoint(588, 32);
        QTest::newRow("right to left, top left corner: left edges aligned")
            << QRect(QPoint(0, 0), icon) << main << Qt::RightToLeft << QPoint(0, 32);
        QTest::newRow("no room above or below: inside the screen, towards the roomier side")
            << QRect(QPoint(100, 180), icon) << QRect(0, 0, 800, 400) << Qt::LeftToRight << QPoint(100, 100);
        QTest::newRow("an icon reported off the screen: the menu stays on it")
            << QRect(QPoint(5000, 5000), icon) << main << Qt::LeftToRight << QPoint(1488, 817);
    }

    void menuPosition()
    {
        QFETCH(QRect, icon);
        QFETCH(QRect, screen);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QPoint, position);
        QCOMPARE(StatusMenuPopup::position(icon, QSize(240, 300), screen, direction), position);
    }

    void aClickOnTheIconOpensTheMenuUnderItAndASecondClickClosesIt()
    {
        if (g_display->name.isEmpty())
            QSKIP(qPrintable(QStringLiteral("No virtual X display: ") + g_display->problem));
        TrayFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.icon));
        f.clickAt(f.icon, f.icon.geometry().center());
        QTRY_VERIFY_WITH_TIMEOUT(f.menu.isVisible(), 5000);
        QCOMPARE(f.menu.pos(), QPoint(600, 32));
        QCOMPARE(f.menu.activeAction(), nullptr);
        QTest::keyClick(&f.menu, Qt::Key_Down);
        QCOMPARE(f.menu.activeAction(), f.menu.actions().first());

        f.clickAt(f.menu, f.icon.geometry().center());
        QVERIFY(!f.menu.isVisible());
        // A press handed on to the icon would arrive now and open the menu again.
        QCoreApplication::processEvents();
        QVERIFY(!f.menu.isVisible());
        QCOMPARE(f.icon.presses, 1);
        QCOMPARE(f.chosen.count(), 0);

        // A third click opens it again, still with nothing highlighted.
        f.clickAt(f.icon, f.icon.geometry().center());
        QTRY_VERIFY_WITH_TIMEOUT(f.menu.isVisible(), 5000);
        QCOMPARE(f.menu.pos(), QPoint(600, 32));
        QCOMPARE(f.menu.activeAction(), nullptr);
    }

    void aMenuTheTrayOpenedAtThePointerMovesUnderTheIcon()
    {
        if (g_display->name.isEmpty())
            QSKIP(qPrintable(QStringLiteral("No virtual X display: ") + g_display->problem));
        TrayFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.icon));
        f.menu.popup(QPoint(614, 16));
        QTRY_VERIFY_WITH_TIMEOUT(f.menu.isVisible(), 5000);
        f.popup.placeUnderIcon();
        QCOMPARE(f.menu.pos(), QPoint(600, 32));
        f.popup.toggle();
        QVERIFY(!f.menu.isVisible());
    }
};

int main(int argc, char** argv)
{
    // The display starts before the application connects to it.
    quillora::test::VirtualDisplay display;
    g_display = &display;
    display.useForApplication();
    QApplication app(argc, argv);
    TestStatusMenuPopup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_statusmenupopup.moc"
