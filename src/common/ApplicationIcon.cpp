#include "common/ApplicationIcon.h"

#include "common/PaintDensity.h"
#include "common/Squircle.h"
#include "platform/Application.h"

#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

namespace quillora::ApplicationIcon {

namespace {

/// The artwork as far as it is made; its rows above `clearedRows` are clear.
struct Artwork {
    std::mutex mutex;
    QImage image;
    int clearedRows = 0;
    bool drawn = false;
};

Artwork& artwork()
{
    static Artwork shared;
    return shared;
}

// With the artwork's lock held: one more slice of at most `bytes` (all when negative) cleared,
// else the drawing; true while anything was left to do.
bool makeArtworkPiece(Artwork& a, qsizetype bytes)
{
    if (a.drawn)
        return false;
    if (a.image.isNull()) {
        a.image = QImage(edge, edge, QImage::Format_ARGB32_Premultiplied);
        a.clearedRows = 0;
    }
    if (a.clearedRows < a.image.height()) {
        a.clearedRows = clearImageRows(a.image, a.clearedRows, bytes);
        return true;
    }
    QSvgRenderer renderer(QStringLiteral(":/icons/AppIcon.svg"));
    if (renderer.isValid()) {
        QPainter painter(&a.image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, edge, edge));
    } else {
        a.image = QImage();
    }
    a.drawn = true;
    return true;
}

} // namespace

QImage packagedArtwork()
{
    Artwork& a = artwork();
    std::lock_guard lock(a.mutex);
    while (makeArtworkPiece(a, -1)) { }
    return a.image;
}

bool prepareArtworkPiece()
{
    Artwork& a = artwork();
    std::unique_lock lock(a.mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return true;
    return makeArtworkPiece(a, artworkPieceBytes);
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
