/*
 * Tests WindowCapture: the pure scaling rule downsamplePreview, and previewImage, which captures
 * one window through the simulated window server. Capture cases run inside a keymap profile
 * session, and the summary returned by endProfileSession must count capture times, the largest
 * preview in megapixels and failures.
 */
#include "support/WindowServiceFixture.h"

#include <QTest>

using namespace quillora;

namespace {

// A single flat colour lets a scaled image be checked by its centre pixel alone.
QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class TestWindowCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The image is scaled by one factor so both sides fit the maximum and are never enlarged. For
    // example, 2880x1800 into 760x480 uses 760/2880, giving 760x475, and 1600x1000 into 1360x840
    // uses 0.84, giving 1344x840. Each side keeps at least one pixel, so a zero maximum gives 1x1.
    void downsample_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSizeF>("maximum");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("switcher card") << QSize(2880, 1800) << QSizeF(760, 480) << QSize(760, 475);
        QTest::newRow("held-key preview") << QSize(1600, 1000) << QSizeF(1360, 840) << QSize(1344, 840);
        QTest::newRow("thin strip keeps one pixel of height") << QSize(3000, 2) << QSizeF(760, 480) << QSize(760, 1);
        QTest::newRow("capturable test") << QSize(900, 600) << QSizeF(1, 1) << QSize(1, 1);
        QTest::newRow("smaller than the maximum stays") << QSize(500, 300) << QSizeF(760, 480) << QSize(500, 300);
        QTest::newRow("exactly the maximum stays") << QSize(760, 480) << QSizeF(760, 480) << QSize(760, 480);
        QTest::newRow("one side too large") << QSize(800, 100) << QSizeF(760, 480) << QSize(760, 95);
        QTest::newRow("zero maximum") << QSize(800, 600) << QSizeF(0, 0) << QSize(1, 1);
    }

    void downsample()
    {
        QFETCH(QSize, image);
        QFETCH(QSizeF, maximum);
        QFETCH(QSize, expected);
        const QImage source = filled(image.width(), image.height());
        const QImage shrunk = WindowCapture::downsamplePreview(source, maximum);
        QCOMPARE(shrunk.size(), expected);
        // An image that needs no scaling comes back as the same QImage, shown by its unchanged
        // cache key.
        if (expected == image)
            QCOMPARE(shrunk.cacheKey(), source.cacheKey()); // returned as it was, not copied
        else
            QCOMPARE(shrunk.pixelColor(shrunk.width() / 2, shrunk.height() / 2), QColor(Qt::darkCyan));
    }

    void capturesTheWindowAloneAndShrinksIt()
    {
        test::WindowServiceFixture s;
        auto& f = s.f;
        auto& capture = s.capture;
        const auto app = s.scenario.launch(QStringLiteral("Notes"));
        // Starts the profile session whose counters endProfileSession later reports.
        s.profile.beginKeymapShow(true);
        const auto plain = s.scenario.open(app, QStringLiteral("Plain"), QRectF(0, 0, 900, 600));
        const auto large = s.scenario.open(app, QStringLiteral("Large"));
        // Only Large is given its own 2880x1800 image; Plain is captured at its 900x600 bounds.
        f.desktop.windowServer().setImage(large.number, filled(2880, 1800));

        // The window's own bounds at one pixel per point: no shadow margin, no doubling.
        const auto image = capture.previewImage(plain.number, QSizeF(4000, 4000));
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(900, 600));

        const auto card = capture.previewImage(large.number, QSizeF(760, 480));
        QVERIFY(card);
        QCOMPARE(card->size(), QSize(760, 475));
        QCOMPARE(f.desktop.recorder().actionsWithPrefix("capture-window"),
                 (QStringList{QStringLiteral("capture-window %1").arg(plain.number),
                              QStringLiteral("capture-window %1").arg(large.number)}));

        const QJsonObject summary = s.endProfileSession();
        QCOMPARE(summary.value("preview_capture_ms_count").toInt(), 2);
        // The maximum is taken over the returned previews: Plain's 900x600 is 0.54 megapixels and
        // Large's 760x475 card is about 0.36.
        QCOMPARE(summary.value("preview_megapixels_max").toDouble(), 0.54);
        QCOMPARE(summary.value("preview_capture_failure_count").toInt(), 0);
    }

    void failuresGiveNothingAndAreCounted()
    {
        test::WindowServiceFixture s;
        auto& f = s.f;
        auto& capture = s.capture;
        const auto app = s.scenario.launch(QStringLiteral("Notes"));
        const auto window = s.scenario.open(app, QStringLiteral("Plain"));
        s.profile.beginKeymapShow(true);

        // No window has number 9999, so the capture fails; this is the first of the three counted
        // failures.
        QVERIFY(!capture.previewImage(9999, QSizeF(760, 480)));

        // Without Screen Recording the window server is not even asked, and nothing asks for
        // the permission.
        f.desktop.recorder().clear();
        f.desktop.permissions().setScreenRecording(false);
        QVERIFY(!capture.previewImage(window.number, QSizeF(760, 480)));
        QVERIFY(!capture.previewImage(window.number, WindowListing::CapturableTestSize));
        QVERIFY(f.desktop.recorder().actions().isEmpty());
        QVERIFY(!capture.didRequestScreenCaptureAccess());

        const QJsonObject summary = s.endProfileSession();
        QCOMPARE(summary.value("preview_capture_failure_count").toInt(), 3);
        // No capture succeeded, so no capture time was recorded at all.
        QVERIFY(!summary.contains("preview_capture_ms_count"));
    }
};

QTEST_GUILESS_MAIN(TestWindowCapture)
#include "tst_windowcapture.moc"
