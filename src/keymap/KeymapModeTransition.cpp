#include "keymap/KeymapModeTransition.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace quillora {

QRegion KeymapModeTransition::changedRegion(const QImage& from, const QImage& to)
{
    if (from.size() != to.size() || from.format() != to.format() || from.depth() != 32)
        return QRegion(QRect(QPoint(0, 0), to.deviceIndependentSize().toSize()));
    const qreal ratio = to.devicePixelRatio();
    QRegion changed;
    for (int top = 0; top < to.height(); top += Tile) {
        const int bottom = std::min(top + Tile, to.height());
        for (int left = 0; left < to.width(); left += Tile) {
            const int width = std::min(Tile, to.width() - left);
            bool same = true;
            for (int y = top; same && y < bottom; ++y)
                same = std::memcmp(from.constScanLine(y) + left * 4, to.constScanLine(y) + left * 4, size_t(width) * 4)
                    == 0;
            if (!same)
                changed += QRectF(left / ratio, top / ratio, width / ratio, (bottom - top) / ratio).toAlignedRect();
        }
    }
    return changed;
}

KeymapModeTransition::KeymapModeTransition(Scheduler& scheduler, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_animator(scheduler, clock, [this](double) { update(m_changed); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

KeymapModeTransition::~KeymapModeTransition() = default;

void KeymapModeTransition::start(const QImage& from, const QImage& to, std::function<void()> completion)
{
    m_completion = std::move(completion);
    m_from = from;
    m_to = to;
    // Where both pictures agree, the first frame is the last one.
    m_changed = changedRegion(m_from, m_to);
    m_animator.jump(0);
    show();
    update();
    m_animator.animateEased(
        1, Duration, [this] { done(); }, easeInEaseOut);
}

void KeymapModeTransition::finish()
{
    if (!m_animator.isRunning())
        return;
    m_animator.jump(1);
    done();
}

void KeymapModeTransition::done()
{
    hide();
    m_from = QImage();
    m_to = QImage();
    if (auto completion = std::exchange(m_completion, {}))
        completion();
}

void KeymapModeTransition::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Both pictures carry the backdrop and are taken at the screen's pixel ratio: copied, never
    // scaled, and the new one mixed into the old in place of being laid over it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const double t = m_animator.value();
    if (t < 1)
        p.drawImage(QPointF(0, 0), m_from);
    if (t > 0) {
        p.setOpacity(t);
        p.drawImage(QPointF(0, 0), m_to);
    }
}

void KeymapModeTransition::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void KeymapModeTransition::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace quillora
