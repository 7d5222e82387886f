#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

/// The largest difference of one channel (alpha included) between two pictures of the same
/// size; 255 when their sizes differ.
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

/// `image` laid over a desktop of one `colour`, as the window server shows a panel.
inline QImage overDesktop(const QImage& image, const QColor& colour)
{
    QImage desktop(image.size(), QImage::Format_ARGB32_Premultiplied);
    desktop.setDevicePixelRatio(image.devicePixelRatio());
    desktop.fill(colour);
    QPainter p(&desktop);
    p.drawImage(QPointF(0, 0), image);
    return desktop;
}

/// `colour` under `veils` laid on one after the other.
inline QColor veiled(const QColor& colour, const QList<QColor>& veils)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(colour);
    QPainter p(&pixel);
    for (const QColor& veil : veils)
        p.fillRect(pixel.rect(), veil);
    return pixel.pixelColor(0, 0);
}

/// The same colour but for the rounding of blended pixels: within 2 in each colour channel, the
/// same alpha.
inline bool nearlyEqual(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2 && a.alpha() == b.alpha();
}

/// The contrast of two opaque colours as the web's accessibility guidelines define it, 1 to 21.
inline double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace quillora::test
