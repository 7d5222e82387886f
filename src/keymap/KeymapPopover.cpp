/*
 * Shows a content widget below an anchor, inside the anchor's window, in a rounded dark frame
 * whose arrow points at the anchor. The static placement works out the frame and arrow from
 * rectangles alone. reposition feeds it the anchor's rectangle mapped into the window and the
 * content's size, and runs on construction, on each content swap and whenever the content resizes.
 * The popover filters events of its anchor, its content and the whole application, so eventFilter
 * can close it on an outside press or when the anchor hides. dismiss removes the filters, emits
 * closed and schedules deletion; m_closed then turns every later filter call into a pass-through.
 */
#include "keymap/KeymapPopover.h"

#include "keymap/KeymapPopoverStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// True when object is a widget that is widget itself or lies inside it; false for a null widget or
// for any object that is not a widget.
bool isWithin(const QWidget* widget, const QObject* object)
{
    const auto* other = qobject_cast<const QWidget*>(object);
    return widget && other && (widget == other || widget->isAncestorOf(other));
}

} // namespace

KeymapPopover::Placement KeymapPopover::placement(const QRectF& anchor, const QSizeF& contentSize,
                                                  const QSizeF& windowSize)
{
    // The frame is the content plus the arrow strip above it, so the strip's top sits on the
    // anchor's bottom edge.
    const QSizeF size(contentSize.width(), contentSize.height() + ArrowHeight);
    const double centre = anchor.center().x();
    double left = centre - size.width() / 2;
    // The window's right side first, then its left: a popover wider than the window keeps its
    // leading edge in sight.
    left = std::min(left, windowSize.width() - WindowMargin - size.width());
    left = std::max(left, WindowMargin);
    Placement placement;
    placement.frame = QRectF(QPointF(left, anchor.bottom()), size);
    // The arrow's base must stay off the rounded corners: the corner radius plus half the arrow's
    // width, 19 with the constants here.
    const double clearance = CornerRadius + ArrowWidth / 2;
    const double arrow = centre - left;
    // Example: content 200 wide, window 400, anchor centred at 380. left goes 280, then min(280,
    // 192) = 192, then max(192, 8) = 192; the arrow would sit at 188 and is clamped into [19,
    // 181], giving 181. A frame narrower than 38 has no such range, so its arrow takes the middle.
    placement.arrowX =
        size.width() < 2 * clearance ? size.width() / 2 : std::clamp(arrow, clearance, size.width() - clearance);
    return placement;
}

KeymapPopover::KeymapPopover(QWidget& anchor, QWidget* content)
    : QWidget(anchor.window()),
      m_anchor(&anchor)
{
    // The Keymap is always dark, and so are its popovers.
    setPalette(KeymapPopoverStyle::darkPalette(palette()));
    // Taken from the anchor; setContent passes it on to the content, so both mirror with the
    // panel.
    setLayoutDirection(anchor.layoutDirection());
    setContent(content);
    // Filtering both the anchor and the application lets eventFilter see the anchor hiding and
    // presses anywhere in the program.
    anchor.installEventFilter(this);
    qApp->installEventFilter(this);
    reposition();
    show();
    // Keeps it above the window's other child widgets.
    raise();
}

KeymapPopover::~KeymapPopover()
{
    // Also runs for a popover deleted without going through dismiss; removing a filter that
    // dismiss already took off does nothing.
    qApp->removeEventFilter(this);
}

void KeymapPopover::setContent(QWidget* content)
{
    // The old content is deleted later, not now, since this call may come from one of its own
    // buttons; its filter comes off first, so its resizes no longer move the popover.
    if (m_content) {
        m_content->removeEventFilter(this);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    // content must not be null: it is used without a check. The popover becomes its parent and
    // owner.
    content->setParent(this);
    content->setPalette(palette());
    content->setLayoutDirection(layoutDirection());
    // Below the arrow strip, which takes the frame's top ArrowHeight points.
    content->move(0, int(ArrowHeight));
    content->show();
    content->installEventFilter(this);
    reposition();
}

void KeymapPopover::dismiss()
{
    // Once only: a second call, such as one from eventFilter after an explicit dismiss, returns at
    // once.
    if (m_closed)
        return;
    m_closed = true;
    qApp->removeEventFilter(this);
    if (m_anchor)
        m_anchor->removeEventFilter(this);
    hide();
    Q_EMIT closed();
    // Deleted later so that callers still on the stack, such as eventFilter returning after this
    // call, may still touch the object.
    deleteLater();
}

void KeymapPopover::reposition()
{
    // Either may be gone already; as QPointers they read null then.
    if (!m_anchor || !m_content)
        return;
    QWidget* window = parentWidget();
    const QRectF anchor(m_anchor->mapTo(window, QPoint(0, 0)), QSizeF(m_anchor->size()));
    const Placement place = placement(anchor, QSizeF(m_content->size()), QSizeF(window->size()));
    m_arrowX = place.arrowX;
    // toAlignedRect rounds outward to whole pixels; m_arrowX stays fractional for painting.
    setGeometry(place.frame.toAlignedRect());
    // Repaints for the arrow, which can move while the geometry stays the same.
    update();
}

bool KeymapPopover::eventFilter(QObject* watched, QEvent* event)
{
    // Once closed, every event passes through untouched until deletion.
    if (m_closed)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // A press on the popover, its content or the anchor passes on, and the anchor handles its own
    // clicks; presses delivered to objects that are not widgets are ignored here.
    case QEvent::MouseButtonDblClick:
        // The application's filter sees the press once per widget it travels through; the first
        // one decides.
        if (watched->isWidgetType() && !isWithin(this, watched) && !isWithin(m_anchor, watched)) {
            // Only a click in the panel is taken; one in another window of the program still
            // reaches it.
            const bool inThisWindow = static_cast<QWidget*>(watched)->window() == window();
            dismiss();
            // True swallows the press so nothing in this window gets it; false lets a press in
            // another window go on.
            return inThisWindow;
        }
        break;
    case QEvent::Hide:
        // The anchor hiding means the panel went away; the Hide event itself still reaches the
        // anchor.
        if (watched == m_anchor) {
            dismiss();
            return false;
        }
        break;
    case QEvent::Resize:
        // Content that grows or shrinks moves the frame and the arrow with it.
        if (watched == m_content)
            reposition();
        break;
    default:
        break;
    }
    return false;
}

void KeymapPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Edges at half pixels so the one-pixel hairline falls on whole pixels; the body starts below
    // the arrow strip.
    const QRectF body(0.5, ArrowHeight + 0.5, width() - 1.0, height() - ArrowHeight - 1.0);
    QPainterPath frame;
    frame.addRoundedRect(body, CornerRadius, CornerRadius);
    QPainterPath arrow;
    // The arrow's base sinks one point into the body so the union leaves no seam; its tip touches
    // the top edge.
    arrow.moveTo(m_arrowX - ArrowWidth / 2, ArrowHeight + 1);
    arrow.lineTo(m_arrowX, 0.5);
    arrow.lineTo(m_arrowX + ArrowWidth / 2, ArrowHeight + 1);
    arrow.closeSubpath();
    // One united path, so the fill and the outline go round body and arrow as a single shape with
    // no line across the arrow's base.
    frame = frame.united(arrow);
    p.fillPath(frame, palette().color(QPalette::Window));
    // A hairline keeps the edge visible over the dark keyboard.
    p.setPen(QPen(QColor(255, 255, 255, 38), 1));
    p.drawPath(frame);
}

} // namespace quillora
