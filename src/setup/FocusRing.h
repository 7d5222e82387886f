#pragma once

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointer>

class QWidget;

namespace quillora {

/// The keyboard focus ring of one window's controls: a band in the accent colour hugging the
/// outside of the control that has the keyboard focus, so that Tab and Shift-Tab show where they
/// went whatever the control draws itself. It shows once the keyboard has moved the focus in the
/// window (Tab, Shift-Tab, a shortcut), as the window system's own focus indicators do, and only
/// while the window is active and the focused widget is a control the keyboard reaches (not a
/// window's content as a whole, which takes the focus by clicks only).
///
/// The band is a child of the window, or of the viewport of the scroll area the control scrolls
/// in (so that it is clipped and scrolls with it), stacked over everything there; it follows the
/// control's moves, resizes and scrolling and lets every click through. A control shaped other
/// than its rectangle implements `FocusRingShape`; any other gets a rounded rectangle. Main
/// thread.
class FocusRing : public QObject {
    Q_OBJECT
public:
    /// The band's width.
    static constexpr qreal ringWidth = 3;
    /// The corner radius of the ring of a control without a shape of its own.
    static constexpr qreal defaultRadius = 6;

    /// Draws the ring in `window` from now on; the window owns it.
    static FocusRing* install(QWidget& window);

    /// The control the ring is drawn around now; null while none shows.
    QWidget* control() const;
    /// The band itself, while it exists.
    QWidget* band() const { return m_band; }
    /// The outline the ring hugs, in the control's coordinates.
    static QPainterPath shapeOf(const QWidget& control);
    /// Whether the keyboard reaches `widget` as a control of its own.
    static bool isKeyboardControl(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget& window);
    void follow(QWidget* focused);
    void place();
    void unwatch();

    QWidget& m_window;
    QPointer<QWidget> m_control;
    QPointer<QWidget> m_band;
    /// The control and its ancestors below the band's parent: their moves move the control.
    QList<QPointer<QWidget>> m_watched;
};

} // namespace quillora
