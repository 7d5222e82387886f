#include "platform/sim/SimDesktop.h"
#include "tabs/BrowserWindowOcclusion.h"

#include <QTest>

#include <algorithm>
#include <limits>

using namespace quillora;

Q_DECLARE_METATYPE(QList<BrowserWindowLayer>)

namespace QTest {
template <>
char* toString(const BrowserWindowLayer& l)
{
    return qstrdup(QStringLiteral("#%1 pid %2 layer %3 alpha %4 %5,%6 %7x%8")
                       .arg(l.id)
                       .arg(l.processID)
                       .arg(l.layer)
                       .arg(l.alpha)
                       .arg(l.frame.x())
                       .arg(l.frame.y())
                       .arg(l.frame.width())
                       .arg(l.frame.height())
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {

constexpr platform::ProcessID ownPID = 1; // this program: its panels never cover
constexpr platform::ProcessID browserPID = 500;
constexpr platform::ProcessID editorPID = 600;
constexpr quint32 tested = 10;
const QRectF browserFrame(100, 100, 800, 600);

BrowserWindowLayer cover(quint32 id, const QRectF& frame, double alpha = 1.0, int layer = 0,
                         platform::ProcessID pid = editorPID)
{
    return BrowserWindowLayer{id, pid, layer, alpha, frame};
}

const BrowserWindowLayer browserWindow{tested, browserPID, 0, 1.0, browserFrame};

} // namespace

class TestBrowserWindowOcclusion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullyCovered_data()
    {
        QTest::addColumn<QList<BrowserWindowLayer>>("layers"); // front to back
        QTest::addColumn<bool>("covered");

        const QRectF larger(50, 50, 1000, 800);
        QTest::newRow("nothing in front") << QList{browserWindow, cover(20, larger)} << false;
        QTest::newRow("behind one larger opaque window") << QList{cover(20, larger), browserWindow} << true;
        QTest::newRow("behind two half-screen windows")
            << QList{cover(20, QRectF(0, 0, 500, 1000)), cover(21, QRectF(500, 0, 500, 1000)), browserWindow} << false;
        QTest::newRow("behind alpha 0.98") << QList{cover(20, larger, 0.98), browserWindow} << false;
        QTest::newRow("behind alpha 0.99") << QList{cover(20, larger, 0.99), browserWindow} << true;
        QTest::newRow("behind alpha that is not a number")
            << QList{cover(20, larger, std::numeric_limits<double>::quiet_NaN()), browserWindow} << false;
        QTest::newRow("behind a window of another layer") << QList{cover(20, larger, 1.0, 3), browserWindow} << false;
        QTest::newRow("behind this program's own panel")
            << QList{cover(20, larger, 1.0, 0, ownPID), browserWindow} << false;
        QTest::newRow("behind another window of the same browser")
            << QList{cover(20, larger, 1.0, 0, browserPID), browserWindow} << true;
        QTest::newRow("a cover that leaves the outer 1-point border free")
            << QList{cover(20, browserFrame.adjusted(1, 1, -1, -1)), browserWindow} << true;
        QTest::newRow("a cover that leaves 2 points free on one side")
            << QList{cover(20, browserFrame.adjusted(2, 1, -1, -1)), browserWindow} << false;
        QTest::newRow("a cover given with a negative size")
            << QList{cover(20, QRectF(1050, 850, -1000, -800)), browserWindow} << true;
    }

    void fullyCovered()
    {
        QFETCH(QList<BrowserWindowLayer>, layers);
        QFETCH(bool, covered);
        const auto result = BrowserWindowOcclusion::fullyCoveredWindowIDs({tested}, layers, ownPID);
        QCOMPARE(result, covered ? QSet<quint32>{tested} : QSet<quint32>{});
    }

    // Only the tested windows are reported, and a tested window covers those behind it as well.
    void testsSeveralWindowsAtOnce()
    {
        const QList layers{cover(20, QRectF(0, 0, 400, 400)), BrowserWindowLayer{11, browserPID, 0, 1.0, browserFrame},
                           BrowserWindowLayer{12, browserPID, 0, 1.0, browserFrame.adjusted(10, 10, -10, -10)},
                           BrowserWindowLayer{13, browserPID, 0, 1.0, QRectF(20, 20, 300, 300)},
                           BrowserWindowLayer{14, browserPID, 0, 1.0, QRectF(600, 600, 100, 100)}};
        QCOMPARE(BrowserWindowOcclusion::fullyCoveredWindowIDs({11, 12, 13}, layers, ownPID), (QSet<quint32>{12, 13}));
    }

    // The on-screen list, front to back, with the entries that cannot be used left out and the
    // defaults in place of a missing level or alpha.
    void currentLayersReadsTheOnScreenList()
    {
        sim::SimDesktop desktop;
        auto& server = desktop.windowServer();
        const auto add = [&](platform::ProcessID pid, const QRectF& bounds, auto change) {
            sim::SimWindowServer::Window window;
            window.ownerPID = pid;
            window.bounds = bounds;
            change(window);
            return server.addWindow(window);
        };
        const auto plain = [](sim::SimWindowServer::Window&) {};
        const quint32 front = add(editorPID, QRectF(0, 0, 500, 400), [](auto& w) { w.alpha = 0.5; });
        add(editorPID, QRectF(0, 0, 10, 10), [](auto& w) { w.removedKeys = {"kCGWindowNumber"}; });
        add(editorPID, QRectF(0, 0, 10, 10), [](auto& w) { w.removedKeys = {"kCGWindowOwnerPID"}; });
        add(editorPID, QRectF(0, 0, 10, 10), [](auto& w) { w.overrides = {{"kCGWindowNumber", "77"}}; });
        add(editorPID, QRectF(0, 0, 10, 10), [](auto& w) { w.overrides = {{"kCGWindowBounds", "0 0 10 10"}}; });
        add(editorPID, QRectF(0, 0, 10, 10), [](auto& w) { w.removedKeys = {"kCGWindowBounds"}; });
        add(editorPID, QRectF(0, 0, 10, 10), [](auto& w) { w.isOnscreen = false; });
        const quint32 menu = add(editorPID, QRectF(0, 0, 1728, 24), [](auto& w) { w.layer = 24; });
        const quint32 bare = add(browserPID, QRectF(10, 20, 30, 40), [](auto& w) {
            w.removedKeys = {"kCGWindowLayer", "kCGWindowAlpha"};
        });
        const quint32 odd = add(browserPID, browserFrame, [](auto& w) {
            w.overrides = {{"kCGWindowLayer", "3"}, {"kCGWindowAlpha", QVariant()}};
        });
        const quint32 back = add(browserPID, browserFrame, plain);

        const QList<BrowserWindowLayer> expected{{front, editorPID, 0, 0.5, QRectF(0, 0, 500, 400)},
                                                 {menu, editorPID, 24, 1.0, QRectF(0, 0, 1728, 24)},
                                                 {bare, browserPID, 0, 1.0, QRectF(10, 20, 30, 40)},
                                                 {odd, browserPID, 0, 1.0, browserFrame},
                                                 {back, browserPID, 0, 1.0, browserFrame}};
        QCOMPARE(BrowserWindowOcclusion::currentLayers(server), expected);

        server.setListUnavailable(true);
        QVERIFY(BrowserWindowOcclusion::currentLayers(server).isEmpty());
        server.setListUnavailable(false);
        server.setRawList(QVariant(QStringLiteral("not a list")));
        QVERIFY(BrowserWindowOcclusion::currentLayers(server).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBrowserWindowOcclusion)
#include "tst_browserwindowocclusion.moc"
