#include "common/VisualEffectView.h"
#include "support/BrowserTabGridFixture.h"
#include "support/Rendering.h"
#include "support/RepaintedRegion.h"
#include "tabs/BrowserTabGridView.h"

#include <QPainter>
#include <QTest>

using namespace quillora;
using namespace quillora::test;
using sim::SimAppleEvents;
using Scene = BrowserTabGridScene;
using Material = VisualEffectView::Material;
namespace G = BrowserTabGridGeometry;

Q_DECLARE_METATYPE(quillora::VisualEffectView::Material)

/// What the grid view paints: its parts and their materials, and frames kept and scrolled that
/// show what a fresh paint shows.
class TestBrowserTabGridPainter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scrolledFramesMatchAFreshPaint_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("preparedRatio");
        QTest::newRow("1 pixel per point") << 1.0 << 0.0;
        QTest::newRow("2 pixels per point") << 2.0 << 0.0;
        // Painted into memory made ready at idle, at the density it shows at and at another.
        QTest::newRow("2 pixels per point, memory ready") << 2.0 << 2.0;
        QTest::newRow("1 pixel per point, memory ready for 2") << 1.0 << 2.0;
    }

    void scrolledFramesMatchAFreshPaint()
    {
        // Two alike scenes: one scrolls there frame by frame, the other is painted there at once.
        QFETCH(double, ratio);
        QFETCH(double, preparedRatio);
        Scene moving;
        Scene still;
        for (Scene* s : {&moving, &still}) {
            s->safari({window(numbered(70))});
            s->present(QSize(1200, 800), s == &moving ? preparedRatio : 0);
            s->giveCaptures();
        }
        const auto compareAt = [&](double offset) {
            still.view->scrollTo(offset);
            const QImage expected = test::rendered(*still.view, ratio);
            QCOMPARE(test::rendered(*moving.view, ratio), expected);
        };
        // The first frame, and a scroll right after it.
        compareAt(moving.view->scrollOffset());
        moving.view->scrollTo(moving.view->scrollOffset() + 37);
        compareAt(moving.view->scrollOffset());
        for (double offset = 0; offset < 900; offset += 9.3) {
            moving.view->scrollTo(offset);
            test::rendered(*moving.view, ratio);
        }
        compareAt(moving.view->scrollOffset());
        // Back up past the rows made again, and a hover and a selection on the way.
        for (double offset = moving.view->scrollOffset(); offset > 300; offset -= 23.7) {
            moving.view->scrollTo(offset);
            test::rendered(*moving.view, ratio);
        }
        for (Scene* s : {&moving, &still}) {
            s->store->select(s->idOf("Page 29"));
            s->settle();
            QTest::mouseMove(s->view.get(), s->view->cellRect(s->idOf("Page 30")).center().toPoint());
            s->scheduler.advance(1);
        }
        moving.view->scrollTo(moving.view->scrollOffset());
        compareAt(moving.view->scrollOffset());
    }

    void aChangedCardRepaintsAlone()
    {
        Scene s;
        s.safari({window(numbered(30))});
        s.present(QSize(1200, 800));
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        RepaintedRegion repainted(*s.view);
        // A picture arriving for one tab, as the previews deliver them one at a time.
        const QString id = s.idOf("Page 8");
        QHash<QString, BrowserTabPreview> previews = s.store->previews();
        const auto deliver = [&](const QString& tab, QColor colour) {
            previews.insert(tab, BrowserTabPreview::capture(filledImage(64, colour)));
            return repainted.after([&] {
                s.store->setPreviews(previews);
                s.settle();
            });
        };
        const QRegion painted = deliver(id, Qt::darkCyan);
        const QRect card = s.view->cellRect(id).toAlignedRect();
        QVERIFY(!painted.isEmpty());
        QVERIFY2(card.adjusted(-40, -40, 40, 40).contains(painted.boundingRect()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(painted.boundingRect().x())
                                .arg(painted.boundingRect().y())
                                .arg(painted.boundingRect().width())
                                .arg(painted.boundingRect().height())));
        // A picture for a tab far below the view repaints nothing that shows.
        QVERIFY(deliver(s.idOf("Page 29"), Qt::darkRed).isEmpty());
    }

    void blinkingCaret()
    {
        Scene s;
        s.safari({window({"Reading"})});
        s.present();
        const BlinkingCaret& caret = s.view->caret();
        QVERIFY(caret.isBlinking());
        QCOMPARE(caret.opacity(), 1.0);
        QCOMPARE(s.layout().searchBarParts.caret.size(), QSizeF(2, 17));
        s.scheduler.advance(0.25);
        QVERIFY(caret.opacity() > 0.2 && caret.opacity() < 0.8);
        s.scheduler.advance(0.25);
        QCOMPARE(caret.opacity(), 0.0);
        s.scheduler.advance(0.5);
        QCOMPARE(caret.opacity(), 1.0);
        s.scheduler.advance(0.5);
        QCOMPARE(caret.opacity(), 0.0);
        // It stands after the typed text, or before the placeholder.
        QVERIFY(s.layout().searchBarParts.caret.right() < s.layout().searchBarParts.placeholder.left());
        s.search("Read");
        QCOMPARE(s.layout().searchBarParts.caret.left(), s.layout().searchBarParts.text.right() + 1);
        s.view->hide();
        QVERIFY(!caret.isBlinking());
    }

    // The search bar stands on the shared thick material, the status panel, the notice of
    // browsers that refused Automation and the sweep capsule on the ultra-thin one, both in their
    // dark form over the dimmed desktop, as every other panel has them; and the texts on each, in
    // the primary white and the secondary one, read at 4.5 to 1 or better over the lightest
    // desktop and the darkest.
    void materials_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<Material>("material");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QColor>("desktop");
        const std::pair<const char*, Material> surfaces[] = {{"search bar", Material::Thick},
                                                             {"status panel", Material::UltraThin},
                                                             {"denied notice", Material::UltraThin},
                                                             {"sweep capsule", Material::UltraThin}};
        const std::pair<const char*, QColor> desktops[] = {
            {"white", Qt::white}, {"black", Qt::black}, {"mid blue", QColor(40, 90, 160)}};
        for (const auto& [surface, material] : surfaces) {
            for (const auto& [desktop, colour] : desktops) {
                for (const double ratio : {1.0, 2.0})
                    QTest::addRow("%s over %s at %gx", surface, desktop, ratio)
                        << surface << material << ratio << colour;
            }
        }
    }

    void materials()
    {
        QFETCH(QString, surface);
        QFETCH(Material, material);
        QFETCH(double, ratio);
        QFETCH(QColor, desktop);
        Scene s;
        QPointF point;
        if (surface == "status panel") {
            // Loading: the browsers are never asked.
            s.safari({window({"Reading"})});
            s.store->prepare();
            s.show(QSize(1440, 900), false);
            const QRectF panel = s.layout().statusParts.panel;
            point = QPointF(panel.left() + G::statusPadding / 2, panel.center().y());
        } else if (surface == "denied notice") {
            sim::SimBrowser& safari = s.safari({window({"Reading"})});
            s.chrome({window({"Inbox"})});
            s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
            s.present();
            const QRectF notice = s.view->contentToPanel(s.layout().deniedNotice->capsule);
            point = QPointF(notice.left() + G::capsuleHorizontalPadding - 4, notice.center().y());
        } else {
            s.safari({window(numbered(3))});
            s.present();
            if (surface == "sweep capsule") {
                s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{3, 12});
                s.settle();
                s.scheduler.advance(BrowserTabGridView::BackdropDuration);
                const QRectF capsule = s.layout().sweepParts.capsule;
                point = QPointF(capsule.left() + G::capsuleHorizontalPadding / 2, capsule.center().y());
            } else {
                const QRectF bar = s.layout().searchBar;
                point = QPointF(bar.right() - 2 * G::searchBarHorizontalPadding, bar.center().y());
            }
        }
        const QImage image = overDesktop(rendered(*s.view, ratio), desktop);
        const QColor drawn = image.pixelColor((point * ratio).toPoint());
        const QColor dimmed(0, 0, 0, qRound(255 * s.view->currentBackdropOpacity()));
        const QColor expected =
            veiled(desktop, {dimmed, VisualEffectView::fillColor(material, VisualEffectView::Appearance::Dark)});
        QVERIFY2(nearlyEqual(drawn, expected), qPrintable(drawn.name() + " for " + expected.name()));
        for (const double text : {0.85, 0.55}) {
            const double readable = contrast(veiled(drawn, {QColor::fromRgbF(1, 1, 1, float(text))}), drawn);
            QVERIFY2(readable >= 4.5, qPrintable(QString::number(readable)));
        }
    }

    void drawsWhatItShows()
    {
        Scene s;
        s.safari({window(numbered(12))});
        s.present();
        const QImage image = test::rendered(*s.view);
        const auto& l = s.layout();
        // The backdrop at 0.72 black; the search bar's lighter fill; the selected card's white border.
        QCOMPARE(image.pixelColor(5, 5).alpha(), qRound(0.72 * 255));
        const QColor bar = image.pixelColor((l.searchBar.center() + QPointF(60, 0)).toPoint());
        QVERIFY(bar.alpha() > 200 && bar.lightness() > 20);
        const QRectF selected = G::cardRect(s.selectedCell());
        const QColor border = image.pixelColor((selected.topLeft() + QPointF(selected.width() / 2, 0.2)).toPoint());
        QVERIFY2(border.lightness() > 200, qPrintable(border.name()));
    }
};

QTEST_MAIN(TestBrowserTabGridPainter)
#include "tst_browsertabgridpainter.moc"
