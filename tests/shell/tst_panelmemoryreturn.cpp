#include "base/ManualScheduler.h"
#include "base/PixelMemory.h"
#include "shell/PanelMemoryReturn.h"

#include <QTest>
#include <QWidget>

using namespace quillora;

namespace {

/// Pixels of a large picture that went: they are kept for reuse until memory is given back,
/// which makes a return visible.
void leaveSparePixels()
{
    PixelMemory::image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
    QVERIFY(PixelMemory::spareBytes() > 0);
}

} // namespace

class TestPanelMemoryReturn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PixelMemory::releaseSpare(); }

    void whatPanelsFreedGoesBackOnceTheyHaveAllClosedAWhile_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("returned");
        // "show", "close": a panel's visibility changes; "wait N": N tenths of the delay pass;
        // "shown", "hidden": a panel window is on the screen (fading out, or shown by another
        // way) or leaves it; "tour shown", "tour hidden": the same for a second one, the tour,
        // whose content lets go of memory late ("freed later"); "used": memory is kept for reuse
        // again (a second return would give it back).
        QTest::newRow("closed, then the whole delay") << QStringList{"show", "close", "wait 10"} << true;
        QTest::newRow("closed, not long enough") << QStringList{"show", "close", "wait 9"} << false;
        QTest::newRow("shown again before the delay")
            << QStringList{"show", "close", "wait 5", "show", "wait 10"} << false;
        QTest::newRow("the delay counts from the last closing")
            << QStringList{"show", "close", "wait 5", "show", "close", "wait 6"} << false;
        QTest::newRow("after the last closing")
            << QStringList{"show", "close", "wait 5", "show", "close", "wait 10"} << true;
        QTest::newRow("a panel window still on the screen")
            << QStringList{"show", "close", "shown", "wait 10"} << false;
        QTest::newRow("nothing shown since the start") << QStringList{"close", "wait 10"} << false;
        QTest::newRow("freed later, nothing shows") << QStringList{"freed later"} << true;
        QTest::newRow("freed later while the tour shows") << QStringList{"show", "tour shown", "freed later"} << true;
        QTest::newRow("the tour closes after a return while it showed")
            << QStringList{"show", "tour shown", "freed later", "used", "tour hidden", "close", "wait 10"} << true;
        QTest::newRow("freed later while a panel shows")
            << QStringList{"show", "shown", "tour shown", "freed later", "wait 10"} << false;
        QTest::newRow("freed later while a panel shows, which then closes")
            << QStringList{"show", "shown", "freed later", "wait 10", "hidden", "close", "wait 10"} << true;
        QTest::newRow("freed later after a closing: not before the closing's time")
            << QStringList{"show", "close", "wait 5", "freed later", "wait 4"} << false;
        QTest::newRow("freed later after a closing: at the closing's time")
            << QStringList{"show", "close", "wait 5", "freed later", "wait 5"} << true;
        QTest::newRow("freed later after a closing: once")
            << QStringList{"show", "close", "wait 5", "freed later", "wait 5", "used", "wait 10"} << false;
    }

    void whatPanelsFreedGoesBackOnceTheyHaveAllClosedAWhile()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, returned);
        ManualScheduler scheduler;
        QWidget panel;
        QWidget tour;
        for (QWidget* window : {&panel, &tour})
            window->setAttribute(Qt::WA_DontShowOnScreen);
        PanelMemoryReturn memory(scheduler, [&] { return QList<const QWidget*>{&panel, &tour}; });
        leaveSparePixels();
        for (const QString& step : std::as_const(steps)) {
            if (step == QLatin1String("show")) {
                memory.panelVisibilityChanged(true);
            } else if (step == QLatin1String("close")) {
                memory.panelVisibilityChanged(false);
            } else if (step == QLatin1String("shown")) {
                panel.show();
            } else if (step == QLatin1String("hidden")) {
                panel.hide();
            } else if (step == QLatin1String("tour shown")) {
                tour.show();
            } else if (step == QLatin1String("tour hidden")) {
                tour.hide();
            } else if (step == QLatin1String("freed later")) {
                memory.memoryFreedLater(&tour);
            } else if (step == QLatin1String("used")) {
                leaveSparePixels();
            } else {
                scheduler.advance(PanelMemoryReturn::DefaultDelay * step.section(u' ', 1).toInt() / 10 + 1e-9);
            }
        }
        QCOMPARE(PixelMemory::spareBytes() == 0, returned);
    }

    // A return that found a panel on the screen comes after that panel's closing instead.
    void aReturnPutOffByAShowingPanelComesAfterItCloses()
    {
        ManualScheduler scheduler;
        QWidget panel;
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        PanelMemoryReturn memory(scheduler, [&panel] { return QList<const QWidget*>{&panel}; });
        leaveSparePixels();
        memory.panelVisibilityChanged(true);
        panel.show();
        memory.panelVisibilityChanged(false); // the fade still runs
        scheduler.advance(PanelMemoryReturn::DefaultDelay);
        QVERIFY(PixelMemory::spareBytes() > 0);
        QVERIFY(!memory.isPending());
        panel.hide();
        memory.panelVisibilityChanged(false);
        QVERIFY(memory.isPending());
        scheduler.advance(PanelMemoryReturn::DefaultDelay);
        QCOMPARE(PixelMemory::spareBytes(), 0);
    }

    // The owner may go with a return still waiting.
    void aWaitingReturnGoesWithItsOwner()
    {
        ManualScheduler scheduler;
        {
            PanelMemoryReturn memory(scheduler, [] { return QList<const QWidget*>(); });
            memory.panelVisibilityChanged(true);
            memory.panelVisibilityChanged(false);
            QVERIFY(memory.isPending());
        }
        leaveSparePixels();
        scheduler.advance(PanelMemoryReturn::DefaultDelay * 2);
        QVERIFY(PixelMemory::spareBytes() > 0);
        QCOMPARE(scheduler.pendingCount(), 0);
    }
};

QTEST_MAIN(TestPanelMemoryReturn)
#include "tst_panelmemoryreturn.moc"
