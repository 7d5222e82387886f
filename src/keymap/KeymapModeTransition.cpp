#include "keymap/KeymapModeTransition.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillora {

KeymapModeTransition::KeymapModeTransition(Scheduler& scheduler, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_animator(scheduler, clock, [this](double) { update(); })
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
