#pragma once

#include "common/VisualEffectView.h"

#include <QColor>
#include <QFont>
#include <QPalette>

namespace quillora {

/// The text styles and appearance test the setup surfaces share. A point of the design is a
/// device-independent pixel here.
namespace SetupStyle {

/// The system's body and callout text sizes.
inline constexpr int bodySize = 13;
inline constexpr int calloutSize = 12;
/// The system's caption text size.
inline constexpr int captionSize = 10;
/// The secondary text style: the text colour, partly transparent.
inline constexpr float secondaryOpacity = 0.55f;

inline bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

/// The appearance the materials under a surface drawn with `palette` take.
inline VisualEffectView::Appearance appearance(const QPalette& palette)
{
    return isDark(palette) ? VisualEffectView::Appearance::Dark : VisualEffectView::Appearance::Light;
}

/// `base` at a pixel size and weight.
inline QFont sized(QFont base, int size, QFont::Weight weight = QFont::Normal)
{
    base.setPixelSize(size);
    base.setWeight(weight);
    return base;
}

/// The system's green, orange and blue, each a little lighter on a dark background.
inline QColor green(const QPalette& palette)
{
    return isDark(palette) ? QColor(48, 209, 88) : QColor(52, 199, 89);
}
inline QColor orange(const QPalette& palette)
{
    return isDark(palette) ? QColor(255, 159, 10) : QColor(255, 149, 0);
}
inline QColor blue(const QPalette& palette)
{
    return isDark(palette) ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

/// The text colour at `opacity` (the secondary and tertiary styles, hairlines and fills).
inline QColor primary(const QPalette& palette, qreal opacity)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(float(opacity));
    return color;
}

/// The palette whose text (of labels and of plain buttons) is in the secondary style.
inline QPalette secondary(QPalette palette)
{
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(secondaryOpacity);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

/// The accent colour.
inline QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

} // namespace SetupStyle
} // namespace quillora
