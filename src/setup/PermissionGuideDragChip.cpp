/*
 * Builds a chip that shows an icon and a name in a row and, once a press is dragged past the
 * platform's drag distance, starts a drag that carries only the stored URL. The constructor lays
 * out the two labels and a stretch, with room kept at the end for the hand symbol that paintEvent
 * draws along with the rounded ground. mousePressEvent records whether the left button went down
 * and where. mouseMoveEvent starts at most one drag per press, because it clears that flag before
 * dragging.
 */
#include "setup/PermissionGuideDragChip.h"

#include "common/SymbolImages.h"
#include "setup/SetupStyle.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillora {

namespace {

// Edge of the hand symbol's square: the row reserves this much space at its end, and paintEvent
// draws the symbol there.
constexpr int kHandSize = 18;

// The icon fitted into its square, its shape kept.
QPixmap fittedIcon(const QImage& icon, int edge, qreal ratio)
{
    // The pixmap holds edge × ratio device pixels but measures edge points: with edge 32 and ratio
    // 2 it is 64 by 64 pixels drawn as 32 by 32.
    QPixmap pixmap(QSize(edge, edge) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // Cleared first, so the bands beside a non-square icon stay transparent and a null icon gives
    // an empty square.
    pixmap.fill(Qt::transparent);
    if (!icon.isNull()) {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // For example, a 64 by 32 icon in a 32-point square scales to 32 by 16 and is placed at
        // (0, 8).
        QSizeF size = QSizeF(icon.size()).scaled(QSizeF(edge, edge), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((edge - size.width()) / 2, (edge - size.height()) / 2), size), icon);
    }
    return pixmap;
}

} // namespace

PermissionGuideDragChip::PermissionGuideDragChip(const QUrl& appURL, const QImage& icon, const QString& name,
                                                 QWidget* parent)
    : QWidget(parent),
      m_appURL(appURL),
      m_icon(icon)
{
    setCursor(Qt::OpenHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(spacing);
    auto* iconLabel = new QLabel(this);
    iconLabel->setFixedSize(iconSize, iconSize);
    // Drawn at ratio 2 whatever the screen; the drag image below uses the widget's actual ratio
    // instead.
    iconLabel->setPixmap(fittedIcon(m_icon, iconSize, 2));
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);
    m_name = new QLabel(name, this);
    m_name->setTextFormat(Qt::PlainText);
    QFont font = m_name->font();
    font.setPixelSize(SetupStyle::bodySize);
    font.setWeight(QFont::Medium);
    m_name->setFont(font);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Keeps the name clear of the hand symbol, which is painted and not laid out.
    row->addSpacing(kHandSize);
    // The labels let mouse presses through, so the whole chip is the drag's handle.
    for (QLabel* label : {iconLabel, m_name})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QMimeData* PermissionGuideDragChip::makeMimeData() const
{
    auto* data = new QMimeData;
    data->setUrls({m_appURL});
    return data;
}

void PermissionGuideDragChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor fill = primary;
    fill.setAlphaF(float(fillOpacity));
    QColor border = primary;
    border.setAlphaF(float(borderOpacity));
    QPainterPath shape;
    // Inset by half a point so the one-point border falls on whole pixels inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
    QColor secondary = primary;
    secondary.setAlphaF(SetupStyle::secondaryOpacity);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The hand goes at the trailing edge: padding in from the left in right-to-left layouts,
    // otherwise padding plus its own width in from the right.
    const qreal x = rtl ? padding : width() - padding - kHandSize;
    SymbolImages::paint(p, QStringLiteral("hand.draw"), QRectF(x, (height() - kHandSize) / 2.0, kHandSize, kHandSize),
                        SymbolImages::Weight::Regular, secondary);
}

void PermissionGuideDragChip::mousePressEvent(QMouseEvent* event)
{
    // Any other button clears the flag, so only a left press can start a drag.
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPosition = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void PermissionGuideDragChip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec runs its own event loop, so the next drag needs a new press.
    m_pressed = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(makeMimeData());
    drag->setPixmap(fittedIcon(m_icon, iconSize, devicePixelRatioF()));
    drag->setHotSpot(QPoint(iconSize / 2, iconSize / 2));
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

} // namespace quillora
