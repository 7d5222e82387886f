/*
 * Makes a top-level tool window that never takes focus and that paints a cached rounded-rectangle
 * shadow around its content. Callers work with the card's frame, and setFrame and frame add or
 * remove the shadow margins so that the window's outer geometry leaves room for the shadow on
 * every side.
 */
#include "setup/PermissionGuidePanel.h"

#include "setup/SetupPermissionGuideView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillora {

const DropShadow PermissionGuidePanel::shadow{QColor(0, 0, 0, 72), 18, QPointF(0, 8)};

PermissionGuidePanel::PermissionGuidePanel(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    // The content is inset by these margins, so the card fills the rectangle that frame() reports.
    layout->setContentsMargins(shadowMargins());
    if (m_content)
        layout->addWidget(m_content);
}

QMargins PermissionGuidePanel::shadowMargins()
{
    return shadow.margins().toMargins();
}

QRect PermissionGuidePanel::frame() const
{
    return geometry().marginsRemoved(shadowMargins());
}

void PermissionGuidePanel::setFrame(const QRect& frame)
{
    setGeometry(frame.marginsAdded(shadowMargins()));
}

void PermissionGuidePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double ratio = DropShadow::pixelRatio(p);
    const double radius = SetupPermissionGuideView::cornerRadius;
    // Rebuilt only when the shadow, radius or pixel ratio no longer match, as after a move to a
    // screen of another density.
    if (!m_shadow || !m_shadow->isFor(shadow, radius, ratio))
        m_shadow.emplace(shadow, radius, ratio);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
    // The card's translucent material would let its own shadow through: the shadow stays outside.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath cardShape;
    cardShape.addRoundedRect(card, radius, radius);
    // The clip covers everything except the rounded card.
    p.setClipPath(outside.subtracted(cardShape));
    m_shadow->paint(p, card);
}

} // namespace quillora
