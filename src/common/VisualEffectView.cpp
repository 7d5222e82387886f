#include "common/VisualEffectView.h"

#include <QPainter>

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

QColor VisualEffectView::fillColor(Material material)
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
        // The lightest veil: it lifts a control off a dark backdrop without hiding what is behind.
        return QColor(150, 150, 160, 64);
    }
    return QColor(28, 28, 32, 215);
}

void VisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fillColor(m_material));
}

} // namespace quillora
