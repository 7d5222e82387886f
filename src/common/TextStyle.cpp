/*
 * Maps each named style to a whole-pixel size and builds a default font at that size, demi-bold
 * for headline and normal otherwise, unless a weight is given.
 */
#include "common/TextStyle.h"

namespace quillora {

double textStylePointSize(TextStyle style)
{
    switch (style) {
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    // Reached only for a value outside the enumeration; falls back to the body size.
    return 13;
}

QFont textStyleFont(TextStyle style, std::optional<QFont::Weight> weight)
{
    QFont f;
    f.setPixelSize(int(textStylePointSize(style)));
    f.setWeight(weight.value_or(style == TextStyle::headline ? QFont::DemiBold : QFont::Normal));
    return f;
}

} // namespace quillora
