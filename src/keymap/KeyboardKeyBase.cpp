#include "keymap/KeyboardKeyBase.h"

#include "common/PaintDensity.h"
#include "keymap/KeyboardKeyShadowCache.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

QPen rimPen(const QBrush& brush, double width)
{
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

double KeyboardKeyBase::cornerRadius(double height)
{
    return std::clamp(height * 22 / 219, 2.0, 22.0);
}

KeyboardKeyBase::Appearance KeyboardKeyBase::appearance(double height) const
{
    const double h = std::max(height, 0.0);
    const double rimWidth = std::max(h * 0.018, 1.0);
    const bool lit = isHovered || hasAssignment;
    Appearance a;
    a.cornerRadius = cornerRadius(h);
    a.rimWidth = rimWidth;
    a.pressOffset = isPressed ? std::max(h * 0.015, 0.5) : 0;
    if (finish == KeyboardFinish::glass) {
        double face = 0.8;
        if (isPressed)
            face = 0.94;
        else if (hasAssignment)
            face = isHovered ? 0.82 : 0.88;
        else if (isHovered)
            face = 0.74;
        a.face = {{0, black(face)}};
        a.rimTop = white(isPressed ? 0.16 : isHovered ? 0.46 : hasAssignment ? 0.34 : 0.22);
        a.rimBottom = black(0.3);
        return a;
    }
    a.face = {{0,
               white(isPressed ? 0.03
                         : lit ? 0.1
                               : 0.055)},
              {0.34, grey(isPressed ? 0.07 : 0.12)},
              {1, grey(isPressed ? 0.045 : 0.075)}};
    a.rimTop = white(isPressed ? 0.1 : lit ? 0.28 : 0.18);
    a.rimBottom = black(0.85);
    a.innerRim = Rim{black(0.82), std::max(h * 0.012, 1.0), rimWidth};
    a.shadow = isPressed ? DropShadow{black(0.25), 0.5, QPointF(0, 0)}
                         : DropShadow{black(0.72), rimWidth, QPointF(0, std::max(h * 0.025, 1.0))};
    return a;
}

KeyboardKeycapShape KeyboardKeyBase::shape(double height) const
{
    return {cornerRadius(std::max(height, 0.0)), isISOReversedReturn};
}

namespace {

void drawKey(QPainter& q, const QRectF& frame, const KeyboardKeyBase::Appearance& a, const KeyboardKeycapShape& outline)
{
    const QPainterPath path = outline.path(frame);
    QLinearGradient face(frame.topLeft(), frame.bottomLeft());
    face.setStops(a.face);
    q.fillPath(path, face);
    QLinearGradient rim(frame.topLeft(), frame.bottomLeft());
    rim.setColorAt(0, a.rimTop);
    rim.setColorAt(1, a.rimBottom);
    q.strokePath(path, rimPen(rim, a.rimWidth));
    if (a.innerRim) {
        const double inset = a.innerRim->inset;
        q.strokePath(outline.path(frame.adjusted(inset, inset, -inset, -inset)),
                     rimPen(a.innerRim->color, a.innerRim->width));
    }
}

/// The shadow the key casts, in a frame at the origin.
DropShadow::Image renderShadow(const KeyboardKeyBase::Appearance& a, const KeyboardKeycapShape& outline,
                               QSizeF size, double pixelRatio)
{
    const QRectF local(QPointF(0, 0), size);
    const double reach = a.rimWidth / 2; // the outer rim's outer half
    return a.shadow->render(local.adjusted(-reach, -reach, reach, reach), pixelRatio,
                            [&](QPainter& q) { drawKey(q, local, a, outline); });
}

} // namespace

void KeyboardKeyBase::paint(QPainter& p, const QRectF& rect, KeyboardKeyShadowCache* shadows) const
{
    const Appearance a = appearance(rect.height());
    const QRectF frame = rect.translated(0, a.pressOffset);
    if (shadows) {
        // A board has a few dozen keys but only a handful of sizes and states: each look is
        // drawn once, shadow and all, and copied onto every key that has it.
        rendering(rect.size(), DropShadow::pixelRatio(p), *shadows).draw(p, frame.topLeft());
        return;
    }
    const KeyboardKeycapShape outline = shape(rect.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (a.shadow)
        renderShadow(a, outline, rect.size(), DropShadow::pixelRatio(p)).draw(p, frame.topLeft());
    drawKey(p, frame, a, outline);
    p.restore();
}

DropShadow::Image KeyboardKeyBase::rendering(QSizeF size, double pixelRatio, KeyboardKeyShadowCache& shadows) const
{
    return shadows.rendering(*this, size, pixelRatio, [&] {
        const Appearance a = appearance(size.height());
        const KeyboardKeycapShape outline = shape(size.height());
        const DropShadow::Image shadow = a.shadow ? renderShadow(a, outline, size, pixelRatio) : DropShadow::Image{};
        const QRectF local(QPointF(0, 0), size);
        const double reach = a.rimWidth / 2;
        QRectF bounds = local.adjusted(-reach, -reach, reach, reach);
        if (!shadow.image.isNull())
            bounds = bounds.united(shadow.rect);
        const QSize pixels(int(std::ceil(bounds.width() * pixelRatio)), int(std::ceil(bounds.height() * pixelRatio)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelRatio);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(-bounds.topLeft());
        shadow.draw(q);
        drawKey(q, local, a, outline);
        q.end();
        return DropShadow::Image{image, QRectF(bounds.topLeft(), QSizeF(pixels) / pixelRatio)};
    });
}

void KeyboardKeyBase::paintHovering(QPainter& p, const QRectF& rect, double progress,
                                    KeyboardKeyShadowCache* shadows) const
{
    KeyboardKeyBase from = *this;
    from.isHovered = false;
    KeyboardKeyBase to = *this;
    to.isHovered = true;
    const Appearance resting = from.appearance(rect.height());
    // Where the pointer changes nothing (a key with a binding, a pressed key) the resting look,
    // which the board has made already, serves throughout.
    if (progress <= 0 || resting == to.appearance(rect.height())) {
        from.paint(p, rect, shadows);
        return;
    }
    if (progress >= 1) {
        to.paint(p, rect, shadows);
        return;
    }
    // Drawn on its own, the two looks are made for this paint only.
    KeyboardKeyShadowCache own;
    KeyboardKeyShadowCache& cache = shadows ? *shadows : own;
    const DropShadow::Image start = from.rendering(rect.size(), DropShadow::pixelRatio(p), cache);
    // The cache takes densities within a 64th for one: the resting look may have been made at a
    // density a little apart from this paint's, and the other is asked for at that one, so that
    // the two have the same pixels.
    const double ratio = start.image.isNull() ? DropShadow::pixelRatio(p) : start.image.devicePixelRatio();
    const DropShadow::Image end = to.rendering(rect.size(), ratio, cache);
    const QPointF at = rect.topLeft() + QPointF(0, resting.pressOffset);
    // Each pixel the weighted sum of the two, mixed apart from what lies below: drawn over it
    // one after the other, the translucent parts (the top of the face, the shadow) would darken
    // half way. The two cast the same shadow and so cover the same pixels; were they ever placed
    // apart, the key would go from one to the other half way.
    QImage mixed = cache.scratch(start.image.size(), ratio);
    if (start.rect != end.rect || !mixPixels(mixed, start.image, end.image, int(std::lround(progress * 256)))) {
        (progress < 0.5 ? start : end).draw(p, at);
        return;
    }
    DropShadow::Image{mixed, start.rect}.draw(p, at);
}

bool KeyboardKeyBase::prepare(QSizeF size, double pixelRatio, KeyboardKeyShadowCache& shadows) const
{
    if (shadows.contains(*this, size, pixelRatio))
        return false;
    // Painted onto a single pixel at that density: the painter asks the cache for the rendering
    // exactly as a paint of the board would.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(pixelRatio);
    QPainter p(&scratch);
    paint(p, QRectF(QPointF(0, 0), size), &shadows);
    return true;
}

} // namespace quillora
