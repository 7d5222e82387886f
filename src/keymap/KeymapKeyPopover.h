#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

namespace quillora {

class LocalEventMonitor;

/// The popover that opens on a key of the Keymap board: a rounded panel below the key with an
/// arrow pointing up at the key's middle (above it, pointing down, when there is not room below),
/// holding the content the board gives it (the favourite picker, the key action menu or the hide
/// confirmation), in the Keymap's dark palette. A press anywhere in the program
/// outside it, or Escape, closes it, and the press goes on to what it landed on (a click on
/// another key acts at once); such a dismissal is reported through `onDismiss`, a close asked
/// for by the owner is not. The content is laid out in the interface language's direction.
/// Main thread only.
class KeymapKeyPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int ArrowHeight = 10;
    static constexpr int ArrowHalfWidth = 11;
    static constexpr int CornerRadius = 12;
    /// Room kept between the popover and the edges of the panel.
    static constexpr int ScreenMargin = 8;

    struct Geometry {
        /// The whole window, arrow included, in global coordinates.
        QRect window;
        /// The arrow's tip, in the window's coordinates.
        int arrowX = 0;
        /// The popover is above the anchor, its arrow on its bottom edge.
        bool opensAbove = false;

        bool operator==(const Geometry&) const = default;
    };

    /// Below `anchor` (global), centred on it; above it when `bounds` has no room below but has
    /// room above; with room on neither side, on the roomier one. Then pushed inside `bounds`
    /// less the margin (when not empty). The arrow stays over the anchor's middle as far as the
    /// corners allow.
    static Geometry placement(const QRect& anchor, const QSize& contentSize, const QRect& bounds);

    /// Where a popover of `anchor` is kept: the window the anchor is drawn in (the Keymap's
    /// panel), or the screen's available area when the anchor is a window of its own.
    static QRect boundsFor(const QWidget& anchor);

    /// A child window of `parent` (the key), destroyed with it.
    explicit KeymapKeyPopover(QWidget* parent = nullptr);
    ~KeymapKeyPopover() override;

    QWidget* content() const { return m_content; }
    /// Takes `content` in place of the current one. The old content may be running the action
    /// that led here, so it is hidden now and deleted later.
    void setContent(QWidget* content);

    /// Called when the user dismissed the popover (a click outside, Escape); it may destroy it.
    void setOnDismiss(std::function<void()> action) { m_onDismiss = std::move(action); }

    /// Shows the popover at `anchor` (`placement`), or moves it there when shown.
    void showAt(const QWidget& anchor);
    /// Closes the popover without reporting a dismissal.
    void closeQuietly();

    const Geometry& currentGeometry() const { return m_geometry; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_content;
    std::function<void()> m_onDismiss;
    Geometry m_geometry;
    /// Closes the popover and reports the dismissal.
    void dismiss();
    bool isPressOutside(QObject* receiver, QEvent* event);

    bool m_closingQuietly = false;
    // Watches the program's presses while the popover shows.
    std::unique_ptr<LocalEventMonitor> m_outsidePresses;
    // The buttons held when the popover opened: a right-click opens it on its press, which must
    // not close it again on its way to the window.
    Qt::MouseButtons m_openingButtons;
};

} // namespace quillora
