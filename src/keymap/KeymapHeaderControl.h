#pragma once

#include <QAbstractButton>
#include <QSizeF>

#include <functional>

namespace quillora {

/// A plain, borderless control of the Keymap header (the mode button, the page arrows, the
/// Accessibility warning, the cycle hint, the circular toggles): its owner says how large it is
/// and draws its face; the control takes the clicks, never the focus, dims while held down and
/// fades while disabled. A circular control takes clicks only inside the circle in its square.
/// Main thread only.
class KeymapHeaderControl : public QAbstractButton {
    Q_OBJECT
public:
    /// Draws the face into the control's rectangle; the painter already carries the opacity of
    /// the pressed or disabled state.
    using Painter = std::function<void(QPainter&, const KeymapHeaderControl&)>;

    static constexpr double PressedOpacity = 0.6;
    static constexpr double DisabledOpacity = 0.35;

    explicit KeymapHeaderControl(QWidget* parent = nullptr);

    void setPainter(Painter painter);
    void setIdealSize(const QSizeF& size);
    QSizeF idealSize() const { return m_idealSize; }

    bool isCircular() const { return m_circular; }
    void setCircular(bool circular) { m_circular = circular; }

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    Painter m_painter;
    QSizeF m_idealSize;
    bool m_circular = false;
};

} // namespace quillora
