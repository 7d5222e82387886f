#include "base/PixelMemory.h"

#include <QColor>
#include <QMetaEnum>
#include <QPainter>
#include <QTest>

#include <limits>
#include <thread>

using namespace quillora;

Q_DECLARE_METATYPE(QImage::Format)

class TestPixelMemory : public QObject {
    Q_OBJECT
    // Odd sides, and above the threshold even at one bit a pixel.
    static constexpr QSize largeSize{2049, 1031};

private Q_SLOTS:
    void init()
    {
        // Each test starts with nothing kept from the ones before.
        PixelMemory::releaseSpare();
        QCOMPARE(PixelMemory::heldBytes(), 0);
        QCOMPARE(PixelMemory::spareBytes(), 0);
    }

    void anImageIsLaidOutAsQtLaysItOut_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("mapped");
        QTest::newRow("a window capture") << QSize(920, 640) << QImage::Format_ARGB32_Premultiplied << true;
        QTest::newRow("an odd width of grey") << QSize(1001, 777) << QImage::Format_Grayscale8 << true;
        QTest::newRow("one bit with a colour table stays ordinary") << QSize(4097, 513) << QImage::Format_Mono << false;
        QTest::newRow("an icon stays ordinary") << QSize(128, 128) << QImage::Format_ARGB32_Premultiplied << false;
        QTest::newRow("just below the threshold") << QSize(256, 255) << QImage::Format_ARGB32_Premultiplied << false;
        QTest::newRow("at the threshold") << QSize(256, 256) << QImage::Format_RGB32 << true;
    }

    // Whatever the format, the image is the one Qt would make: same size, format, lines and
    // colour table, and it takes pixels and paint; only large ones hold mapped pixels.
    void anImageIsLaidOutAsQtLaysItOut()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QFETCH(bool, mapped);
        const QImage reference(size, format);
        {
            QImage image = PixelMemory::image(size, format);
            QVERIFY(!image.isNull());
            QCOMPARE(image.size(), size);
            QCOMPARE(image.format(), format);
            QCOMPARE(image.bytesPerLine(), reference.bytesPerLine());
            QCOMPARE(PixelMemory::heldBytes() >= image.sizeInBytes(), mapped);
            QCOMPARE(image.colorTable(), reference.colorTable());
            if (image.colorCount() > 0)
                return; // Qt paints into no image with a colour table
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::black);
            }
            QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::black));
            QCOMPARE(QColor(image.pixel(size.width() - 1, size.height() - 1)), QColor(Qt::white));
        }
        QCOMPARE(PixelMemory::heldBytes(), 0);
    }

    void largeImagesComeInEveryFormat_data()
    {
        QTest::addColumn<QImage::Format>("format");
        const QMetaEnum formats = QMetaEnum::fromType<QImage::Format>();
        for (int value = 1; value < QImage::NImageFormats; ++value) {
            const auto format = QImage::Format(value);
            if (!QImage(largeSize, format).isNull())
                QTest::newRow(formats.valueToKey(value)) << format;
        }
    }

    // Some formats keep a pixel in more bits than its colour has (RGB555 in 16, RGB666 in 24):
    // a large image of any format Qt makes is an ordinary image of that format, mapped unless it
    // has a colour table, with every byte of every line its own.
    void largeImagesComeInEveryFormat()
    {
        QFETCH(QImage::Format, format);
        const QImage reference(largeSize, format);
        QVERIFY(reference.sizeInBytes() >= PixelMemory::LargeImageBytes);
        {
            QImage image = PixelMemory::image(largeSize, format);
            QVERIFY(!image.isNull());
            QCOMPARE(image.size(), largeSize);
            QCOMPARE(image.format(), format);
            QCOMPARE(image.bytesPerLine(), reference.bytesPerLine());
            const bool indexed = QImage::toPixelFormat(format).colorModel() == QPixelFormat::Indexed;
            QCOMPARE(PixelMemory::heldBytes() >= image.sizeInBytes(), !indexed);
            const auto pattern = [](int row, qsizetype column) { return uchar(row * 7 + column); };
            for (int row = 0; row < image.height(); ++row) {
                uchar* line = image.scanLine(row);
                for (qsizetype column = 0; column < image.bytesPerLine(); ++column)
                    line[column] = pattern(row, column);
            }
            for (int row = 0; row < image.height(); ++row) {
                const uchar* line = image.constScanLine(row);
                for (qsizetype column = 0; column < image.bytesPerLine(); ++column)
                    if (line[column] != pattern(row, column))
                        QFAIL(qPrintable(QStringLiteral("byte %1 of line %2").arg(column).arg(row)));
            }
        }
        QCOMPARE(PixelMemory::heldBytes(), 0);
    }

    void sizesOutOfTheOrdinaryAreQtsToDecide_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("empty") << QSize(0, 600);
        QTest::newRow("negative") << QSize(-800, 600);
        QTest::newRow("wider than Qt allows") << QSize(70000000, 2);
        QTest::newRow("one line too long") << QSize(std::numeric_limits<int>::max(), 1);
    }

    void sizesOutOfTheOrdinaryAreQtsToDecide()
    {
        QFETCH(QSize, size);
        const QImage image = PixelMemory::image(size, QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(image.isNull(), QImage(size, QImage::Format_ARGB32_Premultiplied).isNull());
        QCOMPARE(PixelMemory::heldBytes(), 0);
    }

    // A copy shares the pixels and keeps them after the first image went; a change to a copy
    // leaves the other as it was; the pixels are kept for reuse only once the last copy went.
    void copiesShareThePixelsUntilTheLastGoes()
    {
        QImage copy;
        {
            QImage image = PixelMemory::image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            copy = image;
            QCOMPARE(copy.constBits(), image.constBits());
            QImage changed = image;
            changed.setPixelColor(0, 0, Qt::blue);
            QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
        }
        QVERIFY(PixelMemory::heldBytes() > 0);
        QCOMPARE(PixelMemory::spareBytes(), 0);
        QCOMPARE(copy.pixelColor(799, 599), QColor(Qt::red));
        const qint64 held = PixelMemory::heldBytes();
        copy = QImage();
        QCOMPARE(PixelMemory::heldBytes(), 0);
        QCOMPARE(PixelMemory::spareBytes(), held);
    }

    // The pixels of a picture that went serve the next one of about the same size, and go back
    // to the system when asked.
    void sparePixelsServeTheNextPictureUntilReleased()
    {
        const uchar* first = nullptr;
        {
            const QImage image = PixelMemory::image(QSize(920, 640), QImage::Format_ARGB32_Premultiplied);
            first = image.constBits();
        }
        const qint64 spare = PixelMemory::spareBytes();
        QVERIFY(spare > 0);
        {
            const QImage nearby = PixelMemory::image(QSize(910, 630), QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(nearby.constBits(), first);
            QCOMPARE(PixelMemory::spareBytes(), 0);
            // Much smaller: the spare block would hold memory the picture does not need.
            const QImage small = PixelMemory::image(QSize(300, 300), QImage::Format_ARGB32_Premultiplied);
            QVERIFY(small.constBits() != first);
        }
        QVERIFY(PixelMemory::spareBytes() > spare);
        PixelMemory::releaseSpare();
        QCOMPARE(PixelMemory::spareBytes(), 0);
        QCOMPARE(PixelMemory::heldBytes(), 0);
    }

    void noMoreThanTheLimitIsKeptForReuse()
    {
        // Pictures of one size, together well beyond the limit.
        const QSize size(2048, 1024); // 8 MiB each
        QList<QImage> images;
        for (int i = 0; i < int(PixelMemory::SpareLimitBytes / (qint64(8) << 20)) + 3; ++i)
            images << PixelMemory::image(size, QImage::Format_ARGB32_Premultiplied);
        images.clear();
        QVERIFY(PixelMemory::spareBytes() > 0);
        QVERIFY(PixelMemory::spareBytes() <= PixelMemory::SpareLimitBytes);
        QCOMPARE(PixelMemory::heldBytes(), 0);
    }

    // Captures are made on background threads and let go of on the main thread.
    void picturesMadeOnOneThreadGoOnAnother()
    {
        QList<QImage> made;
        std::thread worker([&made] {
            for (int i = 0; i < 8; ++i) {
                QImage image = PixelMemory::image(QSize(700 + i * 10, 480), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::green);
                made << image;
            }
        });
        worker.join();
        QCOMPARE(made.size(), 8);
        QCOMPARE(made.last().pixelColor(0, 0), QColor(Qt::green));
        made.clear();
        QCOMPARE(PixelMemory::heldBytes(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPixelMemory)
#include "tst_pixelmemory.moc"
