#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QPalette;

namespace quillora {

/// What the small popovers of the Keymap's keys share: the heading with the window's title or
/// the application's name, the dividers, the labels of their buttons (a symbol before a text)
/// and their colours. Geometry is given in points for a left-to-right layout; `mirrored` turns
/// a rectangle round for a right-to-left one. Main thread only (fonts).
namespace KeymapPopoverStyle {

constexpr double HorizontalPadding = 12;
constexpr double HeadingTopPadding = 10;
constexpr double HeadingBottomPadding = 6;
constexpr int HeadingMaxLines = 2;
constexpr double DividerThickness = 1;
/// The square a button's symbol is drawn in, about the symbol's size beside 13-point text.
constexpr double SymbolSize = 15;
constexpr double SymbolSpacing = 6;

/// The system font at `points` (the widgets' logical pixels) in `weight`.
QFont systemFont(int points, QFont::Weight weight);
/// The heading: the system font at 11 points, semibold.
QFont headingFont();
/// The buttons' texts: the system font at 13 points, regular unless `weight` says otherwise
/// (the mode menu's rows are medium).
QFont buttonFont(QFont::Weight weight = QFont::Normal);

struct Heading {
    /// The heading with its padding, the popover's full width.
    QRectF rect;
    /// Where the lines are drawn, one line spacing each.
    QRectF textRect;
    /// The title as drawn: one or two lines, the second ending in an ellipsis when the title
    /// needs more. Outside text, never looked up for translation.
    QStringList lines;

    bool operator==(const Heading&) const = default;
};

/// The heading of a popover `width` wide whose top is at `top`.
Heading heading(const QString& title, double width, double top);

struct Label {
    /// None for a text-only label.
    std::optional<QRectF> symbolRect;
    QRectF textRect;
    /// The text as drawn: elided at the tail when the room is too small.
    QString text;
    /// The weight of the text, and of the symbol's lines.
    QFont::Weight weight = QFont::Normal;

    bool operator==(const Label&) const = default;
};

/// The label's natural size: the symbol (when there is one), the spacing, the text on one line.
QSizeF labelSize(const QString& text, bool withSymbol, QFont::Weight weight = QFont::Normal);

/// The label at the leading edge of `content`, centred vertically, in `direction`.
Label label(const QString& text, bool withSymbol, const QRectF& content, Qt::LayoutDirection direction,
            QFont::Weight weight = QFont::Normal);

/// `rect` reflected across the middle of a box `width` wide when `direction` is right to left;
/// unchanged otherwise.
QRectF mirrored(const QRectF& rect, double width, Qt::LayoutDirection direction);

/// `palette` in the Keymap's dark look, which every popover of the Keymap has (the header's
/// mode menu and the keys' popovers): the popover material behind light text, a darker well for
/// text fields, a blue highlight, and dimmed texts when disabled.
QPalette darkPalette(QPalette palette);

/// Secondary text: the palette's text colour at half strength.
QColor secondaryColor(const QPalette& palette);
/// Divider lines: the text colour at a tenth.
QColor dividerColor(const QPalette& palette);
/// Destructive buttons: red, a little lighter on a dark background.
QColor destructiveColor(const QPalette& palette);

void paintHeading(QPainter& painter, const Heading& heading, const QPalette& palette, Qt::LayoutDirection direction);
void paintDivider(QPainter& painter, const QRectF& rect, const QPalette& palette);
/// The label's symbol (`symbol`, when it has a rectangle) and text in `color`.
void paintLabel(QPainter& painter, const Label& label, const QString& symbol, const QColor& color,
                Qt::LayoutDirection direction);

} // namespace KeymapPopoverStyle
} // namespace quillora
