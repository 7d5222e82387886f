#include "catalog/AppIconCache.h"
#include "common/VisualEffectView.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherRailLayout.h"
#include "switcher/WindowSwitcherRailView.h"

#include "support/KeymapIconFixture.h"
#include "support/Rendering.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>

using namespace quillora;
namespace Rail = WindowSwitcherRailLayout;

namespace {

/// A rail on a 1728 by 1117 panel over `count` 16:10 windows of Mail, numbered from 1.
struct RailFixture : test::KeymapIconFixture {
    explicit RailFixture(int count, WindowSwitcherRailState state = WindowSwitcherRailState::ready,
                         Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        rail.setLayoutDirection(direction);
        mail = addApp(QStringLiteral("Mail"), Qt::green);
        rail.cardData = [this](const RecentWindow& window) {
            return WindowSwitcherCardData{window.id, window.title, mail, window.frame, true};
        };
        rail.previewImage = [](const RecentWindow&) { return std::optional<QImage>(); };
        rail.onChoose = [this](quint32 id) { chosen << id; };
        rail.onCancel = [this] { ++cancels; };
        rail.onOpenSettings = [this] { ++settings; };
        rail.resize(1728, 1117);
        QList<RecentWindow> items;
        for (int i = 1; i <= count; ++i) {
            RecentWindow window;
            window.id = quint32(i);
            window.title = QStringLiteral("Message %1").arg(i);
            window.frame = QRectF(0, 0, 1600, 1000);
            items << window;
        }
        rail.setItems(items);
        rail.setState(state);
    }
    void click(QPointF at)
    {
        QWidget* target = rail.childAt(at.toPoint());
        QTest::mouseClick(target ? target : &rail, Qt::LeftButton, {}, mapped(at));
    }
    QPoint mapped(QPointF at)
    {
        QWidget* target = rail.childAt(at.toPoint());
        return target ? target->mapFrom(&rail, at.toPoint()) : at.toPoint();
    }
    QPointF cardCentre(quint32 id)
    {
        WindowSwitcherCard* card = rail.card(id);
        return QPointF(card->mapTo(&rail, card->rect().center()));
    }

    ApplicationItem mail;
    WindowSwitcherRailView rail{icons, f.scheduler, f.scheduler};
    QList<quint32> chosen;
    int cancels = 0;
    int settings = 0;
};

bool hasBrightPixel(const QImage& image, const QRectF& rect)
{
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) > 128)
                return true;
    return false;
}

/// The runs of rows in `rect` that hold bright pixels, apart by at least 6 empty rows: the
/// lines of a status message (the spinner's spokes leave smaller gaps).
int brightBands(const QImage& image, const QRectF& rect)
{
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    int bands = 0;
    int emptyRows = 6;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if (!hasBrightPixel(image, QRectF(r.left(), y, r.width(), 1))) {
            ++emptyRows;
            continue;
        }
        bands += emptyRows >= 6;
        emptyRows = 0;
    }
    return bands;
}

} // namespace

class TestSwitcherRailView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void containerFollowsTheCards_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::newRow("three 16:10 windows") << 3 << 934.4;
        QTest::newRow("twelve fill the available width") << 12 << 1400.0;
        QTest::newRow("one: no gap") << 1 << 284.8 + 44;
        QTest::newRow("none: all the available width") << 0 << 1400.0;
    }
    void containerFollowsTheCards()
    {
        QFETCH(int, count);
        QFETCH(double, width);
        RailFixture t(count);
        const QRectF container = t.rail.containerRect();
        QCOMPARE(container.width(), width);
        QCOMPARE(container.height(), 226.0 + 44);
        QCOMPARE(container.center(), QPointF(864, 558.5));
    }

    void clicksAreRouted()
    {
        RailFixture t(3);
        t.rail.show();
        const QRectF container = t.rail.containerRect();
        t.click(QPointF(10, 10)); // the backdrop
        t.click(QPointF(container.left() - 40, container.center().y())); // the container's margin
        QCOMPARE(t.cancels, 2);
        t.click(QPointF(container.center().x(), container.top() + 8)); // inside, above the cards
        t.click(t.cardCentre(1) + QPointF(t.rail.card(1)->width() / 2.0 + 9, 0)); // the gap after card 1
        QCOMPARE(t.cancels, 2);
        QVERIFY(t.chosen.isEmpty());
        t.click(t.cardCentre(2));
        QCOMPARE(t.chosen, QList<quint32>{2});

        RailFixture permission(3, WindowSwitcherRailState::permission);
        permission.rail.show();
        QVERIFY(permission.rail.settingsButton()->isVisibleTo(&permission.rail));
        QTest::mouseClick(permission.rail.settingsButton(), Qt::LeftButton);
        QCOMPARE(permission.settings, 1);
        QVERIFY(!t.rail.settingsButton()->isVisibleTo(&t.rail));
    }

    void selectionScrollsToTheCentre()
    {
        RailFixture t(12);
        t.rail.setSelectedID(9); // before the first appearance: no scroll
        t.rail.show();
        t.f.scheduler.advance(1);
        QCOMPARE(t.rail.scrollPosition(), 0);

        t.rail.setSelectedID(8);
        t.f.scheduler.advance(0.03);
        const int midway = t.rail.scrollPosition();
        t.f.scheduler.advance(0.05);
        // Card 8 starts at 22 + 7 × (284.8 + 18); the viewport is the container, 1400 wide.
        const double target = 22 + 7 * 302.8 + 284.8 / 2 - 700;
        QCOMPARE(t.rail.scrollPosition(), qRound(target));
        QVERIFY(midway > 0 && midway < qRound(target));
        QVERIFY(t.rail.card(8)->isSelected());

        t.rail.setSelectedID(std::nullopt);
        t.f.scheduler.advance(1);
        QCOMPARE(t.rail.scrollPosition(), qRound(target));
    }

    void cardsAreBuiltNearTheVisiblePart()
    {
        RailFixture t(40);
        QVERIFY(t.rail.card(1));
        QVERIFY(!t.rail.card(40));
        t.rail.show();
        t.rail.setSelectedID(40);
        t.f.scheduler.advance(1);
        QVERIFY(t.rail.card(40));
    }

    void statusMessages_data()
    {
        QTest::addColumn<WindowSwitcherRailState>("state");
        QTest::addColumn<bool>("withDetail");
        QTest::newRow("loading: spinner and title") << WindowSwitcherRailState::loading << false;
        QTest::newRow("empty without detail") << WindowSwitcherRailState::empty << false;
        QTest::newRow("empty with detail") << WindowSwitcherRailState::empty << true;
    }
    void statusMessages()
    {
        QFETCH(WindowSwitcherRailState, state);
        QFETCH(bool, withDetail);
        RailFixture t(0, state);
        t.rail.setLoadingTitle(QStringLiteral("Preparing window previews…"));
        t.rail.setEmptyStatus(
            {QStringLiteral("macwindow"), QStringLiteral("No open windows"),
             withDetail ? std::optional<QString>(QStringLiteral("Open a window in another app.")) : std::nullopt});
        const QImage image = test::rendered(t.rail);
        const QRectF container = t.rail.containerRect();
        const QRectF status(container.left(), container.top() + 22, container.width(), 220);
        // The symbol (or the spinner) over the title, and the detail line only when given.
        QCOMPARE(brightBands(image, status), withDetail ? 3 : 2);
        QVERIFY(!t.rail.settingsButton()->isVisibleTo(&t.rail));
    }

    void backdropAndContainerReadAsBlendedInFull_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("panel");
        QTest::newRow("1x") << qreal(1) << QSize(1728, 1117);
        QTest::newRow("2x") << qreal(2) << QSize(1728, 1117);
        QTest::newRow("odd size, centred on half points, 1x") << qreal(1) << QSize(1001, 603);
        QTest::newRow("odd size, centred on half points, 2x") << qreal(2) << QSize(1001, 603);
    }
    void backdropAndContainerReadAsBlendedInFull()
    {
        // The container's flat middle is written in one go; every pixel must still be what
        // filling the backdrop and blending the rounded container over it gives.
        QFETCH(qreal, ratio);
        QFETCH(QSize, panel);
        RailFixture t(0, WindowSwitcherRailState::empty);
        t.rail.resize(panel);
        t.rail.setEmptyStatus({QStringLiteral("macwindow"), QString(), std::nullopt});
        const QImage image = test::rendered(t.rail, ratio);

        QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(ratio);
        expected.fill(Qt::transparent);
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(t.rail.rect(), QColor(0, 0, 0, qRound(255 * 0.72)));
        QPainterPath shape;
        shape.addRoundedRect(t.rail.containerRect(), Rail::containerCornerRadius, Rail::containerCornerRadius);
        p.fillPath(shape, VisualEffectView::fillColor(VisualEffectView::Material::HudWindow));
        p.end();
        // The symbol is the one thing drawn on top: its square is left out of the comparison.
        const QRectF container = t.rail.containerRect();
        const QRectF symbol(container.center().x() - 20, container.top(), 40, container.height());
        const QRect skipped(symbol.topLeft().toPoint() * ratio, symbol.size().toSize() * ratio);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!skipped.contains(x, y) && image.pixel(x, y) != expected.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
    }

    void rightToLeftKeepsTheRailOrder()
    {
        // The cards run left to right; each mirrors its own contents, its icon at the right.
        RailFixture t(3, WindowSwitcherRailState::ready, Qt::RightToLeft);
        QVERIFY(t.cardCentre(1).x() < t.cardCentre(2).x());
        WindowSwitcherCard* card = t.rail.card(1);
        QCOMPARE(card->layoutDirection(), Qt::RightToLeft);
        t.finishLoads();
        const QImage image = test::rendered(*card);
        QCOMPARE(image.pixelColor(card->width() - 8 - 6 - 15, card->height() - 8 - 21), QColor(Qt::green));
    }
};

QTEST_MAIN(TestSwitcherRailView)
#include "tst_switcherrailview.moc"
