#include "base/UserDefaults.h"
#include "common/AppLocalization.h"
#include "input/HotKeyCapView.h"
#include "input/HotKeyShortcutView.h"
#include "input/KeyEventCodes.h"
#include "support/InputTestSupport.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace quillora;
using namespace quillora::test;

namespace {

const HotKeyShortcut hyperK{40, Hyper, QStringLiteral("K")};

/// Draws a view on a transparent image, without any window background.
QImage render(QWidget& view)
{
    view.resize(view.sizeHint());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

/// How many pixels of a rectangle are nearly opaque black: the text drawn in the primary colour.
int inkIn(const QImage& image, const QRect& rect)
{
    int ink = 0;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            ink += qAlpha(pixel) > 150 && qRed(pixel) < 90 ? 1 : 0;
        }
    return ink;
}

} // namespace

class TestKeycaps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capSizes_data()
    {
        QTest::addColumn<QString>("component");
        QTest::newRow("one letter keeps the minimum") << "K";
        QTest::newRow("the star") << "✦";
        QTest::newRow("a long label grows") << "Page Down";
        QTest::newRow("empty label") << "";
    }

    void capSizes()
    {
        QFETCH(QString, component);
        const auto style = HotKeyShortcutView::capStyle();
        QVERIFY(style.font.bold());
        const QFontMetricsF metrics(style.font);
        QCOMPARE(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
        const QSizeF size = HotKeyCapView::capSize(component, style);
        QCOMPARE(size.width(), std::max(metrics.horizontalAdvance(component) + 12, 24.0));
        QCOMPARE(size.height(), std::max(metrics.height(), 22.0));
    }

    void rowGeometry()
    {
        const auto style = HotKeyShortcutView::capStyle();
        const QSizeF row = HotKeyShortcutView::rowSize(hyperK, style);
        const QList<QRectF> caps = HotKeyShortcutView::capRects(hyperK, style, row.height());
        QCOMPARE(caps.size(), 2);
        QCOMPARE(caps[0].left(), 0.0);
        QCOMPARE(caps[1].left(), caps[0].right() + HotKeyShortcutView::spacing);
        QCOMPARE(caps[1].right(), row.width());
        for (const QRectF& cap : caps) {
            QVERIFY(cap.width() >= 24);
            QVERIFY(cap.height() >= 22);
        }

        // In a taller row the caps are centred vertically.
        const QList<QRectF> tall = HotKeyShortcutView::capRects(hyperK, style, row.height() + 10);
        QCOMPARE(tall[0].top(), 5.0);

        const HotKeyShortcut controlCommand{HotKeyShortcut::modifierOnlyKeyCode, Control | Command, {}};
        QCOMPARE(HotKeyShortcutView::capRects(controlCommand, style, 22).size(), 2);
        QCOMPARE(HotKeyShortcutView::rowSize(HotKeyShortcut{}, style), QSizeF(0, 0));
    }

    void shortcutRowDrawsItsKeycaps()
    {
        HotKeyShortcutView view(hyperK);
        QPalette palette = view.palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        view.setPalette(palette);
        const QImage image = render(view);
        const QSize expected = view.sizeHint();
        QCOMPARE(image.size(), expected);

        const auto caps = HotKeyShortcutView::capRects(hyperK, HotKeyShortcutView::capStyle(), image.height());
        const int middle = image.height() / 2;
        // The gap between the two caps stays empty.
        QCOMPARE(qAlpha(image.pixel(int(caps[0].right() + 2), middle)), 0);
        // Inside a cap, away from its text: the fill at opacity 0.16.
        QVERIFY(std::abs(qAlpha(image.pixel(int(caps[1].left()) + 2, middle)) - 41) <= 3);
        // Rounded corners are cut.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // Each cap carries its text ("✦" and "K") in the primary colour.
        for (const QRectF& cap : caps) {
            const QRect inner = cap.adjusted(4, 4, -4, -4).toRect();
            QVERIFY2(inkIn(image, inner) > 4, "a keycap without its text");
        }
    }

    void singleKeycapView()
    {
        HotKeyCapView::Style style = HotKeyShortcutView::capStyle();
        style.minWidth = 40;
        style.minHeight = 36;
        style.cornerRadius = 8;
        HotKeyCapView cap(QStringLiteral("⌘"), style);
        QPalette palette = cap.palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        cap.setPalette(palette);
        QCOMPARE(cap.sizeHint(), QSize(40, 36));
        const QImage image = render(cap);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(inkIn(image, QRect(8, 8, 24, 20)) > 4);
    }

    void rowIsOneAccessibleElement()
    {
        HotKeyShortcutView view(hyperK);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Hyper K"));
        QCOMPARE(element->childCount(), 0);

        view.setShortcut(HotKeyShortcut{96, Shift, QStringLiteral("F5")});
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Shift F5"));
    }

    void spokenLabelFollowsALanguageChange()
    {
        QTemporaryDir bundle;
        QVERIFY(QDir(bundle.path()).mkpath(QStringLiteral("de.lproj")));
        QFile table(bundle.filePath(QStringLiteral("de.lproj/Localizable.strings")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("\"Control\" = \"Strg\";\n");
        table.close();
        UserDefaults defaults;
        AppLocalization::Options options;
        options.resourceBundle = bundle.path();
        options.preferredLanguages = QStringList{QStringLiteral("en")};
        AppLocalization localization(defaults, options);
        AppLocalization::setShared(&localization);

        HotKeyShortcutView view(HotKeyShortcut{40, Control, QStringLiteral("K")});
        QCOMPARE(view.accessibleName(), QStringLiteral("Control K"));
        localization.setLanguage(AppLanguage::German);
        QCOMPARE(view.accessibleName(), QStringLiteral("Strg K"));
    }
};

QTEST_MAIN(TestKeycaps)
#include "tst_keycaps.moc"
