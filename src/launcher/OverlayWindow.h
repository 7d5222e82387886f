#pragma once

#include <QRectF>
#include <QWidget>

namespace quillora {

/// A borderless, translucent panel that floats above every other window and can take the
/// keyboard focus. The launcher lives in one; the Keymap and both switchers use their own.
///
/// Its alpha is kept exactly as set (the window system only keeps 8 bits of it), so that
/// thresholds on tiny values read what the program wrote.
class OverlayWindow : public QWidget {
    Q_OBJECT
public:
    /// The panel at `contentRect` (global display coordinates), ordered out, alpha 0.
    explicit OverlayWindow(const QRectF& contentRect, QWidget* parent = nullptr);

    /// A borderless panel still takes the keyboard, so its views and monitors get key events.
    bool canBecomeKey() const { return true; }
    bool canBecomeMain() const { return true; }

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);

    /// The view that fills the panel.
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);

    /// Moves and sizes the panel (global display coordinates) and redraws it.
    void setFrame(const QRectF& frame);
    QRectF frame() const { return QRectF(geometry()); }

    /// Frame rate of the display the panel was last placed on; animations inside follow it.
    double framesPerSecond() const { return m_framesPerSecond; }
    void setFramesPerSecond(double framesPerSecond);

    /// A panel that ignores the mouse lets clicks through to whatever lies beneath it.
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores);

    /// Shows the panel in front of other windows without asking for the keyboard.
    void orderFrontRegardless();
    /// Shows the panel in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    /// Takes the panel off the screen; it keeps its content and state.
    void orderOut();

    /// A content view for a panel drawn dark whatever the desktop's scheme is: it holds
    /// `rootView` (none: nothing yet) filling it and takes the keyboard focus. Keys the panel
    /// lets through reach it and go on up as usual.
    static QWidget* makeHostingView(QWidget* rootView);

Q_SIGNALS:
    void framesPerSecondChanged(double framesPerSecond);

private:
    QWidget* m_contentView = nullptr;
    double m_alpha = 0;
    double m_framesPerSecond = 60;
    bool m_ignoresMouseEvents = false;
};

} // namespace quillora
