#include "common/VisualEffectView.h"

#include "common/PaintDensity.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

VisualEffectView::VisualEffectView(Material material, BlendingMode blendingMode, QWidget* parent)
    : QWidget(parent),
      m_material(material),
      m_blendingMode(blendingMode)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void VisualEffectView::setMaterial(Material material)
{
    if (m_material == material)
        return;
    m_material = material;
    update();
}

void VisualEffectView::setBlendingMode(BlendingMode mode)
{
    if (m_blendingMode == mode)
        return;
    m_blendingMode = mode;
    update();
}

QColor VisualEffectView::fillColor(Material material, Appearance appearance)
{
    switch (material) {
    case Material::HudWindow:
        return QColor(28, 28, 32, 215);
    case Material::Popover:
        return QColor(44, 44, 48, 230);
    case Material::Menu:
        return QColor(50, 50, 54, 235);
    case Material::FullScreenUI:
        return QColor(18, 18, 22, 170);
    case Material::UnderWindowBackground:
        return QColor(236, 236, 238, 235);
    case Material::Sidebar:
        return QColor(226, 226, 230, 225);
    case Material::UltraThin:
        // The thinnest veil, hiding little of what is behind. The light one lifts a control off a
        // dark backdrop. The dark one, of the dark overlays, covers a little under half: it
        // deepens light content and lifts black a little, so that on a dimmed backdrop white
        // text, and the secondary white of 55 %, read at 4.5 to 1 or better whatever is behind.
        return appearance == Appearance::Dark ? QColor(48, 48, 52, 115) : QColor(150, 150, 160, 64);
    case Material::Regular:
        // Most of what is behind is hidden, a little of its colour still shows through. The light
        // one is whiter than a light window, so that a card on it stands off the window even
        // without an outline, and secondary text on it reads a little better than on the window.
        return appearance == Appearance::Dark ? QColor(40, 40, 44, 190) : QColor(252, 252, 253, 200);
    case Material::Thick:
        // Nearly opaque: text on it reads the same over any backdrop.
        return appearance == Appearance::Dark ? QColor(34, 34, 38, 230) : QColor(244, 244, 246, 235);
    }
    return QColor(28, 28, 32, 215);
}

void VisualEffectView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QColor fill = fillColor(m_material);
    if (fill.alpha() == 255 || !paintsWholePixels(painter)) {
        painter.fillRect(rect(), fill);
        return;
    }
    // A translucent fill is blended pixel by pixel on the painter's slow path: a full-screen
    // backdrop at 2x takes some 10 ms of every frame. Copying a band of the same pixels, kept per
    // width and density and small enough to stay in the processor's cache, down the area takes
    // half that, with the same result.
    constexpr int BandRows = 32;
    const double ratio = paintPixelRatio(painter);
    const int bandWidth = int(std::ceil(width() * ratio));
    if (m_band.isNull() || m_bandColor != fill || m_band.devicePixelRatio() != ratio || m_band.width() != bandWidth) {
        m_band = QImage(bandWidth, BandRows, QImage::Format_ARGB32_Premultiplied);
        m_band.setDevicePixelRatio(ratio);
        m_band.fill(fill);
        m_bandColor = fill;
    }
    const QRect area = event->rect() & rect();
    const int step = int(BandRows / ratio);
    for (int y = area.top(); y <= area.bottom(); y += step) {
        const int rows = std::min(step, area.bottom() + 1 - y);
        drawImagePixels(painter, QPointF(area.left(), y), m_band,
                        QRect(0, 0, int(std::lround(area.width() * ratio)), int(std::lround(rows * ratio))));
    }
}

} // namespace quillora
