/*
 * Draws the page dots and turns clicks back into dot indices. Painting, hit testing and the size
 * hint all place dots through the same static contentSize and dotRect, so what is drawn is what is
 * clicked. setCount and setCurrent repaint only on a real change, and setCount also asks the
 * layout to read sizeHint again.
 */
#include "launcher/OverlayPageIndicator.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

OverlayPageIndicator::OverlayPageIndicator(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void OverlayPageIndicator::setCurrent(int current)
{
    if (m_current == current)
        return;
    m_current = current;
    update();
}

void OverlayPageIndicator::setCount(int count)
{
    // A negative count counts as zero, which leaves only the two side insets.
    count = std::max(count, 0);
    if (m_count == count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

QSizeF OverlayPageIndicator::contentSize(int count)
{
    const int n = std::max(count, 0);
    // For example, three dots take 3 × 16 + 2 × 10 = 68 points, and with both 12-point insets the
    // row is 92 wide and 16 high.
    const double dots = n > 0 ? n * dotSize + (n - 1) * dotSpacing : 0;
    return QSizeF(2 * sideInset + dots, dotSize);
}

QRectF OverlayPageIndicator::dotRect(int index, const QSizeF& size)
{
    // Dots are centred vertically in whatever height the row has, and the x position ignores
    // layout direction, so index 0 is always the leftmost dot.
    return QRectF(sideInset + index * (dotSize + dotSpacing), (size.height() - dotSize) / 2, dotSize, dotSize);
}

int OverlayPageIndicator::dotAt(const QPointF& point) const
{
    for (int i = 0; i < m_count; ++i)
        if (dotRect(i, size()).contains(point))
            return i;
    return -1;
}

QSize OverlayPageIndicator::sizeHint() const
{
    return contentSize(m_count).toSize();
}

void OverlayPageIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_count; ++i) {
        // The current dot's alpha is qRound(229.5) = 230, and every other dot's is qRound(63.75) =
        // 64.
        p.setBrush(QColor(255, 255, 255, qRound(255 * (i == m_current ? currentOpacity : otherOpacity))));
        p.drawEllipse(dotRect(i, size()));
    }
}

void OverlayPageIndicator::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the whole row absorbs clicks
}

void OverlayPageIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Selection happens on release, at the release point, and only for the left button; other
    // releases are still accepted above.
    if (event->button() != Qt::LeftButton)
        return;
    const int dot = dotAt(event->position());
    if (dot >= 0 && onSelect)
        onSelect(dot);
}

} // namespace quillora
