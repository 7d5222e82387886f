#pragma once

#include "common/KeyboardKeySpec.h"
#include "common/SymbolImages.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace quillora {

/// What a key with nothing bound to it shows: the characters of its legend, the word or symbol of
/// a modifier or word key, the function-key icons, the arrow triangles, the Touch ID ring and the
/// caps-lock light, the way the keyboard prints them. Every size follows the size of the key's
/// face; every rectangle is worked out first (`layout`) and then painted.
struct KeyboardKeyDefaultContent {
    /// The four text and symbol sizes of a face, each with a floor so that a tiny board stays
    /// legible.
    struct FontSizes {
        /// Modifier symbols, arrows: max(min(0.22 w, 0.22 h), 8).
        double large = 0;
        /// Modifier and function-key labels, "esc", word keys: max(min(0.20 w, 0.185 h), 7).
        double small = 0;
        /// The characters of printable keys: max(min(0.25 w, 0.29 h), 7).
        double printable = 0;
        /// The function-key icons: max(min(0.22 w, 0.18 h), 7).
        double functionSymbol = 0;

        bool operator==(const FontSizes&) const = default;
    };

    /// One thing drawn on the key, at its place in the key view's coordinates.
    struct Item {
        enum class Type { text, symbol, touchIDRing, capsLockLight };
        Type type = Type::text;
        /// The text, or the symbol's name.
        QString text;
        /// The font or symbol size in points; the glow's blur radius for the light; 0 for the ring.
        double size = 0;
        SymbolImages::Weight weight = SymbolImages::Weight::Medium;
        QRectF rect;

        bool operator==(const Item&) const = default;
    };

    static FontSizes fontSizes(const QSizeF& face);

    /// The face inset by max(0.09 h, 2) on every side: where the content goes (the key view
    /// moves it down while the key is pressed).
    static QRectF contentArea(const QRectF& face);

    /// The system font of `size` points (logical pixels) at `weight`.
    static QFont font(double size, QFont::Weight weight);

    /// The items of `spec` for a face of size `face`, placed in `content`, back to front. Nothing
    /// for the space bar and for a printable key without a legend. A symbol without a drawing is
    /// left out.
    static QList<Item> layout(const KeyboardKeySpec& spec, const QSizeF& face, const QRectF& content,
                              bool isCapsLockOn);

    /// Paints `items`; texts and symbols in `foreground`, the ring and the light in their own
    /// colours.
    static void paint(QPainter& p, const QList<Item>& items, const QColor& foreground);
};

} // namespace quillora
