/*
 * Tests a setup row for one permission kind against a simulated desktop on which no permission is
 * granted. The fixture starts a permission monitor with a counting guide and builds shown rows
 * sized to their height for width. A permission is granted by switching it on in the simulated
 * desktop and then advancing the scheduler one poll interval, so the monitor sees the change. The
 * tests follow a row from "Set Up" through "Open Settings" to "Allowed", check that changes to
 * other kinds leave it alone, and check its accessible names in two languages, its mirrored
 * geometry and how its detail text wraps. Symbol colours are checked by scanning rendered pixels.
 */
#include "common/AppLocalization.h"
#include "common/SetupCopy.h"
#include "common/SetupPermissionGuiding.h"
#include "common/SetupPermissionMonitor.h"
#include "setup/SetupPermissionRow.h"
#include "setup/SymbolLabel.h"
#include "support/Rendering.h"
#include "support/SimFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace quillora;

// Registers the enum with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(quillora::AppLanguage)

namespace {

/// Stands in for the floating guide and counts what it was asked to show.
class CountingGuide final : public SetupPermissionGuiding {
public:
    // Each request is kept as its string form, so a test compares the list against toString(kind);
    // close() is ignored.
    void show(SetupPermissionKind permission) override { shown.append(toString(permission)); }
    void close() override { }
    QStringList shown;
};

/// A simulated desktop with no permission granted, a started monitor on it, and a light palette
/// with a known accent colour.
struct RowFixture {
    // All three permissions start off before the monitor starts, so every row begins neither
    // requested nor granted.
    RowFixture()
    {
        sim.desktop.permissions().setScreenRecording(false);
        sim.desktop.permissions().setInputMonitoring(false);
        sim.desktop.permissions().setAccessibility(false);
        SetupPermissionMonitorOptions options;
        options.probeQueueMode = WorkQueue::Mode::Manual;
        monitor = std::make_unique<SetupPermissionMonitor>(sim.platform(), sim.scheduler, guide, options);
        monitor->start();
        // The row is expected to draw its ungranted symbol in this Highlight colour, which is the
        // accent the tests compare against.
        palette.setColor(QPalette::Window, QColor(246, 246, 246));
        palette.setColor(QPalette::WindowText, QColor(20, 20, 22));
        palette.setColor(QPalette::Highlight, accent);
    }

    // The row is shown because QWidget::isVisible() on its button and label is false while no
    // ancestor is shown. Its height comes from heightForWidth, so the layout has all the height it
    // asks for.
    std::unique_ptr<SetupPermissionRow> row(SetupPermissionKind kind, int width = 560)
    {
        auto made = std::make_unique<SetupPermissionRow>(kind, *monitor);
        made->setPalette(palette);
        made->resize(width, made->heightForWidth(width));
        made->show();
        return made;
    }

    // Any kind other than the two named ones is taken as accessibility.
    void grant(SetupPermissionKind kind)
    {
        auto& permissions = sim.desktop.permissions();
        if (kind == SetupPermissionKind::screenRecording)
            permissions.setScreenRecording(true);
        else if (kind == SetupPermissionKind::inputMonitoring)
            permissions.setInputMonitoring(true);
        else
            permissions.setAccessibility(true);
        // Flipping the setting alone changes nothing the row sees; the monitor only notices on its
        // next poll, which this advance runs.
        sim.scheduler.advance(SetupPermissionMonitor::pollInterval);
    }

    const QColor accent{0, 122, 255};
    test::SimFixture sim;
    CountingGuide guide;
    // Declared after sim and guide, the monitor is destroyed before both of the objects it was
    // built on.
    std::unique_ptr<SetupPermissionMonitor> monitor;
    QPalette palette;
};

/// How much of the check mark's square the mark covers at `weight`, 0 to 1.
double coverage(SymbolImages::Weight weight)
{
    // The mark is drawn black at 40 pixels and scale 1. Only alpha is summed, so the result is the
    // mean opacity: a mark with half its pixels fully opaque gives 0.5.
    const QImage mark = SymbolImages::image(QStringLiteral("checkmark.circle.fill"), 40, weight, Qt::black, 1);
    double sum = 0;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            sum += qAlpha(mark.pixel(x, y)) / 255.0;
    return sum / (mark.width() * mark.height());
}

bool isGreen(const QColor& c)
{
    // The thresholds are loose so that any strong green passes: for example (52, 199, 89) has
    // green above 150, red below 90 and blue below 120.
    return c.green() > 150 && c.red() < 90 && c.blue() < 120;
}

/// Whether the symbol tile holds a pixel of about `color` (the symbol drawn in it).
bool tileShows(SetupPermissionRow& row, const QColor& color)
{
    // Only the tile's rectangle is scanned, with inclusive bounds because QRect's bottom() and
    // right() are inclusive. A pixel matches when it is nearly opaque and each channel is within
    // 11 of the colour.
    const QImage image = test::rendered(row);
    const QRect tile = row.symbolTileRect();
    for (int y = tile.top(); y <= tile.bottom(); ++y)
        for (int x = tile.left(); x <= tile.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 240 && std::abs(c.red() - color.red()) < 12 && std::abs(c.green() - color.green()) < 12
                && std::abs(c.blue() - color.blue()) < 12)
                return true;
        }
    return false;
}

} // namespace

class TestSetupPermissionRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test, so each starts on the default English texts; a test that sets a
    // shared localization clears it again itself.
    void init() { AppLocalization::setShared(nullptr); }

    void rowGoesFromSetUpToOpenSettingsToAllowed_data()
    {
        QTest::addColumn<SetupPermissionKind>("kind");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::newRow("input monitoring") << SetupPermissionKind::inputMonitoring << "keyboard"
                                          << "Input Monitoring";
        QTest::newRow("screen recording")
            << SetupPermissionKind::screenRecording << "rectangle.inset.filled.on.rectangle"
            << "Screen Recording";
        QTest::newRow("accessibility") << SetupPermissionKind::accessibility << "accessibility"
                                       << "Accessibility";
    }

    // One run per kind, each with the symbol name and title that kind must show.
    void rowGoesFromSetUpToOpenSettingsToAllowed()
    {
        QFETCH(SetupPermissionKind, kind);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        RowFixture f;
        auto row = f.row(kind);
        QCOMPARE(SetupPermissionRow::symbolName(kind), symbol);
        QCOMPARE(row->titleLabel()->text(), title);
        QCOMPARE(row->detailLabel()->text(), detail(kind));

        // Not requested, not granted: the accent symbol and "Set Up".
        QCOMPARE(row->symbolColor(), f.accent);
        QVERIFY(tileShows(*row, f.accent));
        QVERIFY(row->setUpButton()->isVisible());
        QVERIFY(!row->allowedLabel()->isVisible());
        QCOMPARE(row->setUpButton()->text(), QStringLiteral("Set Up"));

        // Pressing asks the monitor once, for this kind; the row then offers the settings again.
        QTest::mouseClick(row->setUpButton(), Qt::LeftButton);
        // One press means one guide request for this kind, one requested kind on the monitor, and
        // one open-url action recorded by the desktop.
        QCOMPARE(f.guide.shown, QStringList{toString(kind)});
        QVERIFY(f.monitor->requestedPermissions() == QSet<SetupPermissionKind>{kind});
        QCOMPARE(f.sim.desktop.recorder().actionsWithPrefix(QStringLiteral("open-url")).size(), 1);
        QCOMPARE(row->setUpButton()->text(), QStringLiteral("Open Settings"));
        QVERIFY(!row->allowedLabel()->isVisible());

        // Granted: the green "Allowed" mark in place of the button, and the symbol turns green.
        f.grant(kind);
        QVERIFY(!row->setUpButton()->isVisible());
        QVERIFY(row->allowedLabel()->isVisible());
        QCOMPARE(row->allowedLabel()->text(), QStringLiteral("Allowed"));
        QCOMPARE(row->allowedLabel()->symbolName(), QStringLiteral("checkmark.circle.fill"));
        // The mark at the medium weight of its text, which cuts its check wider than regular.
        QCOMPARE(row->allowedLabel()->symbolWeight(), SymbolImages::Weight::Medium);
        QVERIFY(coverage(SymbolImages::Weight::Medium) < coverage(SymbolImages::Weight::Regular));
        QVERIFY(isGreen(row->allowedLabel()->color()));
        QCOMPARE(row->symbolColor(), row->allowedLabel()->color());
        QVERIFY(tileShows(*row, row->symbolColor()));
        // Once granted, no accent pixel remains in the tile, so the green symbol has replaced the
        // accent one.
        QVERIFY(!tileShows(*row, f.accent));
        QCOMPARE(f.guide.shown.size(), 1); // granting asks nothing more
    }

    // The row is for input monitoring, and it must not react to a request for accessibility or to
    // a grant of screen recording.
    void anotherKindsChangesLeaveTheRowAlone()
    {
        RowFixture f;
        auto row = f.row(SetupPermissionKind::inputMonitoring);
        f.monitor->request(SetupPermissionKind::accessibility);
        f.grant(SetupPermissionKind::screenRecording);
        QCOMPARE(row->setUpButton()->text(), QStringLiteral("Set Up"));
        QVERIFY(row->setUpButton()->isVisible());
        QCOMPARE(row->symbolColor(), f.accent);
    }

    void buttonIsReadAsWhatItSetsUp_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("English") << AppLanguage::EnglishUS << "Set Up"
                                 << "Set up Screen Recording";
        QTest::newRow("German") << AppLanguage::German << "Einrichten"
                                << "Bildschirmaufnahme einrichten";
    }

    void buttonIsReadAsWhatItSetsUp()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, visible);
        QFETCH(QString, spoken);
        RowFixture f;
        UserDefaults defaults;
        AppLocalization localization(defaults);
        AppLocalization::setShared(&localization);
        auto row = f.row(SetupPermissionKind::screenRecording);
        // The language changes after the row is built, so the expected texts appear only if the
        // row retranslates on a change.
        localization.setLanguage(language); // the row follows a change of language
        QCOMPARE(row->setUpButton()->text(), visible);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(row->setUpButton());
        QVERIFY(button);
        QCOMPARE(button->text(QAccessible::Name), spoken);

        // The symbol is decoration: the row's elements are its two texts and its button.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row.get());
        QStringList names;
        // Children reported invisible are skipped, so the hidden Allowed label adds no name. The
        // symbol tile must not appear at all.
        for (int i = 0; i < element->childCount(); ++i)
            if (!element->child(i)->state().invisible)
                names << element->child(i)->text(QAccessible::Name);
        QCOMPARE(names,
                 (QStringList{title(SetupPermissionKind::screenRecording), detail(SetupPermissionKind::screenRecording),
                              spoken}));
        // Cleared before the local AppLocalization goes out of scope, so the shared pointer never
        // refers to a destroyed object.
        AppLocalization::setShared(nullptr);
    }

    void partsSitInOrderAndMirrorRightToLeft_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void partsSitInOrderAndMirrorRightToLeft()
    {
        QFETCH(Qt::LayoutDirection, direction);
        RowFixture f;
        auto row = f.row(SetupPermissionKind::accessibility);
        // The direction is set after construction, so the row is resized and events are processed
        // to run its layout again.
        row->setLayoutDirection(direction);
        row->resize(600, row->heightForWidth(600));
        QCoreApplication::processEvents();
        // Measured from the leading edge, whichever side that is.
        const auto leading = [&](const QRect& r) {
            // In right to left the leading edge is the right one; the -1 is there because right()
            // is inclusive. For example, at width 600 a tile whose right() is 599 is 0 from the
            // leading edge.
            return direction == Qt::LeftToRight ? r.left() : row->width() - 1 - r.right();
        };
        const QRect tile = row->symbolTileRect();
        QCOMPARE(tile.size(), QSize(40, 40));
        QCOMPARE(leading(tile), 0);
        QCOMPARE(tile.center().y(), row->rect().center().y());
        const QRect title = row->titleLabel()->geometry();
        // The title starts one 40-pixel tile plus one spacing from the leading edge.
        QCOMPARE(leading(title), 40 + SetupPermissionRow::spacing);
        // The -1 again accounts for bottom() being inclusive, so this is the number of empty pixel
        // rows between the title and the detail.
        QCOMPARE(row->detailLabel()->geometry().top() - title.bottom() - 1, SetupPermissionRow::textSpacing);
        const QRect button = row->setUpButton()->geometry();
        QCOMPARE(leading(button) + button.width(), row->width()); // at the trailing edge
        // Between the end of the title and the button there must be room for two spacings plus the
        // minimum flexible space.
        QVERIFY(leading(button) - (leading(title) + title.width())
                >= 2 * SetupPermissionRow::spacing + SetupPermissionRow::minimumFlexibleSpace);
    }

    void detailWrapsAndIsNeverCut_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("wide row, one line") << 640 << false;
        QTest::newRow("narrow row wraps") << 340 << true;
    }

    void detailWrapsAndIsNeverCut()
    {
        QFETCH(int, width);
        QFETCH(bool, wraps);
        RowFixture f;
        auto row = f.row(SetupPermissionKind::inputMonitoring, width);
        QCoreApplication::processEvents();
        const QLabel* detail = row->detailLabel();
        const int line = detail->fontMetrics().lineSpacing();
        // The detail counts as wrapped exactly when its height reaches two line spacings: 640
        // pixels must fit one line and 340 must wrap.
        QCOMPARE(detail->height() >= 2 * line, wraps);
        // All of the wrapped text fits in the label, and the label in the row.
        QVERIFY(detail->height() >= detail->heightForWidth(detail->width()));
        QVERIFY(row->rect().contains(detail->geometry()));
        QVERIFY(row->rect().contains(row->setUpButton()->geometry()));
        QVERIFY(!detail->geometry().intersects(row->setUpButton()->geometry()));
        // The row is at least as tall as the 40-pixel tile plus the vertical padding above and
        // below it.
        QVERIFY(row->height() >= 40 + 2 * SetupPermissionRow::verticalPadding);
    }
};

QTEST_MAIN(TestSetupPermissionRow)
#include "tst_setuppermissionrow.moc"
