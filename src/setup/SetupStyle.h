#pragma once

#include <QFont>
#include <QPalette>

namespace quillora {

/// The text styles and appearance test the setup surfaces share. A point of the design is a
/// device-independent pixel here.
namespace SetupStyle {

/// The system's body and callout text sizes.
inline constexpr int bodySize = 13;
inline constexpr int calloutSize = 12;
/// The secondary text style: the text colour, partly transparent.
inline constexpr float secondaryOpacity = 0.55f;

inline bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

/// The system's green, a little lighter on a dark background.
inline QColor green(const QPalette& palette)
{
    return isDark(palette) ? QColor(48, 209, 88) : QColor(52, 199, 89);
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

/// `font` at `size` pixels and `weight`.
inline QFont sized(QFont font, int size, QFont::Weight weight)
{
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

/// The accent colour.
inline QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

} // namespace SetupStyle
} // namespace quillora
