#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSizeF>

#include <functional>

class QPainter;

namespace quillora {

/// The tab switcher's panel as last painted, kept at one density between frames: a frame copies
/// its pixels instead of painting the panel again, and only what changed is painted anew.
///
/// One band of the panel scrolls (the grid). Its rows hold the scrolled content as a ring:
/// content row c (in pixels from the content's top) always lives in image row
/// band top + c mod band height, so a scroll moves no pixel and leaves only the rows that come
/// into view to be painted. Outside the band the rows are the panel's own.
///
/// It works in whole device pixels so that a scrolled picture is the very one a fresh paint
/// gives: the band's edges and the scroll offset are rounded to pixels. Main thread only.
class BrowserTabGridLayer {
public:
    /// Paints the panel within `clip` (the panel's points) as it shows scrolled by `offset`
    /// points. The painter maps the panel's points; what `clip` covers is transparent before.
    using Painter = std::function<void(QPainter& painter, const QRectF& clip, double offset)>;

    /// Whether the layer is made for a panel of `panel` points at `ratio` pixels per point whose
    /// rows `band` (points) scroll.
    bool fits(const QSizeF& panel, double ratio, const QRectF& band) const;
    /// Starts over for such a panel: everything waits to be painted.
    void reset(const QSizeF& panel, double ratio, const QRectF& band);
    /// Lets go of the pixels (the panel went off screen); the next use starts over.
    void release();
    /// Gets the memory of a panel of `panel` points at `ratio` ready ahead of the `reset` that
    /// takes it, writing at most `bytes` of it per call: the first write to memory the program
    /// has not used yet costs more than painting into it, so it is done while nothing shows.
    /// True while some is left to write.
    bool prepare(const QSizeF& panel, double ratio, qsizetype bytes);
    bool isNull() const { return m_image.isNull(); }
    double pixelRatio() const { return m_ratio; }

    /// Shows the content scrolled by `offset` points, rounded to whole pixels: the rows that
    /// come into view wait to be painted, the rest keep their pixels.
    void scrollTo(double offset);
    /// The offset shown, in points (a whole number of pixels).
    double offset() const;

    /// A part of the panel, in the panel's points, to be painted again; where it meets the band,
    /// the content that shows there now.
    void invalidatePanel(const QRectF& rect);
    /// A part of the scrolled content, in the content's own points (0 at its top), to be painted
    /// again wherever it is; nothing while it is out of view.
    void invalidateContent(const QRectF& rect);
    void invalidateAll();
    /// Nothing waits to be painted.
    bool isCurrent() const { return m_invalidPanel.isEmpty() && m_invalidBand.isEmpty(); }

    /// Paints everything that waits, each part through its own call of `paint`.
    void repaint(const Painter& paint);
    /// Draws `rect` (the panel's points) of the layer over what `painter` has there; the painter
    /// maps the panel's points to pixels at the layer's density.
    void draw(QPainter& painter, const QRectF& rect) const;

private:
    /// A run of band rows [first, first + count) that lie in one piece of the ring; `shift` is
    /// how far down the image their pixels are from where they show.
    struct Piece {
        int first = 0;
        int count = 0;
        int shift = 0;
    };
    /// Band rows [first, last) (0 at the band's top) cut where the ring wraps.
    QList<Piece> pieces(int first, int last) const;
    QRect pixels(const QRectF& points) const;
    QRect bandPixels() const;

    QImage m_image;
    /// Memory made ready for a `reset` to come, and how many of its rows are written.
    QImage m_prepared;
    int m_preparedRows = 0;
    QSizeF m_panel;
    double m_ratio = 0;
    QRectF m_band;
    int m_bandTop = 0;
    int m_bandHeight = 0;
    /// Content rows scrolled out above the band's top, in pixels.
    qint64 m_offset = 0;
    /// Outside the band, in the panel's pixels.
    QRegion m_invalidPanel;
    /// In the band, in pixels from its top-left corner.
    QRegion m_invalidBand;
};

} // namespace quillora
