#include "keymap/KeyboardChassisView.h"

#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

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
    return std::max(22 * boardWidth / BoardUnitsWide, 7.0);
}

KeyboardChassisView::Appearance KeyboardChassisView::appearance(KeyboardFinish finish,
                                                                std::optional<MacEnclosureColor> resolved)
{
    Appearance a;
    if (finish == KeyboardFinish::glass || !resolved) {
        a.fill = gray(0, 0.64);
        a.stroke = gray(1, 0.18);
        return a;
    }
    const bool light = isLight(*resolved);
    a.fill = chassisColor(*resolved);
    a.shadow = DropShadow{gray(0, light ? 0.22 : 0.4), ShadowRadius, QPointF(0, ShadowOffsetY)};
    a.stroke = light ? gray(0, 0.12) : gray(1, 0.08);
    return a;
}

QMargins KeyboardChassisView::overhang()
{
    const QMarginsF shadow = DropShadow{Qt::black, ShadowRadius, QPointF(0, ShadowOffsetY)}.margins();
    const double edge = 0.5; // the outer half of the 1-point edge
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
    setGeometry(outline.marginsAdded(overhang()));
}

QRectF KeyboardChassisView::outlineRect() const
{
    return QRectF(rect().marginsRemoved(overhang()));
}

KeyboardChassisView::Appearance KeyboardChassisView::currentAppearance() const
{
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
    if (r.isEmpty() || a.fill.alpha() != 255)
        return {};
    // Inside the edge, less the squares of the rounded corners.
    const int inset = int(std::ceil(m_cornerRadius + a.strokeWidth));
    const QRect outline = r.toAlignedRect();
    QRegion opaque(outline.adjusted(inset, 1, -inset, -1));
    opaque += outline.adjusted(1, inset, -1, -inset);
    return opaque;
}

void KeyboardChassisView::paintCase(QPainter& p, const Appearance& a)
{
    const QRectF r = outlineRect();
    if (r.isEmpty())
        return;
    const double ratio = DropShadow::pixelRatio(p);
    if (!m_rendering || m_rendering->appearance != a || m_rendering->size != size()
        || m_rendering->cornerRadius != m_cornerRadius || m_rendering->pixelRatio != ratio) {
        QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        if (a.shadow) {
            if (!m_shadow || !m_shadow->isFor(*a.shadow, m_cornerRadius, ratio))
                m_shadow.emplace(*a.shadow, m_cornerRadius, ratio);
            m_shadow->paint(ip, r);
        }
        const QPainterPath path = outline();
        ip.fillPath(path, a.fill);
        QPen edge(a.stroke, a.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        edge.setMiterLimit(10);
        ip.strokePath(path, edge);
        ip.end();
        m_rendering = Rendering{image, a, size(), m_cornerRadius, ratio};
    }
    drawImagePixels(p, QPointF(0, 0), m_rendering->image, m_rendering->image.rect());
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
