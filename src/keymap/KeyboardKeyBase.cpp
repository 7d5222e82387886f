#include "keymap/KeyboardKeyBase.h"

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

void KeyboardKeyBase::paint(QPainter& p, const QRectF& rect, KeyboardKeyShadowCache* shadows) const
{
    const Appearance a = appearance(rect.height());
    const KeyboardKeycapShape outline = shape(rect.height());
    const auto drawKey = [&](QPainter& q, const QRectF& frame) {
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
    };

    const QRectF frame = rect.translated(0, a.pressOffset);
    const QRectF local(QPointF(0, 0), rect.size());
    const double reach = a.rimWidth / 2; // the outer rim's outer half
    const double ratio = DropShadow::pixelRatio(p);
    const auto renderShadow = [&] {
        return a.shadow->render(local.adjusted(-reach, -reach, reach, reach), ratio,
                                [&](QPainter& q) { drawKey(q, local); });
    };

    if (shadows) {
        // A board has a few dozen keys but only a handful of sizes and states: each look is
        // drawn once, shadow and all, and copied onto every key that has it.
        const auto renderKey = [&] {
            const DropShadow::Image shadow = a.shadow ? renderShadow() : DropShadow::Image{};
            QRectF bounds = local.adjusted(-reach, -reach, reach, reach);
            if (!shadow.image.isNull())
                bounds = bounds.united(shadow.rect);
            const QSize pixels(int(std::ceil(bounds.width() * ratio)), int(std::ceil(bounds.height() * ratio)));
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter q(&image);
            q.setRenderHint(QPainter::Antialiasing);
            q.translate(-bounds.topLeft());
            shadow.draw(q);
            drawKey(q, local);
            q.end();
            return DropShadow::Image{image, QRectF(bounds.topLeft(), QSizeF(pixels) / ratio)};
        };
        shadows->rendering(*this, rect.size(), ratio, renderKey).draw(p, frame.topLeft());
        return;
    }

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (a.shadow)
        renderShadow().draw(p, frame.topLeft());
    drawKey(p, frame);
    p.restore();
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
