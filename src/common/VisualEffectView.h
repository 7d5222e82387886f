#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace quillora {

/// A translucent backdrop standing in for a blurred material. It always draws as active, so it
/// does not dim when its window is inactive.
class VisualEffectView : public QWidget {
    Q_OBJECT
public:
    enum class Material { HudWindow, Popover, Menu, FullScreenUI, UnderWindowBackground, Sidebar, UltraThin, Regular, Thick };
    enum class BlendingMode { BehindWindow, WithinWindow };
    /// The appearance a material is drawn in.
    enum class Appearance { Light, Dark };

    explicit VisualEffectView(Material material = Material::HudWindow,
                              BlendingMode blendingMode = BlendingMode::BehindWindow, QWidget* parent = nullptr);

    Material material() const { return m_material; }
    BlendingMode blendingMode() const { return m_blendingMode; }
    void setMaterial(Material material);
    void setBlendingMode(BlendingMode mode);

    /// The fill a material stands for in `appearance`. The three veils (ultra-thin, regular and
    /// thick, from the most to the least see-through) have a form for each appearance; the other
    /// materials have the one form the program draws them in, whatever is asked.
    static QColor fillColor(Material material, Appearance appearance = Appearance::Light);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material m_material;
    BlendingMode m_blendingMode;
    // A band of the fill at the screen's density, as wide as the view.
    QImage m_band;
    QColor m_bandColor;
};

} // namespace quillora
