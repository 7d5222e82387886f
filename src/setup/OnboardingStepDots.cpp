/*
 * Draws a row of capsule dots for the tour's steps. setCurrent records the previous and the new
 * current index, and setProgress records how far the change has come. dotRects lays out the widths
 * so the leaving dot shrinks while the arriving one grows. paintEvent colours each dot by mixing a
 * faint text colour toward the accent by the same progress, centres the row, and mirrors it for
 * right-to-left layouts.
 */
#include "setup/OnboardingStepDots.h"

#include "setup/SetupStyle.h"

#include <QPainter>

#include <algorithm>

namespace quillora {

namespace {

QColor mixed(const QColor& a, const QColor& b, double t)
{
    // Mixes each RGBA component linearly: t 0 gives a, t 1 gives b, and 0.5 gives the midpoint.
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

OnboardingStepDots::OnboardingStepDots(int count, QWidget* parent)
    : QWidget(parent),
      m_count(std::max(count, 1))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingStepDots::setCurrent(int index, double progress)
{
    index = std::clamp(index, 0, m_count - 1);
    // Only a real change moves previous. Repeating the current index keeps the pair and just sets
    // the progress.
    if (index != m_current) {
        m_previous = m_current;
        m_current = index;
    }
    setProgress(progress);
}

void OnboardingStepDots::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

qreal OnboardingStepDots::totalWidth(int count)
{
    // For 3 dots: 20 + 2×6 + 2×7 = 46.
    return count <= 0 ? 0 : currentWidth + (count - 1) * dotSize + (count - 1) * spacing;
}

QList<QRectF> OnboardingStepDots::dotRects(int count, int from, int to, double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    QList<QRectF> rects;
    qreal x = 0;
    for (int i = 0; i < count; ++i) {
        qreal width = dotSize;
        // From 0 to 1 at progress 0.5 among 3 dots, the widths are 13, 13 and 6 at x 0, 20 and 40,
        // which add up to totalWidth's 46. When from equals to, the current dot stays at full
        // width.
        if (i == to)
            width += (currentWidth - dotSize) * (from == to ? 1.0 : progress);
        else if (i == from)
            width += (currentWidth - dotSize) * (1.0 - progress);
        rects.append(QRectF(x, 0, width, dotSize));
        x += width + spacing;
    }
    return rects;
}

QSize OnboardingStepDots::sizeHint() const
{
    return QSize(int(std::ceil(totalWidth(m_count))), int(dotSize));
}

void OnboardingStepDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor accent = SetupStyle::accent(palette());
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(float(SetupStyle::secondaryOpacity * otherOpacity));
    QList<QRectF> rects = dotRects(m_count, m_previous, m_current, m_progress);
    const qreal offset = (width() - totalWidth(m_count)) / 2;
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < rects.size(); ++i) {
        QRectF rect = rects[i].translated(offset, (height() - dotSize) / 2);
        if (mirrored)
            rect.moveLeft(width() - rect.right());
        double weight = 0;
        if (i == m_current)
            weight = m_previous == m_current ? 1.0 : m_progress;
        else if (i == m_previous)
            weight = 1.0 - m_progress;
        p.setBrush(mixed(faint, accent, weight));
        p.drawRoundedRect(rect, dotSize / 2, dotSize / 2);
    }
}

} // namespace quillora
