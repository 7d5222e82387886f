/*
 * Checks AppIconCache against a simulated platform and a bundle tree on disk: requests for one
 * application share a single load, callbacks arrive on the main scheduler in request order,
 * main-thread hits are answered at once, and only the bundle's own Resources are read, with a
 * 128×128 placeholder as fallback. It also checks AppIconContentScale, which finds the opaque
 * bounds of icon art and turns them into a render scale. Most tests use IconFixture's manual
 * queue, so each one steps the load queue with queue().runAll() and then the main scheduler with
 * runPending(). loadsOnRealThreads uses the default mode and waits for the queue to go idle.
 */
#include "catalog/AppIconCache.h"
#include "catalog/AppIconContentScale.h"

#include "support/BundleFixture.h"
#include "support/SimFixture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

#include <thread>

using namespace quillora;

namespace {

// Saves the image into an in-memory buffer so fixtures can place real encoded image files in a
// bundle.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// One application, Red, whose Info names Red.png, backed by a 512×512 red PNG; the cache runs in
// Manual mode, so no load runs until a test calls runAll.
struct IconFixture {
    IconFixture()
    {
        app = appAt(
            tree.addBundle("Apps/Red.app", {{"CFBundleIdentifier", "com.x.red"}, {"CFBundleIconFile", "Red.png"}}),
            "com.x.red");
        tree.addFile("Apps/Red.app/Contents/Resources/Red.png", encoded(filled({512, 512}, Qt::red), "PNG"));
    }

    // The name is set to the id, and the url is the bundle's local path.
    static ApplicationItem appAt(const QString& path, const QString& id)
    {
        ApplicationItem item;
        item.id = id;
        item.name = id;
        item.url = QUrl::fromLocalFile(path);
        return item;
    }

    // Counts recorded desktop actions that start with "icon "; the tests take this as the number
    // of icon loads done.
    int loads() { return f.desktop.recorder().actionsWithPrefix("icon ").size(); }

    test::SimFixture f;
    test::BundleFixture tree;
    // Declared after f and tree because members are built in declaration order, and the cache
    // needs the workspace and scheduler that f owns.
    AppIconCache icons{*f.platform().workspace, f.scheduler, WorkQueue::Mode::Manual};
    ApplicationItem app;
};

} // namespace

class TestAppIconCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both requests come before the load runs, so they join one queued load. Callbacks wait for
    // the main scheduler and then run in call order, and the 512×512 art comes back as 128×128.
    void twoRequestsShareOneLoadAndCompleteInOrder()
    {
        IconFixture t;
        QStringList log;
        QImage received;
        t.icons.loadIcon(t.app, [&](const QImage& icon) {
            log << "first";
            received = icon;
        });
        t.icons.loadIcon(t.app, [&](const QImage&) { log << "second"; });
        // runAll returns how many items ran; 1 shows that the second request did not queue a load
        // of its own.
        QCOMPARE(t.icons.queue().runAll(), 1);
        QCOMPARE(t.loads(), 1);
        QVERIFY(log.isEmpty()); // on the main queue, not on the load's thread
        t.f.scheduler.runPending();
        QCOMPARE(log, (QStringList{"first", "second"}));
        QCOMPARE(received.size(), QSize(128, 128));
        QCOMPARE(received.pixelColor(64, 64), QColor(Qt::red));
    }

    // A prefetch (no callback) followed by a real request still makes one load, gives one callback
    // and caches the image under the bundle id.
    void prefetchIsJoinedByALaterRequest()
    {
        IconFixture t;
        int calls = 0;
        t.icons.loadIcon(t.app);
        t.icons.loadIcon(t.app, [&](const QImage&) { ++calls; });
        t.icons.queue().runAll();
        t.f.scheduler.runPending();
        QCOMPARE(t.loads(), 1);
        QCOMPARE(calls, 1);
        QVERIFY(t.icons.cache().contains("com.x.red"));
    }

    void hitIsSynchronousOnTheMainThreadOnly()
    {
        IconFixture t;
        t.icons.loadIcon(t.app);
        t.icons.queue().runAll();
        QCOMPARE(t.f.scheduler.pendingCount(), 0); // a prefetch does not take a main-queue turn

        bool called = false;
        // The icon is cached by now, so a main-thread request calls back before loadIcon returns.
        t.icons.loadIcon(t.app, [&](const QImage&) { called = true; });
        QVERIFY(called);

        bool calledElsewhere = false;
        // The same hit from another thread is posted to the main scheduler instead, and it still
        // causes no second load.
        std::thread other([&] { t.icons.loadIcon(t.app, [&](const QImage&) { calledElsewhere = true; }); });
        other.join();
        QVERIFY(!calledElsewhere);
        t.f.scheduler.runPending();
        QVERIFY(calledElsewhere);
        QCOMPARE(t.loads(), 1);
    }

    // removeAll does not cancel a load that is already queued. Only a removeAll after the load has
    // finished empties the cache, so a later request loads again.
    void removeAllDuringALoad()
    {
        IconFixture t;
        int calls = 0;
        t.icons.loadIcon(t.app, [&](const QImage&) { ++calls; });
        t.icons.removeAll();
        t.icons.queue().runAll();
        t.f.scheduler.runPending();
        QCOMPARE(calls, 1); // the running load still completes and caches
        QVERIFY(t.icons.cache().contains("com.x.red"));

        t.icons.removeAll();
        QVERIFY(!t.icons.cache().contains("com.x.red"));
        t.icons.loadIcon(t.app, [&](const QImage&) { ++calls; });
        t.icons.queue().runAll();
        t.f.scheduler.runPending();
        QCOMPARE(t.loads(), 2);
        QCOMPARE(calls, 2);
    }

    void loadsOnRealThreads()
    {
        test::SimFixture f;
        test::BundleFixture tree;
        AppIconCache icons(*f.platform().workspace, f.scheduler);
        QList<ApplicationItem> apps;
        // 12 apps requested in 3 rounds give 36 callbacks but only 12 loads, because repeat
        // requests join a running load or hit the cache.
        for (int i = 0; i < 12; ++i)
            apps << IconFixture::appAt(tree.addApp(QString("Apps/App%1.app").arg(i), QString("com.x.%1").arg(i)),
                                       QString("com.x.%1").arg(i));
        QStringList done;
        for (int round = 0; round < 3; ++round)
            for (const auto& app : apps)
                icons.loadIcon(app, [&done, id = app.id](const QImage& icon) {
                    if (icon.size() == QSize(128, 128))
                        done << id;
                });
        icons.queue().waitForIdle();
        f.scheduler.runPending();
        QCOMPARE(done.size(), 36);
        QCOMPARE(f.desktop.recorder().actionsWithPrefix("icon ").size(), 12);
    }

    void iconsComeFromTheBundle_data()
    {
        QTest::addColumn<QString>("iconFile");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("expectGeneric");

        const QImage blue = filled({256, 256}, Qt::blue);
        QTest::newRow("png named with its extension") << "AppIcon.png"
                                                      << "AppIcon.png" << encoded(blue, "PNG") << false;
        QTest::newRow("png found without an extension") << "AppIcon"
                                                        << "AppIcon.png" << encoded(blue, "PNG") << false;
        // The icns row is added only when this Qt build can write ICNS.
        if (QImageWriter::supportedImageFormats().contains("icns"))
            QTest::newRow("icns found without an extension") << "AppIcon"
                                                             << "AppIcon.icns" << encoded(blue, "ICNS") << false;
        // An empty iconFile leaves CFBundleIconFile out of the Info entirely.
        QTest::newRow("no icon named") << ""
                                       << "AppIcon.png" << encoded(blue, "PNG") << true;
        QTest::newRow("icon file missing") << "Missing.png"
                                           << "AppIcon.png" << encoded(blue, "PNG") << true;
        QTest::newRow("corrupt icon file") << "AppIcon.png"
                                           << "AppIcon.png" << QByteArray("\x89PNG garbage") << true;
        // Blue is still expected, not Other.app's green, so the load takes Blue's own AppIcon.png
        // rather than following the relative path out of the bundle.
        QTest::newRow("a path leading out of the bundle") << "../../../Other.app/Contents/Resources/AppIcon.png"
                                                          << "AppIcon.png" << encoded(blue, "PNG") << false;
    }

    void iconsComeFromTheBundle()
    {
        QFETCH(QString, iconFile);
        QFETCH(QString, resource);
        QFETCH(QByteArray, content);
        QFETCH(bool, expectGeneric);

        IconFixture t;
        QVariantMap info{{"CFBundleIdentifier", "com.x.blue"}};
        if (!iconFile.isEmpty())
            info.insert("CFBundleIconFile", iconFile);
        const ApplicationItem blue = IconFixture::appAt(t.tree.addBundle("Apps/Blue.app", info), "com.x.blue");
        t.tree.addFile("Apps/Blue.app/Contents/Resources/" + resource, content);
        // Only the bundle's own Resources count: this one must never be read for Blue.
        t.tree.addFile("Other.app/Contents/Resources/AppIcon.png", encoded(filled({64, 64}, Qt::green), "PNG"));

        QImage received;
        t.icons.loadIcon(blue, [&](const QImage& icon) { received = icon; });
        t.icons.queue().runAll();
        t.f.scheduler.runPending();
        QCOMPARE(received.size(), QSize(128, 128));
        if (expectGeneric)
            QCOMPARE(received, t.icons.placeholder());
        else
            QCOMPARE(received.pixelColor(64, 64), QColor(Qt::blue));
    }

    void placeholderIsTheGenericApplicationIcon()
    {
        IconFixture t;
        QCOMPARE(t.icons.placeholder().size(), QSize(128, 128));
        QVERIFY(AppIconContentScale::opaqueBounds(t.icons.placeholder()));
        // 65536 is 128 × 128 × 4 bytes. A null image still costs 4.
        QCOMPARE(AppIconCache::cacheCost(t.icons.placeholder()), 65536);
        QCOMPARE(AppIconCache::cacheCost(QImage()), 4);
    }

    void renderScaleOfAnApplication()
    {
        IconFixture t;
        // 0.7421875 is the same value contentScale expects for art touching the edges, and
        // removeAll clears the remembered scale as well.
        QCOMPARE(t.icons.renderScale(t.app), 1.0); // never loaded: 1, nothing remembered
        t.icons.loadIcon(t.app);
        t.icons.queue().runAll();
        QCOMPARE(t.icons.renderScale(t.app), 0.7421875); // a full-bleed square
        t.icons.removeAll();
        QCOMPARE(t.icons.renderScale(t.app), 1.0);
    }

    void contentScale_data()
    {
        QTest::addColumn<QRectF>("art");
        QTest::addColumn<double>("expected");
        // A square centred on (64, 64) with side reach × 256. For example, reach 0.4 gives
        // QRectF(12.8, 12.8, 102.4, 102.4).
        auto centred = [](double reach) {
            return QRectF(64 - reach * 128, 64 - reach * 128, reach * 256, reach * 256);
        };
        QTest::newRow("reach 0.4") << centred(0.4) << 0.927734375;
        QTest::newRow("reach 0.38, within the tolerance") << centred(0.38) << 1.0;
        QTest::newRow("touching the edges") << QRectF(0, 0, 128, 128) << 0.7421875;
        // An 8×8 patch on the left edge gets the same scale as a full-bleed square, so reaching
        // one edge is enough for the smallest scale.
        QTest::newRow("narrow art on the left edge") << QRectF(0, 60, 8, 8) << 0.7421875;
    }

    void contentScale()
    {
        QFETCH(QRectF, art);
        QFETCH(double, expected);
        QCOMPARE(AppIconContentScale::renderScale(art, QSizeF(128, 128)), expected);

        // Measured from pixels: the bounds of the art, then the same scale.
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // toAlignedRect rounds the rectangle out to whole pixels, so the measured bounds can
        // differ from art. That is why the image's scale is compared with the scale of the
        // measured bounds, not with expected.
        QPainter(&image).fillRect(art.toAlignedRect(), Qt::black);
        const auto measured = AppIconContentScale::opaqueBounds(image);
        QVERIFY(measured);
        QCOMPARE(measured->imageSize, QSize(128, 128));
        QCOMPARE(AppIconContentScale::renderScale(image),
                 AppIconContentScale::renderScale(measured->bounds, QSizeF(128, 128)));
    }

    void faintOrEmptyArtHasNoBounds()
    {
        QImage image(128, 128, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QVERIFY(!AppIconContentScale::opaqueBounds(image));
        // A fill at alpha 32 gives no bounds, while one pixel at alpha 33 does, so the opacity
        // cut-off lies between those two values. Art with no bounds scales at 1.0.
        image.fill(QColor(255, 0, 0, 32));
        QVERIFY(!AppIconContentScale::opaqueBounds(image));
        QCOMPARE(AppIconContentScale::renderScale(image), 1.0);
        image.setPixelColor(3, 5, QColor(0, 0, 0, 33));
        QCOMPARE(AppIconContentScale::opaqueBounds(image)->bounds, QRectF(3, 5, 1, 1));
        QVERIFY(!AppIconContentScale::opaqueBounds(QImage()));
        // Full coverage of a 1×1 canvas gives 1.0, whereas full coverage of 128×128 gives
        // 0.7421875, so the canvas size itself changes the result.
        QCOMPARE(AppIconContentScale::renderScale(QRectF(0, 0, 1, 1), QSizeF(1, 1)), 1.0);
    }
};

QTEST_MAIN(TestAppIconCache)
#include "tst_appiconcache.moc"
