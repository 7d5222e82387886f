/*
 * Keeps the tab switcher's panel as one image between frames, with the scrolling band stored as a
 * ring so that a scroll only changes `m_offset` and marks the rows that come in. A caller may call
 * `prepare` repeatedly to pre-write an image of a coming size, which `reset` then adopts.
 * `scrollTo`, `invalidatePanel` and `invalidateContent` gather what must be painted in two
 * regions: panel pixels outside the band, and band pixels from the band's top. `repaint` paints
 * those regions through the caller's painter, and `draw` copies pixels out. Both go through
 * `pieces`, which splits band rows where the ring wraps.
 */
#include "tabs/BrowserTabGridLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quillora {

namespace {

/// No panel is larger than this many pixels on a side (a measure that is not a number never is).
constexpr double MaximumSide = 16384;

int toPixel(double points, double ratio)
{
    // Rounds to the nearest pixel: 10.5 points at ratio 2 give 21.
    return int(std::lround(points * ratio));
}

/// An image of `width` by `height` pixels for the whole panel. On Linux its memory asks for huge
/// pages: a 5K panel at two pixels per point takes 65 MB, which in ordinary pages costs some
/// sixteen thousand page faults the first time it is painted, and that first paint is the
/// panel's first frame.
QImage panelImage(int width, int height)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t HugePage = size_t(2) << 20;
    const size_t bytesPerLine = size_t(width) * 4;
    // Rounds the size up to whole 2 MiB pages, since aligned_alloc needs a size that is a multiple
    // of the alignment. A 100 by 100 image needs 40000 bytes and takes one whole page.
    const size_t bytes = (bytesPerLine * size_t(height) + HugePage - 1) / HugePage * HugePage;
    if (void* memory = std::aligned_alloc(HugePage, bytes)) {
        madvise(memory, bytes, MADV_HUGEPAGE);
        // The image wraps the memory, and the cleanup function frees it once the image lets go of
        // it.
        return QImage(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine),
                      QImage::Format_ARGB32_Premultiplied, [](void* owned) { std::free(owned); }, memory);
    }
#endif
    // Used off Linux and whenever the aligned allocation fails.
    return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

/// The image size in pixels of a panel of `panel` points at `ratio`; empty when there can be
/// none.
QSize panelPixels(const QSizeF& panel, double ratio)
{
    const double width = std::ceil(panel.width() * ratio);
    const double height = std::ceil(panel.height() * ratio);
    // Written as a negation so a ratio or size that is not a number fails every comparison and
    // gives an empty size.
    if (!(ratio > 0 && width >= 1 && height >= 1 && width <= MaximumSide && height <= MaximumSide))
        return {};
    return QSize(int(width), int(height));
}

} // namespace

bool BrowserTabGridLayer::fits(const QSizeF& panel, double ratio, const QRectF& band) const
{
    return !m_image.isNull() && m_panel == panel && m_ratio == ratio && m_band == band;
}

void BrowserTabGridLayer::reset(const QSizeF& panel, double ratio, const QRectF& band)
{
    m_panel = panel;
    m_ratio = ratio;
    m_band = band;
    const QSize size = panelPixels(panel, ratio);
    if (size.isEmpty()) {
        release();
        return;
    }
    if (m_image.size() != size) {
        // A prepared image of the right size is taken over in place of a fresh allocation.
        if (m_prepared.size() == size) {
            m_image = std::exchange(m_prepared, QImage());
            m_preparedRows = 0;
        } else {
            m_image = panelImage(size.width(), size.height());
        }
    }
    m_image.setDevicePixelRatio(ratio);
    const QRect inside = QRect(0, 0, m_image.width(), m_image.height());
    // The band is clamped to the image, and its bottom is never above its top: a band from 100 to
    // 400 points at ratio 2 covers rows 200 to 800.
    const int top = std::clamp(toPixel(band.top(), ratio), 0, inside.height());
    const int bottom = std::clamp(toPixel(band.bottom(), ratio), top, inside.height());
    m_bandTop = top;
    m_bandHeight = bottom - top;
    invalidateAll();
}

bool BrowserTabGridLayer::prepare(const QSizeF& panel, double ratio, qsizetype bytes)
{
    const QSize size = panelPixels(panel, ratio);
    if (size.isEmpty() || m_image.size() == size)
        return false;
    if (m_prepared.size() != size) {
        m_prepared = panelImage(size.width(), size.height());
        m_preparedRows = 0;
        if (m_prepared.isNull())
            return false;
    }
    const int left = size.height() - m_preparedRows;
    if (left <= 0)
        return false;
    const qsizetype line = m_prepared.bytesPerLine();
    // Rows per call are the byte budget over the line length, at least 1 and at most what is left.
    // With 10240-byte lines and 1 MiB, that is 102 rows.
    const int rows = int(std::clamp<qsizetype>(bytes / line, 1, left));
    // Writing zeros touches the pages now, so the later paint does not pay for the first touch.
    std::memset(m_prepared.scanLine(m_preparedRows), 0, size_t(line) * size_t(rows));
    m_preparedRows += rows;
    return m_preparedRows < size.height();
}

void BrowserTabGridLayer::release()
{
    m_image = QImage();
    m_panel = QSizeF();
    m_ratio = 0;
    m_band = QRectF();
    m_bandTop = 0;
    m_bandHeight = 0;
    m_invalidPanel = QRegion();
    m_invalidBand = QRegion();
}

QRect BrowserTabGridLayer::bandPixels() const
{
    return QRect(0, m_bandTop, m_image.width(), m_bandHeight);
}

QRect BrowserTabGridLayer::pixels(const QRectF& points) const
{
    if (!points.isValid() || !std::isfinite(points.left()) || !std::isfinite(points.top())
        || !std::isfinite(points.right()) || !std::isfinite(points.bottom()))
        return {};
    const QRectF scaled(points.topLeft() * m_ratio, points.size() * m_ratio);
    const QRectF within = scaled.intersected(QRectF(m_image.rect()));
    // toAlignedRect widens the rect to whole pixels, so a partly covered pixel is included.
    return within.isEmpty() ? QRect() : within.toAlignedRect();
}

void BrowserTabGridLayer::scrollTo(double offset)
{
    if (m_image.isNull() || !std::isfinite(offset))
        return;
    const qint64 to = std::llround(offset * m_ratio);
    const qint64 by = to - m_offset;
    if (by == 0)
        return;
    m_offset = to;
    const QRect band(0, 0, m_image.width(), m_bandHeight);
    // A jump of a band height or more leaves no row in view that was shown before, so the whole
    // band waits.
    if (std::abs(by) >= m_bandHeight) {
        m_invalidBand = band;
        return;
    }
    // What waited to be painted moves with its content; the rows that come in wait too.
    m_invalidBand.translate(0, -int(by));
    m_invalidBand &= band;
    if (by > 0)
        m_invalidBand += QRect(0, m_bandHeight - int(by), band.width(), int(by));
    else
        m_invalidBand += QRect(0, 0, band.width(), int(-by));
}

double BrowserTabGridLayer::offset() const
{
    return m_ratio > 0 ? double(m_offset) / m_ratio : 0;
}

void BrowserTabGridLayer::invalidatePanel(const QRectF& rect)
{
    if (m_image.isNull())
        return;
    const QRegion all(pixels(rect));
    const QRect band = bandPixels();
    m_invalidPanel += all.subtracted(band);
    // The part inside the band is stored relative to the band's top, as `m_invalidBand` is.
    m_invalidBand += all.intersected(band).translated(0, -m_bandTop);
}

void BrowserTabGridLayer::invalidateContent(const QRectF& rect)
{
    if (m_image.isNull() || m_bandHeight <= 0 || !rect.isValid())
        return;
    // Only rows in view keep content: the rest is painted whole when it comes in.
    const double top = rect.top() * m_ratio - double(m_offset);
    const double bottom = rect.bottom() * m_ratio - double(m_offset);
    const double first = std::clamp(std::floor(top), 0.0, double(m_bandHeight));
    const double last = std::clamp(std::ceil(bottom), 0.0, double(m_bandHeight));
    const double left = std::clamp(std::floor(rect.left() * m_ratio), 0.0, double(m_image.width()));
    const double right = std::clamp(std::ceil(rect.right() * m_ratio), 0.0, double(m_image.width()));
    if (!(last > first && right > left))
        return;
    m_invalidBand += QRect(int(left), int(first), int(right - left), int(last - first));
}

void BrowserTabGridLayer::invalidateAll()
{
    if (m_image.isNull())
        return;
    m_invalidPanel = QRegion(m_image.rect()).subtracted(bandPixels());
    m_invalidBand = QRect(0, 0, m_image.width(), m_bandHeight);
}

QList<BrowserTabGridLayer::Piece> BrowserTabGridLayer::pieces(int first, int last) const
{
    QList<Piece> out;
    if (m_bandHeight <= 0)
        return out;
    const qint64 height = m_bandHeight;
    int row = first;
    while (row < last) {
        // The ring row of band row `row`, and how many rows follow it before the ring wraps.
        const int ring = int(((m_offset + row) % height + height) % height);
        const int count = std::min(last - row, int(height) - ring);
        out.append({row, count, ring - row});
        row += count;
    }
    return out;
}

void BrowserTabGridLayer::repaint(const Painter& paint)
{
    if (m_image.isNull() || isCurrent())
        return;
    QPainter p(&m_image);
    const double shown = offset();
    const auto paintRect = [&](const QRect& target, int shift) {
        // `target` in the panel's pixels; its pixels live `shift` rows further down the image.
        const QRectF clip(QPointF(target.topLeft()) / m_ratio, QSizeF(target.size()) / m_ratio);
        p.save();
        // Translating by the piece's shift makes content painted where it shows land in its ring
        // rows.
        p.translate(0, shift / m_ratio);
        p.setClipRect(clip);
        // Source mode clears the clip to transparent, as the Painter's contract promises;
        // SourceOver then lets the caller blend normally.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(clip, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paint(p, clip, shown);
        p.restore();
    };
    // The regions are taken and emptied before painting, so anything invalidated while painting
    // waits for the next call.
    const QRegion outside = m_invalidPanel;
    const QRegion band = m_invalidBand;
    m_invalidPanel = QRegion();
    m_invalidBand = QRegion();
    for (const QRect& rect : outside)
        paintRect(rect, 0);
    for (const QRect& rect : band) {
        for (const Piece& piece : pieces(rect.top(), rect.bottom() + 1))
            paintRect(QRect(rect.left(), m_bandTop + piece.first, rect.width(), piece.count), piece.shift);
    }
}

void BrowserTabGridLayer::draw(QPainter& painter, const QRectF& rect) const
{
    if (m_image.isNull())
        return;
    const QRect wanted = pixels(rect);
    if (wanted.isEmpty())
        return;
    const auto copy = [&](const QRect& target, int shift) {
        // The source rectangle is shifted down to the ring rows that hold those pixels.
        painter.drawImage(QRectF(QPointF(target.topLeft()) / m_ratio, QSizeF(target.size()) / m_ratio), m_image,
                          QRectF(target.translated(0, shift)));
    };
    const QRect band = bandPixels();
    for (const QRect& rect : QRegion(wanted).subtracted(band))
        copy(rect, 0);
    const QRect inBand = wanted.intersected(band);
    if (inBand.isEmpty())
        return;
    // The band's rows are passed relative to its top, as `pieces` expects.
    for (const Piece& piece : pieces(inBand.top() - m_bandTop, inBand.bottom() + 1 - m_bandTop))
        copy(QRect(inBand.left(), m_bandTop + piece.first, inBand.width(), piece.count), piece.shift);
}

} // namespace quillora
