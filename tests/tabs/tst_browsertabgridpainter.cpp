#include "common/VisualEffectView.h"
#include "support/BrowserTabGridFixture.h"
#include "support/Rendering.h"
#include "support/RepaintedRegion.h"
#include "tabs/BrowserTabGridView.h"

#include <QApplication>
#include <QBackingStore>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>

using namespace quillora;
using namespace quillora::test;
using sim::SimAppleEvents;
using Scene = BrowserTabGridScene;
using Material = VisualEffectView::Material;
namespace G = BrowserTabGridGeometry;

Q_DECLARE_METATYPE(quillora::VisualEffectView::Material)
Q_DECLARE_METATYPE(quillora::AppLanguage)

namespace {

/// `rect` in points as the pixels it covers at `ratio`.
QRect pixels(const QRect& rect, double ratio)
{
    return QRect((QPointF(rect.topLeft()) * ratio).toPoint(), (QSizeF(rect.size()) * ratio).toSize());
}

QRegion pixels(const QRegion& region, double ratio)
{
    QRegion out;
    for (const QRect& rect : region)
        out += pixels(rect, ratio);
    return out;
}

/// The first pixel where two pictures of one size differ, for the failure message.
QString firstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("first at %1,%2: %3 for %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor::fromRgba(a.pixel(x, y)).name(QColor::HexArgb),
                         QColor::fromRgba(b.pixel(x, y)).name(QColor::HexArgb));
    return {};
}

/// What the screen shows of a grid view shown in a window of its own, as the window system
/// composes a translucent window: each paint the backing store is asked for lands on cleared
/// pixels, and a scroll moves the pixels of the scroll area that it does not ask to paint.
struct Screen {
    explicit Screen(Scene& scene)
        : s(scene),
          ratio(scene.view->devicePixelRatioF()),
          repainted(*scene.view)
    {
        repainted.after([] {});
        image = rendered(*s.view, ratio);
    }

    /// Makes `change` and follows it on the screen; false, with a message, where the backing
    /// store kept a pixel of the scroll area that did not move with the content, or lost one
    /// outside it.
    bool follow(const std::function<void()>& change, QString& message)
    {
        // The backing store's picture, which at a density above one it makes afresh over the same
        // pixels for each paint.
        const auto store = [&] { return *static_cast<QImage*>(s.view->backingStore()->paintDevice()); };
        const QImage before = store().copy();
        const qint64 from = std::llround(s.view->scrollOffset() * ratio);
        const QRegion painted = pixels(repainted.after(change), ratio);
        const QImage after = store();
        const int by = int(std::llround(s.view->scrollOffset() * ratio) - from);
        const QRect viewport = pixels(s.layout().viewport.toAlignedRect(), ratio);
        // What the backing store was not asked to paint stands where it was, or in the scroll
        // area as far up as the content went.
        const auto kept = [&](const QRegion& area, int shift) {
            for (const QRect& rect : area.subtracted(painted)) {
                for (int y = rect.top(); y <= rect.bottom(); ++y) {
                    if (!(shift == 0 || viewport.contains(QPoint(rect.left(), y + shift)))) {
                        message = QStringLiteral("row %1 came into view unpainted").arg(y);
                        return false;
                    }
                    const size_t bytes = size_t(rect.width()) * 4;
                    if (std::memcmp(after.constScanLine(y) + rect.left() * 4,
                                    before.constScanLine(y + shift) + rect.left() * 4, bytes)
                        != 0) {
                        message = QStringLiteral("row %1 was neither moved by %2 nor painted").arg(y).arg(shift);
                        return false;
                    }
                }
            }
            return true;
        };
        if (!kept(QRegion(viewport), by) || !kept(QRegion(image.rect()).subtracted(viewport), 0))
            return false;
        // The same on the screen: the scroll area moved, then what was painted on cleared pixels.
        const QImage moved = image.copy();
        for (int y = viewport.top(); y <= viewport.bottom(); ++y) {
            if (viewport.contains(QPoint(viewport.left(), y + by)))
                std::memcpy(image.scanLine(y) + viewport.left() * 4, moved.constScanLine(y + by) + viewport.left() * 4,
                            size_t(viewport.width()) * 4);
        }
        for (const QRect& rect : painted) {
            const QRect points((QPointF(rect.topLeft()) / ratio).toPoint(), (QSizeF(rect.size()) / ratio).toSize());
            QPainter clear(&image);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(points, Qt::transparent);
            clear.end();
            s.view->render(&image, points.topLeft(), QRegion(points), QWidget::DrawChildren);
        }
        return true;
    }

    Scene& s;
    double ratio;
    RepaintedRegion repainted;
    QImage image;
};

/// Two alike scenes of 70 tabs with their pictures, shown side by side so that the pointer over
/// one is not over the other.
bool shownSideBySide(Scene& moving, Scene& still)
{
    for (Scene* s : {&moving, &still}) {
        s->safari({window(numbered(70))});
        s->present(QSize(1200, 800));
        s->giveCaptures();
        s->view->move(s == &moving ? 0 : 1300, 0);
        if (!QTest::qWaitForWindowExposed(s->view.get()))
            return false;
    }
    return true;
}

/// Makes `change` in two alike scenes; the screen follows the moving one and, after the frame,
/// must show what the still one shows painted afresh at the same offset. False, with a message,
/// where it does not.
bool stepBoth(Screen& screen, Scene& still, const std::function<void(Scene&)>& change, QString& message)
{
    change(still);
    if (!screen.follow([&] { change(screen.s); }, message))
        return false;
    still.view->scrollTo(screen.s.view->scrollOffset());
    const QImage expected = rendered(*still.view, screen.ratio);
    message = firstDifference(screen.image, expected);
    return message.isEmpty();
}

/// Runs the test function `function` of this program in a process of its own with `environment`
/// added; what it printed when it did not pass all of its `cases` (the test case's own start and
/// end included), else nothing.
QString failureInItsOwnProcess(const QString& function, const QHash<QString, QString>& environment, int cases)
{
    QProcess run;
    QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        inherited.insert(it.key(), it.value());
    run.setProcessEnvironment(inherited);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {function});
    if (!run.waitForFinished(240000))
        return QStringLiteral("%1 did not finish").arg(function);
    const QByteArray output = run.readAll();
    const QByteArray passed = "Totals: " + QByteArray::number(cases) + " passed, 0 failed, 0 skipped";
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 && output.contains(passed))
        return {};
    return QString::fromLocal8Bit(output);
}

} // namespace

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

    // On screen a scroll moves the pixels of the grid that only moved and paints the rows that
    // came into view; what shows is what a fresh paint shows, whatever changes meanwhile: a
    // hover, a selection and its eased scroll, a picture arriving in the turn of a scroll, the
    // sweep capsule over the grid, steps of whole points and of fractions of one.
    void scrolledOnScreen_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("left to right") << AppLanguage::EnglishUS;
        QTest::newRow("right to left") << AppLanguage::Arabic;
    }

    void scrolledOnScreen()
    {
        QFETCH(AppLanguage, language);
        Scene moving(language);
        Scene still(language);
        QVERIFY(shownSideBySide(moving, still));
        Screen screen(moving);
        // Both scenes take each change; the screen follows the moving one.
        QString message;
        const auto step = [&](const std::function<void(Scene&)>& change) {
            return stepBoth(screen, still, change, message);
        };
        const auto scrollBy = [&](double points) {
            return step([points](Scene& s) { s.view->scrollTo(s.view->scrollOffset() + points); });
        };

        for (int i = 0; i < 6; ++i)
            QVERIFY2(scrollBy(9), qPrintable(message));
        for (int i = 0; i < 4; ++i)
            QVERIFY2(scrollBy(7.3), qPrintable(message));

        // The pointer rests near the foot of a card while the grid moves under it, further than
        // a card's margins each time: it leaves the card for the next row's, and so on.
        QString pointed;
        for (const QString& id : moving.view->builtTabIDs()) {
            if (pointed.isEmpty() && G::cardRect(moving.view->cellRect(id)).top() > moving.layout().viewport.top())
                pointed = id;
        }
        QVERIFY2(step([&](Scene& s) {
                     // Straight to the view: the pointer of the offscreen screen does not reach
                     // every point of a large window at two pixels per point.
                     const QRectF card = G::cardRect(s.view->cellRect(pointed));
                     const QPointF at(card.center().x(), card.bottom() - 10);
                     QMouseEvent move(QEvent::MouseMove, at, s.view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                      Qt::NoModifier);
                     QApplication::sendEvent(s.view.get(), &move);
                 }),
                 qPrintable(message));
        QVERIFY(moving.view->card(pointed)->isHovered());
        for (int i = 0; i < 3; ++i)
            QVERIFY2(scrollBy(100), qPrintable(message));
        QVERIFY(!moving.view->card(pointed) || !moving.view->card(pointed)->isHovered());

        // A picture arrives for a card in view and the grid scrolls before the next frame.
        QVERIFY2(step([](Scene& s) {
                     QHash<QString, BrowserTabPreview> previews = s.store->previews();
                     const QString shown = s.view->builtTabIDs().at(7);
                     previews.insert(shown, BrowserTabPreview::capture(filledImage(64, Qt::darkCyan)));
                     s.store->setPreviews(previews);
                     s.settle();
                     s.view->scrollTo(s.view->scrollOffset() + 31);
                 }),
                 qPrintable(message));

        // The selection moves far below: the grid eases there, frame by frame.
        QVERIFY2(step([](Scene& s) {
                     s.store->select(s.idOf("Page 52"));
                     s.settle();
                 }),
                 qPrintable(message));
        for (double t = 0; t < BrowserTabGridView::ScrollDuration; t += 0.02)
            QVERIFY2(step([](Scene& s) { s.scheduler.advance(0.02); }), qPrintable(message));

        // The sweep capsule floats over the grid while it scrolls back up.
        QVERIFY2(step([](Scene& s) {
                     s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{3, 12});
                     s.settle();
                     s.scheduler.advance(BrowserTabGridView::BackdropDuration);
                 }),
                 qPrintable(message));
        for (int i = 0; i < 5; ++i)
            QVERIFY2(scrollBy(-23), qPrintable(message));
    }

    void scrolledOnScreenAtTwoPixelsPerPoint()
    {
        // The screen's density is the process's: the same test in a process of its own.
        if (qApp->devicePixelRatio() != 1)
            QSKIP("this run is at two pixels per point already");
        const QString failure = failureInItsOwnProcess(QStringLiteral("scrolledOnScreen"),
                                                       {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}}, 4);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A change of layout that reaches the view through a paint of a strip of the grid, before the
    // refresh the store's change posted, ends with the whole panel drawn from the new layout.
    void changedLayoutPaintsTheWholePanel_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a tab closed") << QStringLiteral("close");
        QTest::newRow("a search typed") << QStringLiteral("search");
    }

    void changedLayoutPaintsTheWholePanel()
    {
        QFETCH(QString, change);
        Scene moving;
        Scene still;
        QVERIFY(shownSideBySide(moving, still));
        for (Scene* s : {&moving, &still})
            s->view->scrollTo(300);
        // A card in view; those after it move up a place.
        const QString closed = moving.titleOf(moving.view->builtTabIDs().at(2));
        Screen screen(moving);
        QString message;
        QVERIFY2(stepBoth(
                     screen, still,
                     [&](Scene& s) {
                         if (change == QLatin1String("close"))
                             s.store->close(s.idOf(closed));
                         else
                             s.store->setSearchText(QStringLiteral("1"));
                         const QRectF viewport = s.layout().viewport;
                         s.view->repaint(
                             QRectF(viewport.left(), viewport.top() + 200, viewport.width(), 40).toAlignedRect());
                         s.settle();
                     },
                     message),
                 qPrintable(message));
    }

    // A scroll after the panel moved to a screen of another density moves the pixels by what the
    // content moved at the new density, not at the old one.
    void scrolledAfterADensityChange()
    {
        constexpr int screenWidth = 2600;
        if (QGuiApplication::screens().size() < 2) {
            // Screens of two densities, each as wide as the two scenes side by side: the test in a
            // process of its own.
            QTemporaryDir folder;
            QVERIFY(folder.isValid());
            QFile config(folder.filePath(QStringLiteral("screens.json")));
            QVERIFY(config.open(QIODevice::WriteOnly));
            QJsonArray screens;
            for (int density = 1; density <= 2; ++density)
                screens.append(QJsonObject{{QStringLiteral("name"), QString::number(density)},
                                           {QStringLiteral("x"), (density - 1) * screenWidth},
                                           {QStringLiteral("y"), 0},
                                           {QStringLiteral("width"), density * screenWidth},
                                           {QStringLiteral("height"), density * 1000}});
            config.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), screens}}).toJson());
            config.close();
            const QString failure = failureInItsOwnProcess(
                QStringLiteral("scrolledAfterADensityChange"),
                {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName()},
                 {QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("1=1;2=2")}},
                3);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        Scene moving;
        Scene still;
        QVERIFY(shownSideBySide(moving, still));
        QCOMPARE(moving.view->devicePixelRatioF(), 1.0);
        QString message;
        {
            // At one pixel per point the screen shows the content at a whole point.
            Screen screen(moving);
            QVERIFY2(stepBoth(
                         screen, still, [](Scene& s) { s.view->scrollTo(200.3); }, message),
                     qPrintable(message));
        }
        // Both move to the other screen, as they stood.
        for (Scene* s : {&moving, &still})
            s->view->move(s->view->pos() + QPoint(screenWidth, 0));
        QTRY_COMPARE(moving.view->devicePixelRatioF(), 2.0);
        QTRY_COMPARE(still.view->devicePixelRatioF(), 2.0);
        // At two, at the nearest half point (200.5): the next scroll goes by 10.5 points.
        Screen screen(moving);
        QCOMPARE(screen.ratio, 2.0);
        for (const double by : {10.6, 9.0, 9.0})
            QVERIFY2(stepBoth(
                         screen, still, [by](Scene& s) { s.view->scrollTo(s.view->scrollOffset() + by); }, message),
                     qPrintable(message));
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
