#pragma once

#include "setup/WindowTitleBar.h"

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <functional>

class QAction;

namespace quillora {

class FocusRing;

/// A titled, closable window of the program (the tour, the settings window) that draws its own
/// title bar instead of taking the window system's frame: without a window manager there is no
/// frame at all, and with one a frame would stand over the bar. So the window looks, moves and
/// closes the same on every desktop: its content sits under the bar at a fixed size (no resize,
/// minimize or zoom), dragging the bar moves it (with the window manager's own move where there
/// is one, else by following the pointer), and it closes by the bar's close button and by
/// Command-W while it is the front window (the window's close command; Command is the Meta key
/// to Qt). A focused control that takes Command-W for itself (a shortcut recorder) keeps it.
/// The control the keyboard focuses shows the focus ring.
///
/// Closing hides the window rather than destroying it, so its owner shows the same window again;
/// every close runs `onClose`. Main thread.
class TitledWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        /// The content's size; the window is the title bar's height taller.
        QSize contentSize;
        WindowTitleBar::Background titleBackground = WindowTitleBar::Background::opaque;
        /// Whether a drag on the content's background moves the window too, not only the bar.
        bool movableByBackground = false;
    };

    TitledWindow(const Options& options, std::function<void()> onClose);

    /// Puts `content` under the title bar at the content size and takes it over.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    WindowTitleBar& titleBar() const { return *m_titleBar; }
    /// The window's close command, on Command-W.
    QAction& closeAction() const { return *m_closeAction; }
    /// The ring around the control the keyboard focused.
    FocusRing& focusRing() const { return *m_focusRing; }

    /// Sets the title and takes up the interface language in the title bar.
    void retitle(const QString& title);

    static QSize windowSize(const QSize& contentSize);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onClose;
    bool m_movableByBackground = false;
    WindowTitleBar* m_titleBar = nullptr;
    QWidget* m_content = nullptr;
    QAction* m_closeAction = nullptr;
    FocusRing* m_focusRing = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace quillora
