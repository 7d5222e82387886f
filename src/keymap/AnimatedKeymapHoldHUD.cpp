#include "keymap/AnimatedKeymapHoldHUD.h"

#include "base/Scheduler.h"
#include "keymap/KeymapHoldHUD.h"
#include "launcher/OverlayWindow.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace quillora {

/// Draws the view with an opacity and a scale about an anchor, as a layer's presentation would;
/// while `rasterize` is on, from a picture taken at the first drawing and kept.
class AnimatedKeymapHoldHUD::EntranceEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    double opacity = 0;
    double scale = 1;
    QPointF anchor;
    bool rasterize = false;

protected:
    void draw(QPainter* painter) override
    {
        if (opacity <= 0)
            return;
        QPoint offset;
        QImage picture;
        if (rasterize) {
            if (m_picture.isNull())
                m_picture = sourcePixmap(Qt::LogicalCoordinates, &m_pictureOffset, QGraphicsEffect::NoPad).toImage();
            picture = m_picture;
            offset = m_pictureOffset;
        } else {
            picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad).toImage();
        }
        painter->save();
        if (opacity < 1) {
            // Fading and scaling in one drawing leaves the painter's fast paths: the picture is
            // faded into a scratch image as it is first, then drawn scaled (nearest pixels: for
            // a tenth of a second at 97 % and more, nothing shows).
            if (m_scratch.size() != picture.size())
                m_scratch = QImage(picture.size(), QImage::Format_ARGB32_Premultiplied);
            m_scratch.setDevicePixelRatio(picture.devicePixelRatio());
            // Copied with its opacity onto a cleared image: a copy that fades mixes with what
            // lies under it.
            m_scratch.fill(Qt::transparent);
            QPainter faded(&m_scratch);
            faded.setCompositionMode(QPainter::CompositionMode_Source);
            faded.setOpacity(opacity);
            faded.drawImage(QPointF(0, 0), picture);
            faded.end();
            picture = m_scratch;
        }
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->translate(anchor);
        painter->scale(scale, scale);
        painter->translate(-anchor);
        painter->drawImage(offset, picture);
        painter->restore();
    }

private:
    QImage m_picture;
    QPoint m_pictureOffset;
    QImage m_scratch; // the faded picture; its memory serves the next frame
};

AnimatedKeymapHoldHUD::AnimatedKeymapHoldHUD(const KeymapHeldPreview& preview, AppIconCache& icons,
                                             Scheduler& scheduler, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_entrance(scheduler, clock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_card = new KeymapHoldHUD(preview, icons, this);
    resize(m_card->size());

    m_isAnimatingEntrance = true;
    m_displayedPreview = preview;
    // Invisible until the entrance starts, so nothing flashes at full size first.
    m_effect = new EntranceEffect(this);
    setGraphicsEffect(m_effect);
    setPresentation(0, EntranceStartScale);

    // On the next turn: by then the owner has placed and sized the view.
    QPointer<AnimatedKeymapHoldHUD> self(this);
    scheduler.post([self] {
        if (self)
            self->animateEntrance();
    });
}

AnimatedKeymapHoldHUD::~AnimatedKeymapHoldHUD()
{
    m_entrance.stop();
    m_pendingPreview.reset();
}

QSize AnimatedKeymapHoldHUD::sizeHint() const
{
    return m_card->sizeHint();
}

QRectF AnimatedKeymapHoldHUD::cardRect() const
{
    return m_card->currentLayout().cardRect.translated(m_card->pos());
}

bool AnimatedKeymapHoldHUD::isRasterized() const
{
    return m_effect && m_effect->rasterize;
}

bool AnimatedKeymapHoldHUD::isDisplaying(const std::optional<KeymapHeldPreview>& displayed,
                                         const KeymapHeldPreview& preview)
{
    if (!displayed || displayed->keyCode != preview.keyCode || displayed->windowID != preview.windowID)
        return false;
    if (displayed->image.has_value() != preview.image.has_value())
        return false;
    return !preview.image || displayed->image->cacheKey() == preview.image->cacheKey();
}

void AnimatedKeymapHoldHUD::setPresentation(double opacity, double scale)
{
    m_opacity = opacity;
    m_scale = scale;
    if (!m_effect)
        return;
    const QRectF card = cardRect();
    m_effect->opacity = opacity;
    m_effect->scale = scale;
    m_effect->anchor = QPointF(card.center().x(), card.top());
    m_effect->update();
}

void AnimatedKeymapHoldHUD::animateEntrance()
{
    if (!m_effect) {
        finishEntrance();
        return;
    }
    resize(m_card->size());
    // Drawn once into a picture for the length of the entrance; every frame only copies it.
    m_effect->rasterize = true;
    setPresentation(EntranceStartOpacity, EntranceStartScale);
    // At the rate of the display the panel is on.
    if (const auto* panel = qobject_cast<const OverlayWindow*>(window()))
        m_entrance.setFramesPerSecond(panel->framesPerSecond());
    m_entrance.jump(0);
    m_entrance.setOnValue([this](double progress) {
        setPresentation(EntranceStartOpacity + (1 - EntranceStartOpacity) * progress,
                        EntranceStartScale + (1 - EntranceStartScale) * progress);
    });
    m_entrance.animateEased(
        1, EntranceDuration, [this] { finishEntrance(); }, easeIn);
}

void AnimatedKeymapHoldHUD::finishEntrance()
{
    m_isAnimatingEntrance = false;
    setPresentation(1, 1);
    // Drawn directly again: later previews change the content in place.
    setGraphicsEffect(nullptr); // deletes the effect and its picture
    m_effect = nullptr;
    if (m_pendingPreview) {
        display(*m_pendingPreview);
        m_displayedPreview = std::move(m_pendingPreview);
        m_pendingPreview.reset();
    }
    update();
}

void AnimatedKeymapHoldHUD::updatePreview(const KeymapHeldPreview& preview)
{
    if (m_isAnimatingEntrance) {
        if (!isDisplaying(m_displayedPreview, preview))
            m_pendingPreview = preview;
        return;
    }
    display(preview);
    m_displayedPreview = preview;
}

void AnimatedKeymapHoldHUD::display(const KeymapHeldPreview& preview)
{
    m_card->setPreview(preview);
    resize(m_card->size());
}

} // namespace quillora
