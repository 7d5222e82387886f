#include "controls/KeyboardControlsKeyPictures.h"

#include "common/PaintDensity.h"

#include <QPainter>

#include <cmath>

namespace quillora {

KeyboardControlsKeyPictures::KeyboardControlsKeyPictures()
    : m_pictures(64, 16 * 1024 * 1024)
{ }

void KeyboardControlsKeyPictures::paint(QPainter& p, const QRectF& frame, const QString& content,
                                        const std::function<void(QPainter&, const QRectF&)>& draw)
{
    const QTransform device = p.deviceTransform();
    const double ratio = paintPixelRatio(p);
    // Only a move and a uniform scale by the density keep the picture's pixels on the device's;
    // anything else (a drawing being scaled or turned) paints the key itself.
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || std::abs(device.m11() - ratio) > 1e-9) {
        draw(p, frame);
        return;
    }
    // Where the picture's corner falls on the device: whole pixels, and the rest, which the
    // picture is drawn with.
    const QPointF corner = frame.topLeft() - QPointF(overhang, overhang);
    const QPointF at = device.map(corner);
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    const int offsetX = std::min(15, int(std::lround((at.x() - whole.x()) * 16)));
    const int offsetY = std::min(15, int(std::lround((at.y() - whole.y()) * 16)));

    const Key key{
        content, std::llround(frame.width() * 64), std::llround(frame.height() * 64), std::llround(ratio * 64), offsetX,
        offsetY};
    QImage picture;
    if (auto kept = m_pictures.value(key)) {
        picture = *kept;
    } else {
        const QSizeF points = frame.size() + QSizeF(2 * overhang, 2 * overhang);
        picture = QImage(QSize(int(std::ceil(points.width() * ratio)) + 1, int(std::ceil(points.height() * ratio)) + 1),
                         QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        q.setRenderHints(p.renderHints());
        q.setLayoutDirection(p.layoutDirection());
        q.translate(offsetX / 16.0 / ratio, offsetY / 16.0 / ratio);
        draw(q, QRectF(QPointF(overhang, overhang), frame.size()));
        q.end();
        m_pictures.insert(key, picture, std::max<qint64>(1, picture.sizeInBytes()));
    }
    p.drawImage(corner + (whole - at) / ratio, picture);
}

} // namespace quillora
