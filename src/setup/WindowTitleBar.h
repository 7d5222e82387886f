#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace quillora {

/// The title bar the program's own windows draw for themselves (the tour and the settings
/// window), so that they look and close the same whether or not the desktop has a window manager
/// to frame them: the window's title in the middle and the three window buttons at the leading
/// end, of which only the close button works (the windows can be neither minimized nor zoomed).
/// A transparent bar is the window's background colour, so the content seems to run up under it;
/// an opaque one is set off from the content by a hairline. Pressing anywhere else on it is left
/// to the window, which moves when the bar is dragged. Main thread.
class WindowTitleBar : public QWidget {
    Q_OBJECT
public:
    enum class Background { transparent, opaque };

    static constexpr int height = 28;
    static constexpr qreal buttonDiameter = 12;
    /// From one button's left edge to the next one's.
    static constexpr qreal buttonPitch = 20;
    /// The first button's distance from the window's edge.
    static constexpr qreal buttonInset = 8;

    /// `onClose` runs when the close button is clicked.
    WindowTitleBar(Background background, std::function<void()> onClose, QWidget* parent);

    Background background() const { return m_background; }
    /// The window's title, drawn in the middle.
    QString title() const;
    /// Takes up a new window title or interface language (its words and its reading direction).
    void retranslate();
    QAbstractButton* closeButton() const { return m_close; }
    /// Where button `index` (0 close, 1 minimize, 2 zoom) is, in the bar's coordinates.
    QRectF buttonRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeClose();

    Background m_background;
    QAbstractButton* m_close = nullptr;
};

} // namespace quillora
