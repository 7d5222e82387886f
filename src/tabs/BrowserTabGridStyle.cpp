/*
 * Makes the grid view's type styles once and measures its texts in whole points, rounded up, so
 * that the layout and the painting agree on every size. The colours come from the shared materials
 * in their dark form, and button sizes add fixed paddings to the measured title.
 */
#include "tabs/BrowserTabGridStyle.h"

#include "catalog/AppIconView.h"
#include "common/AppLocalization.h"
#include "common/TabularDigits.h"
#include "common/VisualEffectView.h"
#include "keymap/KeymapPopoverStyle.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace quillora::BrowserTabGridStyle {

using KeymapPopoverStyle::systemFont;

const Fonts& fonts()
{
    // A function-local static, so it is built on the first call and shared after.
    static const Fonts made{
        .body = systemFont(13, QFont::Normal),
        .headline = systemFont(13, QFont::DemiBold),
        .callout = systemFont(12, QFont::Normal),
        .title = systemFont(17, QFont::DemiBold),
        .count = systemFont(12, QFont::DemiBold),
        .heading = systemFont(12, QFont::DemiBold),
        .sweep = systemFont(12, QFont::Medium),
        .smallButton = systemFont(11, QFont::Normal),
    };
    return made;
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor searchBarMaterial()
{
    return VisualEffectView::fillColor(VisualEffectView::Material::Thick, VisualEffectView::Appearance::Dark);
}

QColor panelMaterial()
{
    return VisualEffectView::fillColor(VisualEffectView::Material::UltraThin, VisualEffectView::Appearance::Dark);
}

QSizeF textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    // Both sides are rounded up: an advance of 41.3 and a line height of 15.2 give 42 × 16.
    return QSizeF(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
}

QSizeF numberSize(const QFont& font, const QString& text)
{
    return QSizeF(std::ceil(TabularDigits::width(font, text)), std::ceil(QFontMetricsF(font).height()));
}

double wrappedHeight(const QFont& font, const QString& text, double width)
{
    // The very tall bounding box lets the wrapped text take as many lines as it needs, so only the
    // width limits it.
    const QRectF bounds =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
    return std::ceil(bounds.height());
}

QString elided(const QString& text, const QFont& font, double width, Qt::TextElideMode mode)
{
    constexpr qsizetype limit = 2000;
    // A text of 5000 characters keeps its first and last 2000, so only the middle is lost before
    // eliding.
    const QString shown = text.size() > 2 * limit ? text.left(limit) + text.right(limit) : text;
    return QFontMetricsF(font).elidedText(AppIconView::singleLine(shown), mode, std::max(width, 0.0));
}

QString automationButtonTitle()
{
    return AppLocalization::localizedString(QStringLiteral("Open Automation Settings"));
}

QSizeF buttonSize(const QString& title)
{
    // The height is fixed: a title 80 points wide gives a 104 × 24 button.
    return QSizeF(textSize(fonts().body, title).width() + 2 * buttonHorizontalPadding, buttonHeight);
}

QSizeF smallButtonSize(const QString& title)
{
    const QSizeF text = textSize(fonts().smallButton, title);
    // A title measuring 60 × 14 gives a 76 × 20 button.
    return QSizeF(text.width() + 2 * smallButtonHorizontalPadding, text.height() + 2 * smallButtonVerticalPadding);
}

} // namespace quillora::BrowserTabGridStyle
