/*
 * Tests a toggle switch with a text label, placed in a shown window whose slide animation only
 * moves when a manual scheduler is advanced. Shown builds the switch, attaches the scheduler, sets
 * its first state and sizes both the switch and the window to the switch's size hint. picture()
 * renders it onto white so colours can be read. The tests check that it toggles like a check box,
 * that it is read as one, that the knob slides after a click but jumps after setChecked in both
 * layout directions, and that the track takes the accent colour only when the switch is on and
 * enabled.
 */
#include "base/ManualScheduler.h"
#include "setup/ToggleSwitch.h"

#include <QAccessible>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

/// A switch with a label in a shown window, sliding on a manual scheduler.
struct Shown {
    explicit Shown(bool checked = false, Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        window.setLayoutDirection(direction);
        toggle = new ToggleSwitch(QStringLiteral("Start at Login"), &window);
        // With a manual scheduler the slide advances only through scheduler.advance(), so a test
        // decides how much animation time passes.
        toggle->setScheduler(&scheduler);
        toggle->setChecked(checked);
        toggle->resize(toggle->sizeHint());
        // The window is exactly the switch's size, so the switch's trailing edge is the window's
        // edge.
        window.resize(toggle->size());
        window.show();
    }

    /// What the switch draws on white, at one device pixel per point.
    QImage picture() const
    {
        // Using RGB32 on a white fill gives opaque pixels to compare. The image is the widget's
        // size, so one pixel is one point.
        QImage image(toggle->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        toggle->render(&image);
        return image;
    }

    ManualScheduler scheduler;
    QWidget window;
    ToggleSwitch* toggle = nullptr;
};

bool near(QColor a, QColor b)
{
    // Each channel may differ by up to 23.
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

class TestToggleSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void turnsOnAndOffAsACheckBoxDoes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("click on the track") << "track" << true << true;
        QTest::newRow("click on its text") << "text" << true << true;
        QTest::newRow("space") << "space" << true << true;
        QTest::newRow("return does nothing") << "return" << true << false;
        QTest::newRow("click while disabled") << "track" << false << false;
    }

    void turnsOnAndOffAsACheckBoxDoes()
    {
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        QFETCH(bool, toggles);
        Shown shown;
        shown.toggle->setEnabled(enabled);
        QSignalSpy toggled(shown.toggle, &ToggleSwitch::toggled);
        // Two rounds of the same action: a toggling action turns the switch on and then off again,
        // so toggled fires twice, while the others leave it off both times.
        for (int round = 0; round < 2; ++round) {
            if (action == QLatin1String("track"))
                QTest::mouseClick(shown.toggle, Qt::LeftButton, {}, shown.toggle->trackRect().center().toPoint());
            else if (action == QLatin1String("text"))
                QTest::mouseClick(shown.toggle, Qt::LeftButton, {}, QPoint(4, shown.toggle->height() / 2));
            else if (action == QLatin1String("space"))
                QTest::keyClick(shown.toggle, Qt::Key_Space);
            else
                QTest::keyClick(shown.toggle, Qt::Key_Return);
            QCOMPARE(shown.toggle->isChecked(), toggles && round == 0);
        }
        QCOMPARE(toggled.size(), toggles ? 2 : 0);
    }

    void readAsACheckBox()
    {
        Shown shown;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown.toggle);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Start at Login"));
        QVERIFY(accessible->state().checkable);
        QVERIFY(!accessible->state().checked);
        shown.toggle->click();
        QVERIFY(accessible->state().checked);
    }

    void pressedKnobSlidesAndSetStateJumps_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void pressedKnobSlidesAndSetStateJumps()
    {
        QFETCH(Qt::LayoutDirection, direction);
        Shown shown(false, direction);
        ToggleSwitch& toggle = *shown.toggle;
        const QRectF offKnob = toggle.knobRect();
        // The track stands after the text: at the trailing end.
        if (direction == Qt::LeftToRight)
            QCOMPARE(toggle.trackRect().right(), toggle.width() - 1.0);
        else
            QCOMPARE(toggle.trackRect().left(), 1.0);

        // A click counts as a user change, so the knob starts a slide from position 0 and does not
        // jump.
        toggle.click();
        QVERIFY(toggle.isChecked());
        QVERIFY(toggle.isSliding());
        QCOMPARE(toggle.knobPosition(), 0.0);
        // Half the duration puts the knob strictly between 0.2 and 0.8. The following
        // full-duration advance then goes past the end of the slide.
        shown.scheduler.advance(ToggleSwitch::slideDuration / 2);
        QVERIFY(toggle.knobPosition() > 0.2 && toggle.knobPosition() < 0.8);
        shown.scheduler.advance(ToggleSwitch::slideDuration);
        QVERIFY(!toggle.isSliding());
        QCOMPARE(toggle.knobPosition(), 1.0);
        // On: the knob at the trailing end of the track.
        const QRectF onKnob = toggle.knobRect();
        QVERIFY(direction == Qt::LeftToRight ? onKnob.left() > offKnob.left() : onKnob.left() < offKnob.left());
        QVERIFY(toggle.trackRect().contains(onKnob));

        // Set from outside (a setting read back), it goes at once.
        toggle.setChecked(false);
        QVERIFY(!toggle.isSliding());
        QCOMPARE(toggle.knobPosition(), 0.0);
        QCOMPARE(toggle.knobRect(), offKnob);
    }

    void onTrackTakesTheAccentColour()
    {
        Shown shown;
        const QColor accent = shown.toggle->palette().color(QPalette::Active, QPalette::Highlight);
        // Beside the knob, on the track's middle line.
        const auto trackPixel = [&] {
            const QRectF track = shown.toggle->trackRect();
            const QRectF knob = shown.toggle->knobRect();
            // The sample is taken 4 pixels inside the end of the track away from the knob, so it
            // reads the track's colour and not the knob's.
            const qreal x = knob.center().x() < track.center().x() ? track.right() - 4 : track.left() + 4;
            return shown.picture().pixelColor(QPointF(x, track.center().y()).toPoint());
        };
        QVERIFY(!near(trackPixel(), accent));
        shown.toggle->setChecked(true);
        QVERIFY2(near(trackPixel(), accent), qPrintable(trackPixel().name()));
        shown.toggle->setEnabled(false);
        QVERIFY(!near(trackPixel(), accent)); // faded while disabled
    }
};

QTEST_MAIN(TestToggleSwitch)
#include "tst_toggleswitch.moc"
