/*
 * Table-driven checks of the gesture geometry helpers: the mean angle of finger movement vectors
 * from the horizontal, their mean difference from the mean direction, and the centroid and mean
 * radius of a set of points. Each data row gives the vectors, a minimum magnitude, and the
 * expected angle and error in degrees, where "none" is an empty optional. The helpers compare the
 * optionals within a tolerance and print the actual value when a check fails.
 */
#include "gestures/GestureMath.h"

#include <QTest>

#include <cmath>
#include <optional>

using namespace quillora;

// Registers the type so it can serve as a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

QString describe(const std::optional<double>& value)
{
    // Twelve significant digits show deviations far smaller than the default formatting would.
    return value ? QString::number(*value, 'g', 12) : QStringLiteral("none");
}

bool near(const std::optional<double>& actual, const std::optional<double>& expected, double tolerance)
{
    // If either side is empty, the two match only when both are empty; an actual 0.0 against an
    // expected none fails.
    if (!actual || !expected)
        return actual.has_value() == expected.has_value();
    return std::abs(*actual - *expected) <= tolerance;
}

} // namespace

class TestGestureMath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anglesAndDirectionErrors_data()
    {
        QTest::addColumn<QList<QPointF>>("vectors");
        QTest::addColumn<double>("minimumMagnitude");
        QTest::addColumn<std::optional<double>>("angle");
        QTest::addColumn<std::optional<double>>("error");
        const std::optional<double> none;

        // Each vector has length 0.02, at or above the 0.01 minimum. All point along 0 degrees, so
        // angle and error are both 0.
        QTest::newRow("four equal rightward")
            << QList<QPointF>(4, {0.02, 0}) << 0.01 << std::optional(0.0) << std::optional(0.0);
        // Four fingers moving apart, one a little off the cross: about perpendicular to their mean.
        const auto polar = [](double degrees) {
            // A vector of length 0.02 at the given angle in degrees, so every vector here clears
            // the 0.01 minimum.
            return QPointF(0.02 * std::cos(degrees * M_PI / 180), 0.02 * std::sin(degrees * M_PI / 180));
        };
        // The angles from the horizontal axis, from 0 to 90, are 10, 90, 0 and 90, mean 47.5. The
        // four vectors sum to a 95 degree direction, which lies 85, 5, 85 and 175 degrees from
        // them, mean 87.5.
        QTest::newRow("spread out from a centre") << QList<QPointF>{polar(10), polar(90), polar(180), polar(270)}
                                                  << 0.01 << std::optional(47.5) << std::optional(87.5);
        // The vectors cancel out, so there is no mean direction and no error, while the angles 0,
        // 90, 0 and 90 still average 45.
        QTest::newRow("perfectly even spread has no mean direction")
            << QList<QPointF>{{0.02, 0}, {0, 0.02}, {-0.02, 0}, {0, -0.02}} << 0.01 << std::optional(45.0) << none;
        QTest::newRow("two opposite of equal length") << QList<QPointF>{{0.02, 0.01}, {-0.02, -0.01}} << 0.01
                                                      << std::optional(std::atan2(0.01, 0.02) * 180 / M_PI) << none;
        // The mean vector (0, 0.02/3) points at 90 degrees. The errors are 0, 180 and 0, mean 60,
        // so an error can reach the half turn.
        QTest::newRow("vertical either way")
            << QList<QPointF>{{0, 0.05}, {0, -0.05}, {0, 0.02}} << 0.01 << std::optional(90.0) << std::optional(60.0);
        QTest::newRow("all shorter than the minimum")
            << QList<QPointF>{{0.005, 0}, {0, -0.009}} << 0.01 << none << none;
        // Only the two rightward vectors reach 0.01, and both lie along 0 degrees.
        QTest::newRow("short ones ignored") << QList<QPointF>{{0.02, 0}, {0, 0.009}, {0.03, 0}, {-0.009, 0}} << 0.01
                                            << std::optional(0.0) << std::optional(0.0);
        // A magnitude equal to the minimum is kept.
        QTest::newRow("exactly the minimum counts")
            << QList<QPointF>{{0, 0.01}} << 0.01 << std::optional(90.0) << std::optional(0.0);
        QTest::newRow("no vectors") << QList<QPointF>{} << 0.0 << none << none;
        // A finger that did not move has no direction to differ from the others'.
        QTest::newRow("a still finger without a minimum")
            << QList<QPointF>{{0, 0}, {0.02, 0}, {0.02, 0}} << 0.0 << std::optional(0.0) << std::optional(0.0);
        // Both vectors lie 5.71 degrees off the horizontal and sum to (-2, 0) at 180 degrees.
        // Measured the short way round, each is 5.71 from 180 although their raw angles are near
        // +174 and -174.
        QTest::newRow("errors wrap around the half turn")
            << QList<QPointF>{{-1, 0.1}, {-1, -0.1}} << 0.01 << std::optional(std::atan2(0.1, 1) * 180 / M_PI)
            << std::optional(std::atan2(0.1, 1) * 180 / M_PI);
        const double nan = std::nan("");
        // The expected results are those of the vector (0.02, 0) on its own.
        QTest::newRow("a coordinate that is not a number")
            << QList<QPointF>{{nan, 0}, {0.02, 0}} << 0.01 << std::optional(0.0) << std::optional(0.0);
    }

    void anglesAndDirectionErrors()
    {
        QFETCH(QList<QPointF>, vectors);
        QFETCH(double, minimumMagnitude);
        QFETCH(std::optional<double>, angle);
        QFETCH(std::optional<double>, error);
        const auto actualAngle = GestureMath::averageAngleFromHorizontalDegrees(vectors, minimumMagnitude);
        const auto actualError = GestureMath::averageDirectionErrorDegrees(vectors, minimumMagnitude);
        // The angle must match within 1e-9 and the error within 1e-6.
        QVERIFY2(near(actualAngle, angle, 1e-9), qPrintable(describe(actualAngle)));
        QVERIFY2(near(actualError, error, 1e-6), qPrintable(describe(actualError)));
    }

    void centroidAndRadiusOfASquare()
    {
        const QList<QPointF> square{{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}, {0.2, 0.6}};
        const QPointF centre = GestureMath::centroid(square);
        // The square's corners average to (0.4, 0.4), and each corner lies hypot(0.2, 0.2) from
        // there.
        QCOMPARE(centre, QPointF(0.4, 0.4));
        QCOMPARE(GestureMath::averageRadius(square, centre), std::hypot(0.2, 0.2));
        // Measured from another point, each corner counts with its own distance.
        QCOMPARE(GestureMath::averageRadius(square, {0.2, 0.2}), (0 + 0.4 + std::hypot(0.4, 0.4) + 0.4) / 4);

        // No points give the origin as centroid and a radius of 0.
        QCOMPARE(GestureMath::centroid({}), QPointF(0, 0));
        QCOMPARE(GestureMath::averageRadius({}, {0.5, 0.5}), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestGestureMath)
#include "tst_gesturemath.moc"
