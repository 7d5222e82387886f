#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace quillora {

/// A popover inside the Keymap panel: the content on the popover material in a rounded frame
/// whose arrow points up at the middle of the anchor's bottom edge, so that it opens below the
/// anchor, kept inside the anchor's window. It lives in the anchor's window (the panel covers the
/// screen, so nothing needs to reach beyond it).
///
/// It closes by `dismiss`, when the anchor hides (the panel going away), and on a click anywhere
/// outside both itself and the anchor; in the popover's window that click only closes it and
/// reaches nothing else, so a click meant to close the menu never hides the Keymap or opens a key
/// by accident (a click in another window of the program goes on to it). A click on the
/// anchor is left to the anchor, which decides itself whether a second click closes. It is
/// deleted once closed. Main thread only.
class KeymapPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr double ArrowHeight = 8;
    static constexpr double ArrowWidth = 18;
    static constexpr double CornerRadius = 10;
    /// The least room kept between the popover and the sides of its window.
    static constexpr double WindowMargin = 8;

    struct Placement {
        /// The popover with its arrow, in the window's coordinates.
        QRectF frame;
        /// The tip of the arrow, in the popover's coordinates.
        double arrowX = 0;

        bool operator==(const Placement&) const = default;
    };

    /// Where a popover with content of `contentSize` goes below `anchor` (both in the window's
    /// coordinates) in a window of `windowSize`: centred under the anchor, moved sideways as far as
    /// needed to stay inside the window less its margin, the arrow still at the anchor's middle
    /// (held clear of the rounded corners).
    static Placement placement(const QRectF& anchor, const QSizeF& contentSize, const QSizeF& windowSize);

    /// Takes `content` as its child; shows at once.
    KeymapPopover(QWidget& anchor, QWidget* content);
    ~KeymapPopover() override;

    QWidget* content() const { return m_content; }
    QWidget* anchor() const { return m_anchor; }
    bool isClosed() const { return m_closed; }

    /// Puts `content` in place of the current content (deleted later, so that a button of it may
    /// call this), keeping the popover open.
    void setContent(QWidget* content);
    /// Closes the popover (once): hides it, says `closed` and deletes it later.
    void dismiss();
    /// Places the popover again, after the anchor moved or the content changed its size.
    void reposition();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_content;
    double m_arrowX = 0;
    bool m_closed = false;
};

} // namespace quillora
