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

void apply(platform::Application& application)
{
    QImage source = application.applicationIconImage().value_or(QImage());
    if (source.isNull())
        source = packagedArtwork();
    if (source.isNull())
        return;
    application.setApplicationIconImage(squircled(source, QSize(edge, edge)));
}

} // namespace quillora::ApplicationIcon
