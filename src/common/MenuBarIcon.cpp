#include "common/MenuBarIcon.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>

namespace quillora::MenuBarIcon {

namespace {

const QString kSource = QStringLiteral(":/icons/menubar-grid.svg");
const QList<int> kSizes = {16, 18, 22, 32, 36, 44, 64};

QColor tint(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
}

// Tints the mask at paint time rather than once, so that the one shared icon follows the
// palette; each size and colour is drawn once.
class TemplateEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::max(1, int(std::min(rect.width(), rect.height()) * ratio));
        QPixmap drawn = pixmap(QSize(side, side), mode, state);
        drawn.setDevicePixelRatio(ratio);
        const QSizeF shown = drawn.deviceIndependentSize();
        painter->drawPixmap(
            QPointF(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2),
            drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = std::max(1, std::min(size.width(), size.height()));
        const QColor color = tint(mode);
        const quint64 key = (quint64(color.rgba()) << 32) | quint32(side);
        if (auto it = m_drawn.constFind(key); it != m_drawn.cend())
            return *it;
        if (m_drawn.size() > 64)
            m_drawn.clear(); // palettes rarely change; a handful of sizes per colour
        const QPixmap drawn = QPixmap::fromImage(render(side, color));
        m_drawn.insert(key, drawn);
        return drawn;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : kSizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new TemplateEngine; }
    QString key() const override { return QStringLiteral("QuilloraTemplate"); }

private:
    QHash<quint64, QPixmap> m_drawn;
};

} // namespace

QImage render(int pixels, const QColor& color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(kSource);
    if (!renderer.isValid())
        return image; // an empty image rather than no icon at all
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The drawing is the mask; its own colour does not matter.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

const QIcon& image()
{
    static const QIcon icon = [] {
        QIcon i(new TemplateEngine);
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
