#include "common/MenuBarIcon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace quillora::MenuBarIcon {

namespace {
const QString kSource = QStringLiteral(":/icons/menubar-grid.svg");
}

QImage render(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(kSource);
    if (!renderer.isValid())
        return image; // an empty image rather than no icon at all
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

const QIcon& image()
{
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 18, 22, 32, 36, 44, 64})
            i.addPixmap(QPixmap::fromImage(render(size)));
        i.setIsMask(true);
        return i;
    }();
    return icon;
}

QString accessibilityDescription()
{
    return QStringLiteral("Quillora");
}

} // namespace quillora::MenuBarIcon
