#include "common/SymbolImages.h"

#include "base/LruCache.h"
#include "common/PaintDensity.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcSymbols, "Quillora.Symbols")

namespace quillora::SymbolImages {

namespace {

constexpr qreal MaximumPixels = 4096;

struct Source {
    QByteArray svg; // empty: no usable drawing of that name
    qreal aspect = 1; // width over height
};

struct Key {
    QString name;
    int width = 0;
    int height = 0;
    Weight weight = Weight::Regular;
    QRgb color = 0;
    qreal ratio = 1;

    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0)
{
    quint64 ratioBits = 0;
    std::memcpy(&ratioBits, &key.ratio, sizeof ratioBits);
    return qHashMulti(seed, key.name, key.width, key.height, int(key.weight), key.color, ratioBits);
}

// Names are file names under :/icons; anything that could reach outside that folder is no name.
bool isWellFormed(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$"));
    return pattern.match(name).hasMatch();
}

// Each drawing is read and checked once; a missing or broken one is logged once and then stays
// missing, so a view repainting it does not fill the log.
Source source(const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, Source> sources;
    std::lock_guard lock(mutex);
    if (auto it = sources.constFind(name); it != sources.cend())
        return *it;
    Source found;
    QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!isWellFormed(name) || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSymbols) << "No symbol named" << name;
    } else {
        const QByteArray svg = file.readAll();
        const QSvgRenderer renderer(svg);
        const QSizeF box = renderer.viewBoxF().size();
        if (renderer.isValid() && box.width() > 0 && box.height() > 0) {
            found.svg = svg;
            found.aspect = box.width() / box.height();
        } else {
            qCWarning(lcSymbols) << "The symbol" << name << "cannot be drawn";
        }
    }
    if (sources.size() < 1024) // bounded, whatever names come
        sources.insert(name, found);
    return found;
}

// Every line width in the drawing, attribute or style property, times `scale`.
QByteArray widenedStrokes(const QByteArray& svg, qreal scale)
{
    if (scale == 1)
        return svg;
    static const QRegularExpression width(QStringLiteral(R"((stroke-width\s*(?:=\s*["']|:\s*))([0-9]*\.?[0-9]+))"));
    const QString text = QString::fromUtf8(svg);
    QString out;
    qsizetype done = 0;
    for (auto it = width.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(done, match.capturedStart(2) - done);
        out += QString::number(match.captured(2).toDouble() * scale, 'g', 6);
        done = match.capturedEnd(2);
    }
    out += QStringView(text).mid(done);
    return out.toUtf8();
}

LruCache<Key, QImage>& cache()
{
    // A few hundred small images: every symbol of the visible views in their sizes and colours.
    static LruCache<Key, QImage> drawn(512, 16 * 1024 * 1024);
    return drawn;
}

} // namespace

qreal strokeScale(Weight weight)
{
    switch (weight) {
    case Weight::Light:
        return 0.8;
    case Weight::Regular:
        return 1.0;
    case Weight::Medium:
        return 1.15;
    case Weight::Semibold:
        return 1.3;
    case Weight::Bold:
        return 1.45;
    }
    return 1.0;
}

bool contains(const QString& name)
{
    return !source(name).svg.isEmpty();
}

QImage image(const QString& name, qreal pointSize, Weight weight, const QColor& color, qreal devicePixelRatio)
{
    const qreal ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const qreal height = pointSize * ratio;
    if (!(height > 0 && height <= MaximumPixels)) // also when a measure is not a number
        return {};
    const Source drawing = source(name);
    if (drawing.svg.isEmpty())
        return {};
    const qreal width = height * drawing.aspect;
    if (!(width <= MaximumPixels))
        return {};

    const Key key{
        name, std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height))), weight, color.rgba(), ratio};
    if (std::optional<QImage> hit = cache().value(key))
        return *hit;

    QImage drawn(key.width, key.height, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QSvgRenderer renderer(widenedStrokes(drawing.svg, strokeScale(weight)));
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, key.width, key.height));
        // The drawing is the mask; its own colours do not matter.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(drawn.rect(), color);
    }
    drawn.setDevicePixelRatio(ratio);
    cache().insert(key, drawn, drawn.sizeInBytes());
    return drawn;
}

bool paint(QPainter& painter, const QString& name, const QRectF& rect, Weight weight, const QColor& color)
{
    if (!(rect.width() > 0 && rect.height() > 0))
        return false;
    const Source drawing = source(name);
    if (drawing.svg.isEmpty())
        return false;
    const qreal pointSize = std::min(rect.height(), rect.width() / drawing.aspect);
    const QImage drawn = image(name, pointSize, weight, color, paintPixelRatio(painter));
    if (drawn.isNull())
        return false;
    const QSizeF size = drawn.deviceIndependentSize();
    QPointF origin = rect.center() - QPointF(size.width() / 2, size.height() / 2);
    // On whole device pixels, so that the image is copied rather than resampled.
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() <= QTransform::TxScale) {
        const QPointF onDevice = toDevice.map(origin);
        origin = toDevice.inverted().map(QPointF(std::round(onDevice.x()), std::round(onDevice.y())));
    }
    painter.drawImage(origin, drawn);
    return true;
}

} // namespace quillora::SymbolImages
