#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

namespace quillora {

/// The tour's step dots: one capsule per page, the current one long and in the accent colour, the
/// others short and faint. One accessibility element named "Step N of M". While a page change
/// animates, the dots of the page left and the page reached trade length and colour.
class OnboardingStepDots : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal spacing = 7;
    static constexpr qreal dotSize = 6;
    static constexpr qreal currentWidth = 20;
    static constexpr qreal otherOpacity = 0.25;

    explicit OnboardingStepDots(int count, QWidget* parent = nullptr);

    int count() const { return m_count; }
    int current() const { return m_current; }

    /// Makes `index` current. `progress` is how far the change from the previous current dot has
    /// come (0 to 1); 1 shows it settled.
    void setCurrent(int index, double progress = 1);
    void setProgress(double progress);
    double progress() const { return m_progress; }

    /// The capsules, left to right in a box of the dots' size, for `count` dots while the change
    /// from `from` to `to` has come `progress` of the way.
    static QList<QRectF> dotRects(int count, int from, int to, double progress);
    /// The width of all the dots together.
    static qreal totalWidth(int count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    int m_previous = 0;
    int m_current = 0;
    double m_progress = 1;
};

} // namespace quillora
