#pragma once

#include "common/DropShadow.h"
#include "common/KeyboardFinish.h"
#include "keymap/KeyboardKeycapShape.h"

#include <QColor>
#include <QGradientStops>

#include <optional>

class QPainter;

namespace quillora {

class KeyboardKeyShadowCache;

/// The body of one drawn key: its face, rims and shadow, with the feedback for hover, press and
/// an assignment. Every measure follows the height the key is drawn at. Only the glass finish
/// changes the drawing: the colour finishes draw the same dark keys (only the chassis differs).
struct KeyboardKeyBase {
    /// The key is the tall ISO return and takes the L outline.
    bool isISOReversedReturn = false;
    /// The pointer is over the key.
    bool isHovered = false;
    /// The key stands for a window, an application or a favourite.
    bool hasAssignment = false;
    /// The key is held down (on the keyboard or with the mouse); wins over hover and assignment.
    bool isPressed = false;
    KeyboardFinish finish = KeyboardFinish::automatic;

    /// A stroke of the outline drawn `inset` points inside the key's frame.
    struct Rim {
        QColor color;
        double width = 0;
        double inset = 0;

        bool operator==(const Rim&) const = default;
    };

    /// Every number the drawing uses, for a key `height` points high.
    struct Appearance {
        double cornerRadius = 0;
        /// The face: a vertical gradient from the top (0) to the bottom (1) of the frame.
        QGradientStops face;
        /// The outer rim, centred on the outline, a vertical gradient from `rimTop` to `rimBottom`.
        QColor rimTop;
        QColor rimBottom;
        double rimWidth = 0;
        /// The dark inner rim; none on glass.
        std::optional<Rim> innerRim;
        /// The shadow of the whole key; none on glass.
        std::optional<DropShadow> shadow;
        /// How far the whole key moves down.
        double pressOffset = 0;

        bool operator==(const Appearance&) const = default;
    };

    /// 22 points on a key one row (219 board units) high, in proportion below that, never
    /// below 2 and never above 22 points.
    static double cornerRadius(double height);

    Appearance appearance(double height) const;

    /// The outline of the key's face for a key `height` points high.
    KeyboardKeycapShape shape(double height) const;

    /// Paints the key in its frame `rect`; the shadow, the outer rim and a press reach a little
    /// beyond it. The shadow is cast by the key as drawn, so the translucent top of its face
    /// casts less. Pass the board's `shadows` so that keys alike share one rendered shadow;
    /// without it each call renders its own.
    void paint(QPainter& p, const QRectF& rect, KeyboardKeyShadowCache* shadows = nullptr) const;
    /// Paints the key `progress` of the way (0 to 1) from its look without the pointer to its
    /// look with it, as the hover animation passes through; `isHovered` is not read. In between,
    /// the two looks' renderings are mixed, so that a board still makes each look only once.
    void paintHovering(QPainter& p, const QRectF& rect, double progress, KeyboardKeyShadowCache* shadows = nullptr) const;
    /// Makes this key's rendering at `size` and `pixelRatio` in `shadows` ahead of its first
    /// paint; false when it was there already.
    bool prepare(QSizeF size, double pixelRatio, KeyboardKeyShadowCache& shadows) const;
    /// The key with its shadow `size` points large at `pixelRatio`, placed for a frame whose
    /// top-left corner is the origin (before the press moves it), as kept in `shadows`.
    DropShadow::Image rendering(QSizeF size, double pixelRatio, KeyboardKeyShadowCache& shadows) const;

    bool operator==(const KeyboardKeyBase&) const = default;
};

} // namespace quillora
