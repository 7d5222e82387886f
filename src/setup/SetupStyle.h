#pragma once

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

} // namespace SetupStyle
} // namespace quillora
