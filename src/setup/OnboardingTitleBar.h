#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace quillora {

/// The tour window's own title bar, drawn because the window has no frame of the window system:
/// a transparent strip in the window's background colour, so the page seems to run up under it,
/// with the window's title in the middle and the three window buttons at the leading end, of
/// which only the close button works (the window can be neither minimized nor zoomed). Pressing
/// anywhere else on it is left to the window, which moves when its background is dragged.
/// Main thread.
class OnboardingTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;
    static constexpr qreal buttonDiameter = 12;
    /// From one button's left edge to the next one's.
    static constexpr qreal buttonPitch = 20;
    /// The first button's distance from the window's edge.
    static constexpr qreal buttonInset = 8;

    /// `onClose` runs when the close button is clicked.
    OnboardingTitleBar(std::function<void()> onClose, QWidget* parent);

    /// The window's title, drawn in the middle.
    QString title() const;
    /// Takes up a new window title or interface language.
    void retranslate();
    QAbstractButton* closeButton() const { return m_close; }
    /// Where button `index` (0 close, 1 minimize, 2 zoom) is, in the bar's coordinates.
    QRectF buttonRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeClose();

    QAbstractButton* m_close = nullptr;
};

} // namespace quillora
