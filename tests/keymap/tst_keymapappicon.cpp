#include "catalog/AppIconCache.h"
#include "keymap/KeymapAppIcon.h"

#include "support/KeymapIconFixture.h"
#include "support/Rendering.h"

#include <QTest>

#include <cmath>

using namespace quillora;

namespace {

using IconFixture = test::KeymapIconFixture;

QColor centreOf(QWidget& view, qreal ratio = 1)
{
    const QImage image = test::rendered(view, ratio);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The placeholder is scaled into the view, so its pixels may differ by a step of rounding.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
}

QColor placeholderCentre(AppIconCache& icons)
{
    const QImage& placeholder = icons.placeholder();
    return placeholder.pixelColor(placeholder.width() / 2, placeholder.height() / 2);
}

} // namespace

class TestKeymapAppIcon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometryFollowsSizeAndRenderScale_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("renderScale");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("shadowRadius");
        QTest::newRow("small: both radii at their minimum") << 10.0 << 1.0 << QRectF(0, 0, 10, 10) << 3.0 << 1.0;
        QTest::newRow("shrunk art centred in the full square")
            << 64.0 << 0.8 << QRectF(6.4, 6.4, 51.2, 51.2) << 11.264 << 4.096;
        QTest::newRow("held-key card") << 52.0 << 1.0 << QRectF(0, 0, 52, 52) << 11.44 << 4.16;
        QTest::newRow("scale that is not a number counts as 1")
            << 34.0 << qQNaN() << QRectF(0, 0, 34, 34) << 7.48 << 2.72;
        QTest::newRow("negative size draws nothing") << -5.0 << 1.0 << QRectF(0, 0, 0, 0) << 3.0 << 1.0;
    }

    void geometryFollowsSizeAndRenderScale()
    {
        QFETCH(double, size);
        QFETCH(double, renderScale);
        QFETCH(QRectF, frame);
        QFETCH(double, radius);
        QFETCH(double, shadowRadius);
        const KeymapAppIcon::Geometry g = KeymapAppIcon::iconGeometry(size, renderScale);
        QCOMPARE(g.imageFrame, frame);
        QCOMPARE(g.side, frame.width());
        QCOMPARE(g.cornerRadius, radius);
        QCOMPARE(g.shadowRadius, shadowRadius);
        QCOMPARE(g.shadowOffset, QPointF(0, 1));
    }

    void placeholderUntilTheIconArrivesThenItsRenderScale()
    {
        IconFixture t;
        const ApplicationItem blue = t.addApp("Blue", Qt::blue);
        KeymapAppIcon view(t.icons, blue, 64);
        QCOMPARE(view.size(), QSize(64, 64));
        QCOMPARE(t.iconReads(), 0); // nothing is loaded before the view is shown

        view.show();
        QVERIFY(!view.icon());
        QCOMPARE(view.renderScale(), 1.0);
        QVERIFY(near(centreOf(view), placeholderCentre(t.icons)));

        t.finishLoads();
        QVERIFY(view.icon());
        QCOMPARE(centreOf(view), QColor(Qt::blue));
        // Art filling its whole canvas overflows the icon outline: it is drawn smaller, in the
        // middle of the same 64-point view, with its shadow just below.
        const double scale = view.renderScale();
        QVERIFY(scale < 0.8);
        QCOMPARE(scale, t.icons.renderScale(blue));
        const QRectF frame = view.iconGeometry().imageFrame;
        QCOMPARE(frame.center(), QPointF(32, 32));
        const QImage image = test::rendered(view);
        QCOMPARE(image.pixelColor(1, 32).alpha(), 0); // outside the art
        QVERIFY(image.pixelColor(4, 32).alpha() < 32); // its faint shadow
        QCOMPARE(image.pixelColor(int(frame.left()) + 2, 32), QColor(Qt::blue)); // inside it
        const QColor shadow = image.pixelColor(32, int(std::ceil(frame.bottom())) + 1);
        QVERIFY(shadow.alpha() > 0 && shadow.alpha() < 128 && shadow.blue() == 0);
        // The rounded corner: the frame's very corner stays clear.
        QCOMPARE(image.pixelColor(frame.topLeft().toPoint() + QPoint(1, 1)).blue(), 0);
    }

    void cachedIconIsDrawnInTheFirstPass()
    {
        IconFixture t;
        const ApplicationItem green = t.addApp("Green", Qt::green);
        t.icons.loadIcon(green);
        t.finishLoads();
        const int reads = t.iconReads();

        KeymapAppIcon view(t.icons, green, 34);
        view.show(); // no turn of the main queue before drawing
        QVERIFY(view.icon());
        QCOMPARE(centreOf(view), QColor(Qt::green));
        QCOMPARE(centreOf(view, 2), QColor(Qt::green)); // at a Retina display's density too
        QCOMPARE(t.iconReads(), reads);
        QCOMPARE(t.f.scheduler.pendingCount(), 0);
    }

    void anotherApplicationStartsFromThePlaceholderAndIgnoresALateIcon()
    {
        IconFixture t;
        const ApplicationItem red = t.addApp("Red", Qt::red);
        const ApplicationItem green = t.addApp("Green", Qt::green);
        KeymapAppIcon view(t.icons, red, 64);
        view.show();
        t.finishLoads();
        QCOMPARE(centreOf(view), QColor(Qt::red));

        const ApplicationItem blue = t.addApp("Blue", Qt::blue);
        view.setApp(blue);
        t.icons.queue().runAll(); // Blue's icon is read; its delivery waits for the main queue
        view.setApp(green);
        QVERIFY(!view.icon());
        QCOMPARE(view.renderScale(), 1.0);
        t.f.scheduler.runPending(); // Blue's late delivery: not for this view any more
        QVERIFY(!view.icon());
        QVERIFY(near(centreOf(view), placeholderCentre(t.icons)));
        t.finishLoads();
        QCOMPARE(centreOf(view), QColor(Qt::green));

        // The same application again (a renamed record) keeps its icon.
        ApplicationItem renamed = green;
        renamed.name = "Green Renamed";
        view.setApp(renamed);
        QVERIFY(view.icon());
        QCOMPARE(view.app().name, QString("Green Renamed"));
    }
};

QTEST_MAIN(TestKeymapAppIcon)
#include "tst_keymapappicon.moc"
