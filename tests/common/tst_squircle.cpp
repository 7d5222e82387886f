/*
 * Qt Test cases for the squircle helpers that fit and clip an image into a rounded icon, for the
 * application icon artwork prepared in pieces, and for the shared menu bar icon. Each slot calls
 * the functions directly and checks the sizes, alpha and colours of what they return.
 */
#include "common/ApplicationIcon.h"
#include "common/MenuBarIcon.h"
#include "common/Squircle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QTest>

using namespace quillora;

class TestSquircle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows trace a cover-and-centre fit: 200×100 into 100×100 keeps scale 1, so x = (100 − 200) /
    // 2 = −50, while 100×100 into 200×100 scales by 2 to 200×200 and sits at y = −50.
    void sourceRectFillsAndCentres_data()
    {
        QTest::addColumn<QSizeF>("source");
        QTest::addColumn<QSizeF>("target");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("wide source cuts left and right quarters")
            << QSizeF(200, 100) << QSizeF(100, 100) << QRectF(-50, 0, 200, 100);
        QTest::newRow("tall source cuts top and bottom")
            << QSizeF(100, 200) << QSizeF(100, 100) << QRectF(0, -50, 100, 200);
        QTest::newRow("square source scaled up") << QSizeF(512, 512) << QSizeF(1024, 1024) << QRectF(0, 0, 1024, 1024);
        QTest::newRow("non-square target") << QSizeF(100, 100) << QSizeF(200, 100) << QRectF(0, -50, 200, 200);
    }

    void sourceRectFillsAndCentres()
    {
        QFETCH(QSizeF, source);
        QFETCH(QSizeF, target);
        QFETCH(QRectF, expected);
        QCOMPARE(squircleSourceRect(source, target), expected);
    }

    void cornerRadiusFollowsTheWidthAlone()
    {
        // 1024 × 0.223 = 228.352; for 200×100 the height of 100 plays no part in the result.
        QCOMPARE(squircleCornerRadius(QSizeF(1024, 1024)), 228.352);
        QCOMPARE(squircleCornerRadius(QSizeF(200, 100)), 0.223 * 200);
    }

    void clipsCornersAndKeepsTheSourceUntouched()
    {
        QImage source(200, 100, QImage::Format_ARGB32_Premultiplied);
        source.fill(Qt::red);
        source.setPixelColor(10, 50, Qt::blue); // in the left quarter: cut off
        const QImage before = source;
        const QImage out = squircled(source, QSize(100, 100));
        QCOMPARE(out.size(), QSize(100, 100));
        // Comparing with the copy taken before the call shows squircled leaves its input image
        // unchanged.
        QCOMPARE(source, before);
        QCOMPARE(qAlpha(out.pixel(0, 0)), 0); // corner clipped
        QCOMPARE(qAlpha(out.pixel(99, 99)), 0);
        QCOMPARE(out.pixelColor(50, 50), QColor(Qt::red));
        // The blue pixel at x = 10 lands at 10 − 50 = −40, outside the output, so nothing on row
        // 50 may be blue.
        for (int x = 0; x < 100; ++x)
            QVERIFY(out.pixelColor(x, 50) != QColor(Qt::blue));
    }

    void packagedArtworkMadeInPiecesIsTheArtworkDrawnAtOnce()
    {
        // Its picture is cleared a slice per piece, then drawn.
        const qsizetype bytes = qsizetype(ApplicationIcon::edge) * ApplicationIcon::edge * 4;
        // The count stops the loop if prepareArtworkPiece never returns false; the expected number
        // is edge × edge × 4 bytes divided by artworkPieceBytes, rounded down, plus one.
        int pieces = 0;
        while (ApplicationIcon::prepareArtworkPiece())
            QVERIFY(++pieces < 1000);
        QCOMPARE(pieces, bytes / ApplicationIcon::artworkPieceBytes + 1);
        QVERIFY(!ApplicationIcon::prepareArtworkPiece());

        // The reference renders the same SVG resource in a single pass, antialiased, onto a
        // transparent image of the same edge.
        QImage atOnce(ApplicationIcon::edge, ApplicationIcon::edge, QImage::Format_ARGB32_Premultiplied);
        atOnce.fill(Qt::transparent);
        QPainter p(&atOnce);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(QStringLiteral(":/icons/AppIcon.svg")).render(&p, QRectF(atOnce.rect()));
        p.end();
        const QImage artwork = ApplicationIcon::packagedArtwork();
        QVERIFY(!artwork.isNull());
        QCOMPARE(artwork, atOnce);
    }

    void menuBarIconIsOneSharedMaskImage()
    {
        const QIcon& a = MenuBarIcon::image();
        const QIcon& b = MenuBarIcon::image();
        // image() must hand back the very same QIcon object each time, checked by address.
        QCOMPARE(&a, &b);
        QVERIFY(a.isMask());
        const QImage drawn = MenuBarIcon::render(36, Qt::black);
        QVERIFY(qAlpha(drawn.pixel(7, 7)) > 200); // the top-left square
        QCOMPARE(qAlpha(drawn.pixel(12, 7)), 0); // the gap between squares
    }

    // A black template vanishes on a dark tray: the shared icon is drawn in the palette's text
    // colour, whichever palette is current when it is painted.
    void menuBarIconTakesThePalettesTextColour_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::newRow("dark tray, light text") << QColor(235, 235, 240);
        QTest::newRow("light tray, dark text") << QColor(20, 20, 22);
        // This row follows a light-tray row, so the icon must not keep the colour of an earlier
        // paint.
        QTest::newRow("another dark tray after the light one") << QColor(250, 250, 250);
    }

    void menuBarIconTakesThePalettesTextColour()
    {
        QFETCH(QColor, text);
        const QPalette before = QGuiApplication::palette();
        QPalette palette = before;
        palette.setColor(QPalette::WindowText, text);
        QGuiApplication::setPalette(palette);
        const QImage drawn = MenuBarIcon::image().pixmap(QSize(36, 36), 1.0).toImage();
        // The palette is restored before any comparison, since a failing QCOMPARE returns from the
        // slot and would leave later rows on the changed palette.
        QGuiApplication::setPalette(before);

        QCOMPARE(drawn.size(), QSize(36, 36));
        int opaque = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Antialiased edge pixels are skipped; only near-opaque ones must match the text
                // colour exactly, and more than 324 of the 1296 pixels must be such.
                if (pixel.alpha() < 250)
                    continue;
                ++opaque;
                QCOMPARE(pixel.rgb(), text.rgb());
            }
        }
        QVERIFY(opaque > 36 * 36 / 4); // the squares, not a stray pixel
    }
};

QTEST_MAIN(TestSquircle)
#include "tst_squircle.moc"
