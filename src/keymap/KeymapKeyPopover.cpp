/*
 * Places, draws and closes the floating panel of a key. showAt sizes the content, computes the
 * window with placement and boundsFor, and, on first showing, starts a LocalEventMonitor over the
 * program's presses and releases. A press outside or Escape goes through dismiss to hide.
 * hideEvent then drops the monitor and reports the dismissal unless closeQuietly set its flag
 * around its own hide. The content sits in the body, under the arrow band or above it as
 * opensAbove says, and paintEvent draws the rounded body united with the arrow.
 */
#include "keymap/KeymapKeyPopover.h"

#include "common/AppLocalization.h"
#include "input/LocalEventMonitor.h"
#include "keymap/KeymapPopoverStyle.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace quillora {

KeymapKeyPopover::Geometry KeymapKeyPopover::placement(const QRect& anchor, const QSize& contentSize,
                                                       const QRect& bounds)
{
    // The window grows until two corners and the arrow fit: at least 2 * (12 + 11) = 46 wide and 2
    // * 12 = 24 tall, plus the arrow's 10. For example, content of 30 x 10 gives 46 x 34.
    const QSize size(std::max(contentSize.width(), 2 * (CornerRadius + ArrowHalfWidth)),
                     std::max(contentSize.height(), 2 * CornerRadius) + ArrowHeight);
    // The window starts centred on the anchor's middle. QRect's bottom is inclusive, so + 1 puts
    // its top on the first row past the anchor.
    const int anchorMidX = anchor.left() + anchor.width() / 2;
    QRect window(QPoint(anchorMidX - size.width() / 2, anchor.bottom() + 1), size);
    bool above = false;
    if (!bounds.isEmpty()) {
        const QRect room = bounds.adjusted(ScreenMargin, ScreenMargin, -ScreenMargin, -ScreenMargin);
        // Both rooms are measured from the anchor's edges to the bounds less the margin, so the
        // margin is never counted as room.
        const int roomBelow = room.bottom() - anchor.bottom();
        const int roomAbove = anchor.top() - room.top();
        // Below as long as it fits; above when only that fits, or when it has more room.
        above = size.height() > roomBelow && (size.height() <= roomAbove || roomAbove > roomBelow);
        // Worked case: height 100 with 60 below and 80 above; neither side fits, above is roomier,
        // so it opens above.
        if (above)
            window.moveBottom(anchor.top() - 1);
        // The bottom is pushed in before the top, and the right before the left, so a window
        // larger than the room keeps its top and left edges inside.
        if (window.bottom() > room.bottom())
            window.moveBottom(room.bottom());
        if (window.top() < room.top())
            window.moveTop(room.top());
        if (window.right() > room.right())
            window.moveRight(room.right());
        if (window.left() < room.left())
            window.moveLeft(room.left());
    }
    // The tip stays at least a corner and a half arrow from either edge, so the arrow never cuts
    // into a rounded corner. For example, a tip wanted 5 from the left edge is moved to 23.
    const int lowest = CornerRadius + ArrowHalfWidth;
    const int highest = window.width() - CornerRadius - ArrowHalfWidth;
    // std::max keeps the clamp's range valid (low not above high) whatever the window's width.
    return {window, std::clamp(anchorMidX - window.left(), lowest, std::max(lowest, highest)), above};
}

QRect KeymapKeyPopover::boundsFor(const QWidget& anchor)
{
    // The anchor's top-level window gives the bounds in global coordinates. When the anchor is
    // itself the window, the screen's available area is used instead; with no screen, the empty
    // rect tells placement to skip pushing inside.
    const QWidget* window = anchor.window();
    if (window && window != &anchor)
        return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen* screen = anchor.screen();
    return screen ? screen->availableGeometry() : QRect();
}

KeymapKeyPopover::KeymapKeyPopover(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    // With a translucent background, only the painted shape shows; the window's corners and the
    // arrow's sides stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // The Keymap is dark, and so are its popovers: the header's and the keys' alike.
    setPalette(KeymapPopoverStyle::darkPalette(palette()));
    // Made once for its key and kept while the key lives: it follows every change of language,
    // also one made while it shows.
    if (auto* localization = AppLocalization::shared()) {
        // The direction is set now and again on every language change; the connection has this as
        // its context, so it ends with the popover.
        setLayoutDirection(localization->layoutDirection());
        connect(localization, &AppLocalization::languageChanged, this,
                [this, localization] { setLayoutDirection(localization->layoutDirection()); });
    }
}

void KeymapKeyPopover::setContent(QWidget* content)
{
    // Setting the same content again must not delete it.
    if (content == m_content)
        return;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        // When opening below, the content starts under the arrow band of ArrowHeight.
        m_content->move(0, m_geometry.opensAbove ? 0 : ArrowHeight);
        m_content->show();
    }
}

KeymapKeyPopover::~KeymapKeyPopover() = default;

bool KeymapKeyPopover::isPressOutside(QObject* receiver, QEvent* event)
{
    // A press reaches its window first: judged there, once.
    if (!receiver->isWindowType() || receiver == windowHandle())
        return false;
    // Only presses reach here, since the monitor's handler returns on releases first, so the cast
    // holds.
    const auto& press = static_cast<const QMouseEvent&>(*event);
    // The first press of a button held since opening is let through once and forgotten; the next
    // press of that button counts.
    if (m_openingButtons & press.button()) {
        m_openingButtons &= ~press.button();
        return false;
    }
    // For a top-level window, geometry() is global, like the press's position. A press inside the
    // popover never dismisses it.
    return !geometry().contains(press.globalPosition().toPoint());
}

void KeymapKeyPopover::showAt(const QWidget& anchor)
{
    // The content gets its size hint, never less than its minimum. Without content the size is
    // empty, and placement still gives the 46 x 34 minimum.
    const QSize contentSize = m_content ? m_content->sizeHint().expandedTo(m_content->minimumSize()) : QSize();
    if (m_content)
        m_content->resize(contentSize);
    const QRect anchorRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
    m_geometry = placement(anchorRect, contentSize, boundsFor(anchor));
    setGeometry(m_geometry.window);
    // The content fills the body: the full width, and the height less the arrow band, on whichever
    // side the band is not.
    if (m_content)
        m_content->setGeometry(0, m_geometry.opensAbove ? 0 : ArrowHeight, width(), height() - ArrowHeight);
    // The opening buttons and the monitor are set up only on first showing; calling again while
    // shown only moves the popover.
    if (!isVisible()) {
        m_openingButtons = QGuiApplication::mouseButtons();
        m_outsidePresses = std::make_unique<LocalEventMonitor>(
            std::initializer_list<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease},
            [this](QObject* receiver, QEvent* event) {
                if (event->type() == QEvent::MouseButtonRelease) {
                    // A release clears its button, so a later press of that button is judged
                    // normally.
                    m_openingButtons &= ~static_cast<const QMouseEvent&>(*event).button();
                    return false;
                }
                if (isPressOutside(receiver, event))
                    dismiss();
                return false; // the press goes on to what it landed on
            });
        show();
        // Activated so that it has the keyboard focus and Escape reaches keyPressEvent.
        activateWindow();
    }
    // Repaints even when already shown, since the arrow may have moved.
    update();
}

void KeymapKeyPopover::closeQuietly()
{
    // The flag is read by hideEvent during hide() and reset right after, so later hides count as
    // dismissals again.
    m_closingQuietly = true;
    hide();
    m_closingQuietly = false;
}

void KeymapKeyPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool above = m_geometry.opensAbove;
    // Half-point offsets put the one-point outline on pixel centres. The body leaves the arrow
    // band's height out at the top or the bottom.
    const double bodyTop = above ? 0.5 : ArrowHeight + 0.5;
    const QRectF body(0.5, bodyTop, width() - 1, height() - ArrowHeight - 1);
    QPainterPath shape;
    shape.addRoundedRect(body, CornerRadius, CornerRadius);
    // The arrow points at the key: up from the top edge, or down from the bottom one.
    const double base = above ? body.bottom() - 1 : ArrowHeight + 1;
    const double tip = above ? height() - 0.5 : 0.5;
    QPainterPath arrow;
    arrow.moveTo(m_geometry.arrowX - ArrowHalfWidth, base);
    arrow.lineTo(m_geometry.arrowX, tip);
    arrow.lineTo(m_geometry.arrowX + ArrowHalfWidth, base);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    QColor fill = palette().color(QPalette::Window);
    // The fill is nearly opaque, and the outline is a faint stroke in the text colour.
    fill.setAlphaF(0.97f);
    p.fillPath(shape, fill);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.15f);
    p.setPen(QPen(outline, 1));
    p.drawPath(shape);
}

void KeymapKeyPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Accepted, so Escape is not passed on; other keys take QWidget's default handling.
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KeymapKeyPopover::dismiss()
{
    // Only a shown popover is hidden; hideEvent then makes the report.
    if (isVisible())
        hide();
}

void KeymapKeyPopover::hideEvent(QHideEvent* event)
{
    // The base handler runs first; the monitor is then dropped on every hide, whatever caused it.
    QWidget::hideEvent(event);
    // The monitor may be running its handler now; it allows being ended from there.
    m_outsidePresses.reset();
    if (m_closingQuietly || !m_onDismiss)
        return;
    // Hidden other than by its owner (a press outside, Escape, its window going away): the
    // user's dismissal.
    const auto action = m_onDismiss;
    // The action is called through a copy, since it may destroy the popover and m_onDismiss with
    // it.
    action();
}

} // namespace quillora
