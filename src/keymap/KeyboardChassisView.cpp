/*
 * Draws the keyboard case into a cached image and copies that image on every paint: a rounded
 * outline filled with the finish colour, with an optional drop shadow and a thin edge. A Rendering
 * is reused only while its appearance, size, corner radius and pixel ratio all match. When one
 * does not match, paintCase builds the whole picture at once. preparePiece does the same work one
 * piece per call: first the shadow, then slices of at most PieceBytes of clearing, then the
 * drawing. The view is larger than the case by overhang() on each side, and mouse events are
 * accepted only inside the outline.
 */
#include "keymap/KeyboardChassisView.h"

#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillora {

namespace {

// The board's width in board units; cornerRadius maps 22 of them onto the board's width in points.
constexpr double BoardUnitsWide = 3635;
// The shadow of the coloured cases: its blur and its offset down are the same on every board.
constexpr double ShadowRadius = 24;
constexpr double ShadowOffsetY = 16;

QColor gray(double white, double opacity)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(opacity));
}

bool isLight(MacEnclosureColor color)
{
    return color == MacEnclosureColor::silver || color == MacEnclosureColor::starlight;
}

} // namespace

double KeyboardChassisView::cornerRadius(double boardWidth)
{
    // Example: a 3635-point board gives 22; a 1000-point board gives about 6.05, raised to 7.
    return std::max(22 * boardWidth / BoardUnitsWide, 7.0);
}

KeyboardChassisView::Appearance KeyboardChassisView::appearance(KeyboardFinish finish,
                                                                std::optional<MacEnclosureColor> resolved)
{
    Appearance a;
    // Glass, or no resolved colour: a translucent dark fill and a faint light edge, with the
    // shadow left empty.
    if (finish == KeyboardFinish::glass || !resolved) {
        a.fill = gray(0, 0.64);
        a.stroke = gray(1, 0.18);
        return a;
    }
    // Light cases get a softer shadow and a dark edge; dark cases get a stronger shadow and a
    // light edge.
    const bool light = isLight(*resolved);
    a.fill = chassisColor(*resolved);
    a.shadow = DropShadow{gray(0, light ? 0.22 : 0.4), ShadowRadius, QPointF(0, ShadowOffsetY)};
    a.stroke = light ? gray(0, 0.12) : gray(1, 0.08);
    return a;
}

QMargins KeyboardChassisView::overhang()
{
    // Uses the same radius and offset as the shadow in appearance(), so the overhang covers it.
    const QMarginsF shadow = DropShadow{Qt::black, ShadowRadius, QPointF(0, ShadowOffsetY)}.margins();
    const double edge = 0.5; // the outer half of the 1-point edge
    // Each side is rounded up to whole points, so the integer geometry never cuts off the shadow.
    return QMargins(int(std::ceil(shadow.left() + edge)), int(std::ceil(shadow.top() + edge)),
                    int(std::ceil(shadow.right() + edge)), int(std::ceil(shadow.bottom() + edge)));
}

KeyboardChassisView::KeyboardChassisView(platform::HardwareInfo& hardware, QWidget* parent)
    : QWidget(parent),
      m_detector(hardware)
{ }

void KeyboardChassisView::setFinish(KeyboardFinish finish)
{
    if (finish == m_finish)
        return;
    m_finish = finish;
    update();
}

void KeyboardChassisView::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    update();
}

void KeyboardChassisView::setOutlineGeometry(const QRect& outline)
{
    // outlineRect() removes the same margins, so it gives back a rectangle the size of `outline`.
    setGeometry(outline.marginsAdded(overhang()));
}

QRectF KeyboardChassisView::outlineRect() const
{
    return QRectF(rect().marginsRemoved(overhang()));
}

KeyboardChassisView::Appearance KeyboardChassisView::currentAppearance() const
{
    // The detector is asked on every call, so the automatic finish follows the resolved colour at
    // each paint.
    return appearance(m_finish, m_detector.resolve(m_finish));
}

QPainterPath KeyboardChassisView::outline() const
{
    return roundedRectPath(outlineRect(), m_cornerRadius);
}

void KeyboardChassisView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCase(p, currentAppearance());
}

QRegion KeyboardChassisView::opaqueRegion(const Appearance& a) const
{
    const QRectF r = outlineRect();
    // An empty case or a fill that is not fully opaque covers nothing opaquely.
    if (r.isEmpty() || a.fill.alpha() != 255)
        return {};
    // Inside the edge, less the squares of the rounded corners.
    const int inset = int(std::ceil(m_cornerRadius + a.strokeWidth));
    const QRect outline = r.toAlignedRect();
    // Two crossing rectangles, each inset by the corner radius plus the edge along one axis and by
    // 1 along the other; their union leaves out the corner squares. With radius 7 and edge 1, the
    // inset is 8.
    QRegion opaque(outline.adjusted(inset, 1, -inset, -1));
    opaque += outline.adjusted(1, inset, -1, -inset);
    return opaque;
}

void KeyboardChassisView::paintCase(QPainter& p, const Appearance& a)
{
    if (outlineRect().isEmpty())
        return;
    const double ratio = DropShadow::pixelRatio(p);
    // Reuses a matching pending picture, so any rows preparePiece has already cleared are kept.
    if (!m_rendering || !isFor(*m_rendering, a, ratio)) {
        if (!m_pending || !isFor(*m_pending, a, ratio))
            startPending(a, ratio);
        // A negative byte count clears every remaining row before drawing.
        clearPending(-1);
        finishPending();
    }
    drawImagePixels(p, QPointF(0, 0), m_rendering->image, m_rendering->image.rect());
}

bool KeyboardChassisView::preparePiece(const Appearance& a, double pixelRatio)
{
    // Returns false when nothing is left to prepare.
    if (outlineRect().isEmpty() || (m_rendering && isFor(*m_rendering, a, pixelRatio)))
        return false;
    // The shadow is a piece on its own and is rebuilt only when it no longer matches.
    if (!shadowReady(a, pixelRatio)) {
        m_shadow.emplace(*a.shadow, m_cornerRadius, pixelRatio);
        return true;
    }
    if (!m_pending || !isFor(*m_pending, a, pixelRatio))
        startPending(a, pixelRatio);
    // clearPending returns false once all rows are clear; the next piece then draws the case.
    if (!clearPending(PieceBytes))
        finishPending();
    return true;
}

bool KeyboardChassisView::shadowReady(const Appearance& a, double pixelRatio) const
{
    return !a.shadow || (m_shadow && m_shadow->isFor(*a.shadow, m_cornerRadius, pixelRatio));
}

bool KeyboardChassisView::isFor(const Rendering& rendering, const Appearance& a, double pixelRatio) const
{
    return rendering.appearance == a && rendering.size == size() && rendering.cornerRadius == m_cornerRadius
        && rendering.pixelRatio == pixelRatio;
}

void KeyboardChassisView::startPending(const Appearance& a, double ratio)
{
    // The image is sized in device pixels and left unfilled; clearPending clears it.
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    m_pending = Rendering{image, a, size(), m_cornerRadius, ratio};
    m_clearedRows = 0;
}

bool KeyboardChassisView::clearPending(qsizetype bytes)
{
    if (m_clearedRows >= m_pending->image.height())
        return false;
    // clearImageRows returns the row count up to which the image is now clear.
    m_clearedRows = clearImageRows(m_pending->image, m_clearedRows, bytes);
    return true;
}

void KeyboardChassisView::finishPending()
{
    // Requires m_pending to hold a value; taking it out leaves m_pending empty.
    Rendering rendering = *std::exchange(m_pending, std::nullopt);
    const Appearance& a = rendering.appearance;
    QPainter ip(&rendering.image);
    ip.setRenderHint(QPainter::Antialiasing);
    if (a.shadow) {
        // The shadow can still be missing here when paintCase runs without preparePiece.
        if (!shadowReady(a, rendering.pixelRatio))
            m_shadow.emplace(*a.shadow, m_cornerRadius, rendering.pixelRatio);
        // The shadow goes down before the fill, so the case covers the shadow's part beneath it.
        m_shadow->paint(ip, outlineRect());
    }
    const QPainterPath path = outline();
    ip.fillPath(path, a.fill);
    QPen edge(a.stroke, a.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    edge.setMiterLimit(10);
    ip.strokePath(path, edge);
    ip.end();
    // The finished picture replaces the previous rendering.
    m_rendering = std::move(rendering);
}

void KeyboardChassisView::swallowOnCase(QMouseEvent* event)
{
    // Only the case takes the click; one on the shadow's margin goes on to what lies behind.
    event->setAccepted(outline().contains(event->position()));
}

void KeyboardChassisView::mousePressEvent(QMouseEvent* event)
{
    swallowOnCase(event);
}

void KeyboardChassisView::mouseReleaseEvent(QMouseEvent* event)
{
    swallowOnCase(event);
}

void KeyboardChassisView::mouseDoubleClickEvent(QMouseEvent* event)
{
    swallowOnCase(event);
}

} // namespace quillora
