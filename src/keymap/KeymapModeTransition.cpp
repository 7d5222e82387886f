/*
 * Runs the cross-fade of a mode change. start ends any running fade, takes the pictures and
 * callbacks, covers their joint area and animates m_animator from 0 to 1. Each frame repaints and
 * reports progress. paintEvent draws fading-in pictures at opacity t and the others at 1 - t. done
 * hides the widget, drops the pictures and runs the completion once.
 */
#include "keymap/KeymapModeTransition.h"

#include "common/PaintDensity.h"

#include <QPainter>

#include <cmath>

namespace quillora {

QRect KeymapModeTransition::Picture::rect() const
{
    const double ratio = image.devicePixelRatio();
    // source is in device pixels; dividing by the ratio and rounding up gives points. For example,
    // 101 x 40 at ratio 2 gives 51 x 20.
    return QRect(at, QSize(int(std::ceil(source.width() / ratio)), int(std::ceil(source.height() / ratio))));
}

KeymapModeTransition::KeymapModeTransition(Scheduler& scheduler, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_animator(scheduler, clock, [this](double value) { frame(value); })
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

KeymapModeTransition::~KeymapModeTransition() = default;

void KeymapModeTransition::start(const QList<Picture>& pictures, std::function<void(double)> onProgress,
                                 std::function<void()> completion)
{
    // The running fade's completion runs before the new callbacks replace it.
    finish();
    m_pictures = pictures;
    m_onProgress = std::move(onProgress);
    m_completion = std::move(completion);
    QRect area;
    for (const Picture& picture : std::as_const(m_pictures))
        area |= picture.rect();
    setGeometry(area);
    // Reset to 0 before showing, so the first paint and the first progress report are both 0.
    m_animator.jump(0);
    show();
    raise();
    frame(0);
    m_animator.animateEased(
        1, Duration, [this] { done(); }, easeInEaseOut);
}

void KeymapModeTransition::finish()
{
    // With nothing running, this does nothing, so no completion runs twice.
    if (!m_animator.isRunning())
        return;
    m_animator.jump(1);
    done();
}

void KeymapModeTransition::frame(double progress)
{
    update();
    if (m_onProgress)
        m_onProgress(progress);
}

void KeymapModeTransition::done()
{
    hide();
    // The pictures go, so that their buffers can be drawn into again without a copy.
    m_pictures.clear();
    m_onProgress = {};
    // m_completion is emptied before the call, so a completion that starts a new fade keeps the
    // new one.
    if (auto completion = std::exchange(m_completion, {}))
        completion();
}

void KeymapModeTransition::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double t = m_animator.value();
    for (const Picture& picture : std::as_const(m_pictures)) {
        const double opacity = picture.fadesIn ? t : 1 - t;
        if (opacity <= 0)
            continue;
        p.setOpacity(opacity);
        // Pictures are placed in the parent's coordinates, so the widget's own position is
        // subtracted.
        drawImagePixels(p, picture.at - pos(), picture.image, picture.source);
    }
}

} // namespace quillora
