#include "common/TabularDigits.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>

using namespace quillora;

namespace {

/// A font whose own digits differ in width, so that only tabular digits line up: the serif
/// Chinese font the bootstrap installs has them.
QFont proportionalFont()
{
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setPixelSize(24);
    return font;
}

bool hasProportionalDigits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('1')) != metrics.horizontalAdvance(QLatin1Char('8'));
}

/// `text` drawn centred in a 200 by 40 image, black on white.
QImage drawn(const QFont& font, const QString& text)
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    TabularDigits::drawCentred(p, QRectF(0, 0, 200, 40), font, text);
    return image;
}

/// The columns from `from` on, as an image of their own.
QImage columnsFrom(const QImage& image, int from)
{
    return image.copy(from, 0, image.width() - from, image.height());
}

} // namespace

class TestTabularDigits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyDigitTakesTheWidestOnesRoom_data()
    {
        QTest::addColumn<QString>("narrow");
        QTest::addColumn<QString>("wide");
        QTest::newRow("a count") << "11" << "88";
        QTest::newRow("a count of a search") << "1/11" << "8/88";
    }

    void everyDigitTakesTheWidestOnesRoom()
    {
        QFETCH(QString, narrow);
        QFETCH(QString, wide);
        const QFont font = proportionalFont();
        if (!hasProportionalDigits(font))
            QSKIP("no font with digits of differing widths");
        const QFontMetricsF metrics(font);
        QVERIFY(metrics.horizontalAdvance(narrow) < metrics.horizontalAdvance(wide));
        QCOMPARE(TabularDigits::width(font, narrow), TabularDigits::width(font, wide));
        double widest = 0;
        for (char d = '0'; d <= '9'; ++d)
            widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(d)));
        const qsizetype slashes = narrow.count(QLatin1Char('/'));
        QCOMPARE(TabularDigits::width(font, narrow),
                 (narrow.size() - slashes) * widest + slashes * metrics.horizontalAdvance(QLatin1Char('/')));
    }

    void digitsStayInTheirColumns()
    {
        // The last digit of 10 and of 80 is drawn in the same place: a count changing under the
        // eye does not wobble.
        const QFont font = proportionalFont();
        if (!hasProportionalDigits(font))
            QSKIP("no font with digits of differing widths");
        const QImage ten = drawn(font, "10");
        const QImage eighty = drawn(font, "80");
        QVERIFY(ten != eighty);
        QCOMPARE(columnsFrom(ten, 100), columnsFrom(eighty, 100));
    }
};

QTEST_MAIN(TestTabularDigits)
#include "tst_tabulardigits.moc"
