#pragma once

#include <QImage>
#include <QWidget>

namespace quillora::test {

/// `view` and its children drawn offscreen on a transparent image at `ratio` pixels per point.
inline QImage rendered(QWidget& view, qreal ratio = 1)
{
    QImage image((QSizeF(view.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace quillora::test
