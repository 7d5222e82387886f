/*
 * Draws the keyboard focus ring as a separate transparent widget laid over the focused control.
 * The ring object hears every focus change in the application and keeps the control it follows. It
 * puts an event filter on that control and on each of its ancestors up to the band's parent, and
 * places the band again whenever one of them moves, resizes, shows, hides or changes enabled
 * state. The band's parent is the viewport of the scroll area holding the control, or else the
 * window; a change of parent runs the whole follow again.
 */
#include "setup/FocusRing.h"

#include "setup/FocusRingShape.h"
#include "setup/SetupStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

/// The ring itself: the band between the control's outline and the same outline grown by the
/// ring's width.
class Band final : public QWidget {
public:
    explicit Band(QWidget* parent)
        : QWidget(parent)
    {
        // Clicks go through to the control underneath. The band never takes focus and starts
        // hidden until place shows it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void setOutline(const QPainterPath& outline)
    {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * FocusRing::ringWidth);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The stroke reaches ringWidth on each side of the outline; joining it with the filled
        // outline and then cutting the outline away leaves only the outer band. Example: a 100×30
        // rectangle gives a band from -3 to 103 across and from -3 to 33 down, with round outer
        // corners.
        m_band = stroker.createStroke(outline).united(outline).subtracted(outline);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor colour = SetupStyle::accent(palette());
        colour.setAlphaF(0.55f);
        p.fillPath(m_band, colour);
    }

private:
    QPainterPath m_band;
};

/// Where the band lives for `control`: the viewport of the scroll area it scrolls in, else its
/// window.
QWidget* bandParent(const QWidget& control)
{
    QWidget* below = nullptr;
    // Walks up from the parent and keeps the previous widget in below. When a scroll area is
    // reached, the chain counts only if it came up through the area's viewport, not through a
    // scroll bar. The result is null only if no ancestor is a window.
    for (QWidget* widget = control.parentWidget(); widget; below = widget, widget = widget->parentWidget()) {
        if (widget->isWindow())
            return widget;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget); area && below == area->viewport())
            return below;
    }
    return nullptr;
}

} // namespace

FocusRing* FocusRing::install(QWidget& window)
{
    return new FocusRing(window);
}

FocusRing::FocusRing(QWidget& window)
    : QObject(&window),
      m_window(window)
{
    // Every focus change in the application arrives here; follow itself keeps only widgets of this
    // window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

QWidget* FocusRing::control() const
{
    // Reported only while the band is visible, though m_control may still be set while the band is
    // hidden, for instance before any keyboard focus change in the window.
    return m_band && m_band->isVisible() ? m_control.data() : nullptr;
}

bool FocusRing::isKeyboardControl(const QWidget& widget)
{
    // Tests the TabFocus bit, so StrongFocus and WheelFocus qualify and ClickFocus alone does not.
    return !widget.isWindow() && (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled();
}

QPainterPath FocusRing::shapeOf(const QWidget& control)
{
    if (const auto* shaped = dynamic_cast<const FocusRingShape*>(&control))
        return shaped->focusRingShape();
    const QRectF bounds = control.rect();
    // Half the height caps the radius so that short controls become capsules: a 10-pixel-high
    // control gets radius 5 instead of 6.
    const qreal radius = std::min(defaultRadius, bounds.height() / 2);
    QPainterPath outline;
    outline.addRoundedRect(bounds, radius, radius);
    return outline;
}

void FocusRing::follow(QWidget* focused)
{
    // The previous chain loses its filters first, so a control that is no longer followed stops
    // triggering place.
    unwatch();
    m_control = nullptr;
    if (focused && focused->window() == &m_window && isKeyboardControl(*focused)) {
        m_control = focused;
        const QWidget* parent = bandParent(*focused);
        // Watches the control and each ancestor below the band's parent, because a move of any of
        // them shifts the control relative to that parent.
        for (QWidget* widget = focused; widget && widget != parent; widget = widget->parentWidget()) {
            widget->installEventFilter(this);
            m_watched.append(widget);
        }
    }
    place();
}

void FocusRing::unwatch()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_watched))
        if (widget)
            widget->removeEventFilter(this);
    m_watched.clear();
}

void FocusRing::place()
{
    QWidget* control = m_control;
    QWidget* parent = control ? bandParent(*control) : nullptr;
    // WA_KeyboardFocusChange is set on the window once the keyboard has moved the focus in it;
    // until then the band stays hidden even for a keyboard control.
    const bool shows =
        parent && control->isVisible() && control->hasFocus() && m_window.testAttribute(Qt::WA_KeyboardFocusChange);
    if (!shows) {
        if (m_band)
            m_band->hide();
        return;
    }
    // The band goes with the parent it was last given; a parent that went took it along.
    if (!m_band)
        m_band = new Band(parent);
    else if (m_band->parentWidget() != parent)
        m_band->setParent(parent);

    const QPainterPath outline = shapeOf(*control);
    const QPoint origin = control->mapTo(parent, QPoint(0, 0));
    // The ring width rounded up, plus one pixel for antialiasing: with ringWidth 3 the margin is
    // 4.
    const int margin = int(std::ceil(ringWidth)) + 1;
    const QRect bounds =
        outline.boundingRect().toAlignedRect().translated(origin).adjusted(-margin, -margin, margin, margin);
    // The outline is shifted into the band's own coordinates, whose origin is the top-left of the
    // enlarged bounds.
    static_cast<Band*>(m_band.data())->setOutline(outline.translated(origin - bounds.topLeft()));
    m_band->setGeometry(bounds);
    // Raised on every placement, so that siblings created or raised later do not cover the band.
    m_band->raise();
    m_band->show();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
        place();
        break;
    case QEvent::ParentChange:
        // Another chain of ancestors, perhaps another scroll area.
        follow(m_control);
        break;
    default:
        break;
    }
    // Events are only observed and always passed on, never consumed.
    return QObject::eventFilter(watched, event);
}

} // namespace quillora
