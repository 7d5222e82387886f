#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

namespace quillora {

/// How the tab switcher's grid view looks, shared by its layout, which measures, and its
/// painting: the type styles, the colours of the dark appearance the whole view is drawn in, the
/// materials of its panels, and the measures of its own texts.
namespace BrowserTabGridStyle {

// The dark appearance's text colours: white at these opacities.
inline constexpr double primaryTextOpacity = 0.85;
inline constexpr double secondaryTextOpacity = 0.55;

// The header's count capsule.
inline constexpr double countCapsuleOpacity = 0.12;
inline constexpr double countHorizontalPadding = 7;
inline constexpr double countVerticalPadding = 2;

// The status panel's symbol, or the spinner in its place.
inline constexpr double statusSymbolSize = 34;
inline constexpr double spinnerSize = 32;
inline constexpr int spinnerTicks = 12;

// Buttons: the status panel's, and the denied notice's small one.
inline constexpr double buttonCornerRadius = 6;
inline constexpr double buttonHorizontalPadding = 12;
inline constexpr double buttonHeight = 24;
inline constexpr double smallButtonHorizontalPadding = 8;
inline constexpr double smallButtonVerticalPadding = 3;

inline constexpr double noticeSymbolSize = 15;

// The site headings over the cards.
inline constexpr double headingSymbolSize = 16;
inline constexpr double headingSpacing = 6;
inline constexpr double headingHorizontalPadding = 8;
inline constexpr double headingVerticalPadding = 4;
inline constexpr double headingCornerRadius = 6;

/// How far beyond its cell a card may draw (its shadow and selection scale), with room to spare.
inline constexpr int cardMargin = 32;

/// The view's type styles.
struct Fonts {
    QFont body;
    QFont headline;
    QFont callout;
    QFont title;
    QFont count;
    QFont heading;
    QFont sweep;
    QFont smallButton;
};
/// Made once, on the main thread.
const Fonts& fonts();

/// White at `opacity`.
QColor white(double opacity);

/// The search bar's fill: the shared thick material in its dark form.
QColor searchBarMaterial();
/// The fill of the status panel, the denied notice and the sweep capsule: the shared ultra-thin
/// material in its dark form.
QColor panelMaterial();

/// `text` in `font` on one line, in whole points.
QSizeF textSize(const QFont& font, const QString& text);
/// A number as the count capsule and the sweep show it: in tabular digits, so that it keeps its
/// width while it changes.
QSizeF numberSize(const QFont& font, const QString& text);
/// The height of `text` wrapped at `width`, lines centred.
double wrappedHeight(const QFont& font, const QString& text, double width);
/// Outside text on one line, cut to `width` at `mode`; long texts are shortened first, as no
/// more than a few hundred characters ever show.
QString elided(const QString& text, const QFont& font, double width, Qt::TextElideMode mode);

/// "Open Automation Settings", in the interface language.
QString automationButtonTitle();
/// The status panel's button with `title`.
QSizeF buttonSize(const QString& title);
/// The denied notice's button with `title`.
QSizeF smallButtonSize(const QString& title);

} // namespace BrowserTabGridStyle

} // namespace quillora
