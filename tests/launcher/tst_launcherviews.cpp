#include "common/VisualEffectView.h"
#include "launcher/DeleteModeController.h"
#include "launcher/SearchBarView.h"
#include "launcher/ValueAnimator.h"
#include "support/SimFixture.h"

#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

class TestLauncherViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Animation ---------------------------------------------------------------------------------

    void easedAnimationEndsOnTimeAndSupersededOnesStaySilent()
    {
        test::SimFixture f;
        QList<double> values;
        ValueAnimator animator(f.scheduler, f.scheduler, [&](double v) { values.append(v); });
        animator.setFramesPerSecond(120);
        int completions = 0;
        animator.animateEased(100, 0.5, [&] { ++completions; });
        f.scheduler.advance(0.25);
        QVERIFY(qAbs(animator.value() - 50) < 1.5);
        QVERIFY(values.size() >= 29); // one frame per display refresh
        f.scheduler.advance(0.25);
        QCOMPARE(animator.value(), 100.0);
        QCOMPARE(completions, 1);
        QCOMPARE(f.scheduler.pendingCount(), 0);

        // A new animation takes over from where the value is; the first one never completes.
        animator.animateEased(0, 0.5, [&] { completions += 10; });
        f.scheduler.advance(0.2);
        const double midway = animator.value();
        animator.animateEased(200, 0.5, [&] { completions += 100; });
        QCOMPARE(animator.value(), midway);
        f.scheduler.advance(1);
        QCOMPARE(animator.value(), 200.0);
        QCOMPARE(completions, 101);

        animator.animateEased(5, 0); // no duration: at once, on a later turn
        f.scheduler.runPending();
        QCOMPARE(animator.value(), 5.0);
    }

    void springComesToRestAtItsTarget()
    {
        test::SimFixture f;
        ValueAnimator animator(f.scheduler, f.scheduler);
        animator.jump(-1000);
        bool done = false;
        animator.animateSpring(0, {}, [&] { done = true; });
        f.scheduler.advance(0.3);
        QVERIFY(animator.value() > -100); // most of the way after 0.3 s
        f.scheduler.advance(2);
        QVERIFY(done);
        QCOMPARE(animator.value(), 0.0);
        QVERIFY(!animator.isRunning());
        QCOMPARE(f.scheduler.pendingCount(), 0);
        // The spring itself: at rest at the start, at the target in the end.
        QCOMPARE(springState(10, 0, 0, 0, {}).first, 10.0);
        QVERIFY(qAbs(springState(10, 0, 0, 5, {}).first) < 1e-6);
        QCOMPARE(easeInEaseOut(0.5), 0.5);
        QCOMPARE(easeInEaseOut(-1), 0.0);
        QCOMPARE(easeInEaseOut(2), 1.0);
    }

    void easeInStartsSlowlyAndAnimatesAlongIt()
    {
        // The ease-in curve (0.42, 0, 1, 1): a third of the way at half time, ends at the target.
        QVERIFY(qAbs(easeIn(0.5) - 0.31536) < 1e-4);
        QVERIFY(easeIn(0.1) < 0.02);
        QCOMPARE(easeIn(-1), 0.0);
        QCOMPARE(easeIn(1), 1.0);

        test::SimFixture f;
        ValueAnimator animator(f.scheduler, f.scheduler);
        animator.setFramesPerSecond(100);
        animator.animateEased(100, 0.5, {}, easeIn);
        f.scheduler.advance(0.25);
        QVERIFY(qAbs(animator.value() - 31.5) < 3); // the last frame may fall just before
        f.scheduler.advance(0.25);
        QCOMPARE(animator.value(), 100.0);
    }

    // Delete mode -------------------------------------------------------------------------------

    void deleteModeFollowsOption()
    {
        QWidget window;
        window.show();
        DeleteModeController controller;
        QSignalSpy spy(&controller, &DeleteModeController::isDeleteModeChanged);

        QTest::keyPress(&window, Qt::Key_Alt);
        QVERIFY(!controller.isDeleteMode()); // not started: nothing followed
        QTest::keyRelease(&window, Qt::Key_Alt, Qt::AltModifier);

        controller.start();
        QTest::keyPress(&window, Qt::Key_Alt);
        QVERIFY(controller.isDeleteMode());
        QTest::keyPress(&window, Qt::Key_Meta, Qt::AltModifier); // Command as well: still on
        QVERIFY(controller.isDeleteMode());
        QTest::keyRelease(&window, Qt::Key_Meta, Qt::AltModifier | Qt::MetaModifier);
        QTest::keyRelease(&window, Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(!controller.isDeleteMode());
        QTest::keyClick(&window, Qt::Key_A, Qt::NoModifier); // typing is no modifier change
        QCOMPARE(spy.count(), 2);
    }

    void optionHeldBeforeTheStartCountsFromTheNextChange()
    {
        QWidget window;
        window.show();
        DeleteModeController controller;
        controller.start();
        QVERIFY(!controller.isDeleteMode());
        QTest::keyPress(&window, Qt::Key_Shift, Qt::AltModifier); // Option was already down
        QVERIFY(controller.isDeleteMode());
    }

    void stopEndsDeleteModeAndLeavesNoMonitor()
    {
        QWidget window;
        window.show();
        DeleteModeController controller;
        controller.start();
        controller.start(); // a second start must not leave a monitor behind
        QTest::keyPress(&window, Qt::Key_Alt);
        QVERIFY(controller.isDeleteMode());
        controller.stop();
        QVERIFY(!controller.isDeleteMode());
        QVERIFY(!controller.isStarted());
        QTest::keyRelease(&window, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyPress(&window, Qt::Key_Alt);
        QVERIFY(!controller.isDeleteMode());
    }

    // Search bar --------------------------------------------------------------------------------

    void searchBarBindsTextAndFocusBothWays()
    {
        QWidget window;
        auto* bar = new SearchBarView(&window);
        bar->setGeometry(20, 20, 372, bar->sizeHint().height());
        auto* other = new QLineEdit(&window);
        other->setGeometry(20, 100, 100, 30);
        window.resize(420, 160);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        other->setFocus(); // the window focuses its first field on activation
        QVERIFY(!bar->isFocused());
        QCOMPARE(bar->field()->placeholderText(), QStringLiteral("Search"));
        QSignalSpy texts(bar, &SearchBarView::textChanged);
        QSignalSpy focus(bar, &SearchBarView::isFocusedChanged);

        bar->setText(QStringLiteral("sa"));
        QCOMPARE(bar->field()->text(), QStringLiteral("sa"));
        QCOMPARE(texts.count(), 1);

        // A click on the glass focuses the field.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(SearchBarView::horizontalInset + 4, bar->height() / 2));
        QVERIFY(bar->isFocused());
        QVERIFY(bar->field()->hasFocus());
        QTest::keyClicks(bar->field(), QStringLiteral("f"));
        QCOMPARE(bar->text(), QStringLiteral("saf"));
        QCOMPARE(texts.count(), 2);

        // Unfocused from outside: the focus leaves, the text stays.
        bar->setFocused(false);
        QVERIFY(!bar->field()->hasFocus());
        QCOMPARE(bar->text(), QStringLiteral("saf"));

        // A click in the inset above the field focuses it too; moving the focus away unfocuses.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 2));
        QVERIFY(bar->isFocused());
        other->setFocus();
        QVERIFY(!bar->isFocused());
        QCOMPARE(focus.count(), 4);
    }

    void searchBarDrawsATintedRoundedBar()
    {
        QWidget window;
        window.setStyleSheet(QStringLiteral("background: black"));
        auto* bar = new SearchBarView(&window);
        bar->setGeometry(0, 0, 372, bar->sizeHint().height());
        QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // a rounded corner
        QCOMPARE(qAlpha(image.pixel(186, 3)), qRound(0.08 * 255)); // the faint tint
        const int glassX = SearchBarView::horizontalInset + SearchBarView::glyphSize / 2;
        bool glass = false;
        for (int y = 0; y < image.height(); ++y)
            glass = glass || qAlpha(image.pixel(glassX, y)) > 60;
        QVERIFY(glass); // the magnifying glass is drawn
    }

    // Backdrop ---------------------------------------------------------------------------------

    // The backdrop copies bands of its fill rather than blending a fill: over a cleared screen
    // and over a picture, whole or in part, the pixels must be the plain fill's.
    void backdropIsItsFillOverWhatIsBelow_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("overPicture");
        QTest::addColumn<QRect>("area");

        QTest::newRow("1x, cleared") << 1.0 << false << QRect();
        QTest::newRow("2x, cleared") << 2.0 << false << QRect();
        QTest::newRow("2x, over a picture") << 2.0 << true << QRect();
        QTest::newRow("2x, over a picture, a part") << 2.0 << true << QRect(37, 21, 101, 77);
        QTest::newRow("1.5x, over a picture") << 1.5 << true << QRect();
    }
    void backdropIsItsFillOverWhatIsBelow()
    {
        QFETCH(double, scale);
        QFETCH(bool, overPicture);
        QFETCH(QRect, area);
        VisualEffectView backdrop(VisualEffectView::Material::HudWindow);
        backdrop.resize(301, 203);
        QImage below((QSizeF(backdrop.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        below.setDevicePixelRatio(scale);
        below.fill(Qt::transparent);
        if (overPicture) {
            QPainter p(&below);
            QLinearGradient g(0, 0, 301, 203);
            g.setColorAt(0, QColor(38, 84, 124));
            g.setColorAt(1, QColor(232, 168, 96, 128));
            p.fillRect(QRect(0, 0, 301, 203), g);
        }
        const QRect painted = area.isEmpty() ? backdrop.rect() : area;
        QImage expected = below;
        {
            QPainter p(&expected);
            p.fillRect(painted, VisualEffectView::fillColor(VisualEffectView::Material::HudWindow));
        }
        const QRegion region = area.isEmpty() ? QRegion() : QRegion(area);
        QImage first = below;
        backdrop.render(&first, painted.topLeft(), region, QWidget::DrawChildren);
        QImage drawn = below; // the second time from what the first kept
        backdrop.render(&drawn, painted.topLeft(), region, QWidget::DrawChildren);
        QVERIFY(first == expected);
        QVERIFY(drawn == expected);
    }
};

QTEST_MAIN(TestLauncherViews)
#include "tst_launcherviews.moc"
