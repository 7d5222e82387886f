#include "common/ApplicationIcon.h"

#include "common/Squircle.h"
#include "platform/Application.h"

#include <QPainter>
#include <QSvgRenderer>

namespace quillora::ApplicationIcon {

QImage packagedArtwork()
{
    static const QImage artwork = [] {
        QSvgRenderer renderer(QStringLiteral(":/icons/AppIcon.svg"));
        if (!renderer.isValid())
            return QImage();
        QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, edge, edge));
        return image;
    }();
    return artwork;
}

QImage iconFor(const QImage& source)
{
    const QImage image = source.isNull() ? packagedArtwork() : source;
    return image.isNull() ? QImage() : squircled(image, QSize(edge, edge));
}

void apply(platform::Application& application)
{
    const QImage icon = iconFor(application.applicationIconImage().value_or(QImage()));
    if (!icon.isNull())
        application.setApplicationIconImage(icon);
}

} // namespace quillora::ApplicationIcon
