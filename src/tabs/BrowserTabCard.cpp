#include "tabs/BrowserTabCard.h"

#include "catalog/AppIconView.h"
#include "common/AppLocalization.h"
#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"
#include "common/SymbolImages.h"

#include <QAction>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillora {

namespace {

constexpr double CloseSymbolSize = 10;
constexpr double IconSize = 48;
constexpr double BrowserIconSize = 44;
constexpr double BrowserIconOpacity = 0.8;
constexpr double StackSpacing = 10;
constexpr double CaptionPadding = 12;
constexpr double TitleHostSpacing = 2;
constexpr double ControlFillOpacity = 0.55;
// The dark scheme's primary and secondary text.
constexpr double PrimaryTextOpacity = 0.85;
constexpr double SecondaryTextOpacity = 0.55;

/// A font `points` large: design points are the views' logical pixels, and the size is given in
/// the unit the paint devices convert by their own density, so that a half point survives.
QFont fontOfSize(double points, QFont::Weight weight)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 72.0;
    QFont font;
    font.setPointSizeF(points * 72.0 / (dpi > 0 ? dpi : 72.0));
    font.setWeight(weight);
    return font;
}

/// The card's shadow for its width and state at the painter's density: rendered once and shared
/// by every card of that size, which only differ in where it goes.
const DropShadow::Image& cardShadow(double width, bool isSelected, double pixelRatio)
{
    struct Kept {
        double width;
        bool isSelected;
        double pixelRatio;
        DropShadow::Image image;
    };
    static std::vector<Kept> shadows;
    for (const Kept& kept : shadows)
        if (kept.width == width && kept.isSelected == isSelected && kept.pixelRatio == pixelRatio)
            return kept.image;
    if (shadows.size() >= 8) // a grid shows one card width at a time; densities come and go with screens
        shadows.erase(shadows.begin());
    const QPainterPath shape = roundedRectPath(BrowserTabCard::pictureRect(width), BrowserTabCard::CornerRadius);
    shadows.push_back({width, isSelected, pixelRatio,
                       BrowserTabCard::shadow(isSelected).render(shape, pixelRatio, DropShadow::Sampling::full)});
    return shadows.back().image;
}

/// Opaque inside the picture's rounded outline and clear outside it, at the painter's density:
/// the same for every card of a width, so made once and kept.
const QImage& pictureMask(double width, double pixelRatio)
{
    struct Kept {
        double width;
        double pixelRatio;
        QImage image;
    };
    static std::vector<Kept> masks;
    for (const Kept& kept : masks)
        if (kept.width == width && kept.pixelRatio == pixelRatio)
            return kept.image;
    if (masks.size() >= 4)
        masks.erase(masks.begin());
    const QRectF frame = BrowserTabCard::pictureRect(width);
    QImage mask((frame.size() * pixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(pixelRatio);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedRectPath(frame, BrowserTabCard::CornerRadius), Qt::black);
    }
    masks.push_back({width, pixelRatio, std::move(mask)});
    return masks.back().image;
}

/// The picture's border alone, inside its edge, on a clear image of the picture's size at
/// `pixelRatio`: the same for every card of a width and look, so stroked once and kept. A rounded
/// outline stroked afresh for each card would cost more than the rest of its picture.
const QImage& pictureBorder(double width, const QColor& color, double borderWidth, double pixelRatio)
{
    struct Kept {
        double width;
        QRgb color;
        double borderWidth;
        double pixelRatio;
        QImage image;
    };
    static std::vector<Kept> borders;
    const QRgb rgba = color.rgba();
    for (const Kept& kept : borders)
        if (kept.width == width && kept.color == rgba && kept.borderWidth == borderWidth
            && kept.pixelRatio == pixelRatio)
            return kept.image;
    if (borders.size() >= 8) // three looks, a density or two
        borders.erase(borders.begin());
    const QRectF frame = BrowserTabCard::pictureRect(width);
    QImage image((frame.size() * pixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, borderWidth));
        p.setBrush(Qt::NoBrush);
        const QRectF inset = frame.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
        p.drawPath(roundedRectPath(inset, BrowserTabCard::CornerRadius - borderWidth / 2));
    }
    borders.push_back({width, rgba, borderWidth, pixelRatio, std::move(image)});
    return borders.back().image;
}

/// Draws `shadow` but for the middle of `cover`, which the opaque picture hides: four bands around
/// it, copied onto whole pixels where the painter draws at the shadow's own density.
void drawShadowAround(QPainter& p, const DropShadow::Image& shadow, const QRectF& cover, double cornerRadius)
{
    const QTransform device = p.deviceTransform();
    const double ratio = shadow.image.devicePixelRatio();
    if (shadow.image.isNull())
        return;
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || std::abs(device.m11() - ratio) > 1e-9) {
        shadow.draw(p);
        return;
    }
    const QPointF at = device.map(shadow.rect.topLeft());
    const QPointF origin = shadow.rect.topLeft() + (QPointF(std::round(at.x()), std::round(at.y())) - at) / ratio;
    // The hidden middle in the image's pixels, kept clear of the rounded corners.
    const QRect all = shadow.image.rect();
    const QRectF middle =
        QRectF((cover.topLeft() - shadow.rect.topLeft()) * ratio, cover.size() * ratio)
            .adjusted(cornerRadius * ratio, cornerRadius * ratio, -cornerRadius * ratio, -cornerRadius * ratio);
    const int left = std::clamp(int(std::ceil(middle.left())), 0, all.width());
    const int right = std::clamp(int(std::floor(middle.right())), left, all.width());
    const int top = std::clamp(int(std::ceil(middle.top())), 0, all.height());
    const int bottom = std::clamp(int(std::floor(middle.bottom())), top, all.height());
    const QRect bands[] = {QRect(0, 0, all.width(), top), QRect(0, bottom, all.width(), all.height() - bottom),
                           QRect(0, top, left, bottom - top), QRect(right, top, all.width() - right, bottom - top)};
    for (const QRect& band : bands)
        if (!band.isEmpty())
            p.drawImage(origin + QPointF(band.topLeft()) / ratio, shadow.image, band);
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

/// `text` on one line within `width`, cut as `mode` says. Only the beginning and end of an
/// outside text can show: no visible character is narrower than a quarter point.
QString elidedLine(const QString& text, const QFont& font, double width, Qt::TextElideMode mode)
{
    const qsizetype limit = qsizetype(std::clamp(width, 16.0, 4096.0) * 4);
    QString shown = text.size() > 2 * limit ? text.left(limit) + text.right(limit) : text;
    return QFontMetricsF(font).elidedText(AppIconView::singleLine(shown), mode, std::max(width, 0.0));
}

/// The width as the card uses it: a width that is not a number or below zero draws nothing,
/// and none is wider than any screen.
double usable(double width)
{
    return std::isfinite(width) ? std::clamp(width, 0.0, 2048.0) : 0.0;
}

QRectF mirrored(const QRectF& rect, double width, Qt::LayoutDirection direction)
{
    if (direction == Qt::LeftToRight)
        return rect;
    return QRectF(width - rect.right(), rect.top(), rect.width(), rect.height());
}

} // namespace

double BrowserTabCard::pictureHeight(double width)
{
    // std::round rounds halves away from zero.
    return std::round(usable(width) / PictureAspect);
}

QRectF BrowserTabCard::pictureRect(double width)
{
    return QRectF(0, 0, usable(width), pictureHeight(width));
}

QRectF BrowserTabCard::textBlockRect(double width)
{
    return QRectF(0, pictureHeight(width) + Spacing, usable(width), TextBlockHeight);
}

QSizeF BrowserTabCard::size(double width)
{
    return QSizeF(usable(width), pictureHeight(width) + Spacing + TextBlockHeight);
}

QRectF BrowserTabCard::closeButtonRect(double width, Qt::LayoutDirection direction)
{
    return mirrored(QRectF(ControlPadding, ControlPadding, CloseButtonSize, CloseButtonSize), width, direction);
}

QList<BrowserTabCard::Badge> BrowserTabCard::badges(bool isPlaying, bool isHibernated)
{
    QList<Badge> out;
    if (isPlaying)
        out.append(Badge::playing);
    if (isHibernated)
        out.append(Badge::hibernated);
    return out;
}

QList<QRectF> BrowserTabCard::badgeRects(double width, qsizetype count, Qt::LayoutDirection direction)
{
    // Laid out left to right ending 6 points in from the right edge, then mirrored whole.
    QList<QRectF> out;
    const double rowWidth = count * BadgeSize + std::max<qsizetype>(count - 1, 0) * BadgeSpacing;
    double x = width - ControlPadding - rowWidth;
    for (qsizetype i = 0; i < count; ++i) {
        out.append(mirrored(QRectF(x, ControlPadding, BadgeSize, BadgeSize), width, direction));
        x += BadgeSize + BadgeSpacing;
    }
    return out;
}

QString BrowserTabCard::badgeSymbol(Badge badge)
{
    return badge == Badge::playing ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("moon.zzz.fill");
}

QString BrowserTabCard::badgeHelp(Badge badge)
{
    return AppLocalization::localizedString(badge == Badge::playing ? QStringLiteral("Playing")
                                                                    : QStringLiteral("Hibernated"));
}

QRectF BrowserTabCard::fillKeepingTop(const QSizeF& image, const QRectF& frame)
{
    if (image.isEmpty() || frame.isEmpty())
        return frame;
    const QSizeF filled = image.scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    return QRectF(frame.left() + (frame.width() - filled.width()) / 2, frame.top(), filled.width(), filled.height());
}

QColor BrowserTabCard::borderColor(bool isSelected, bool isHovered)
{
    return white(isSelected ? 1.0 : isHovered ? 0.35 : 0.10);
}

double BrowserTabCard::borderWidth(bool isSelected)
{
    return isSelected ? 3 : 1;
}

DropShadow BrowserTabCard::shadow(bool isSelected)
{
    return {QColor::fromRgbF(0, 0, 0, 0.35f), isSelected ? 14.0 : 8.0, QPointF(0, 4)};
}

QColor BrowserTabCard::shadeColor(bool isSelected)
{
    return isSelected ? QColor(Qt::white) : QColor::fromRgbF(0.55f, 0.55f, 0.55f);
}

QColor BrowserTabCard::baseColor()
{
    return QColor::fromRgbF(0.16f, 0.16f, 0.16f);
}

QFont BrowserTabCard::titleFont()
{
    return fontOfSize(12.5, QFont::DemiBold);
}

QFont BrowserTabCard::hostFont()
{
    return fontOfSize(11, QFont::Normal);
}

QFont BrowserTabCard::captionFont()
{
    return fontOfSize(10, QFont::Medium);
}

QStringList BrowserTabCard::titleLines(const BrowserTab& tab, double width)
{
    return AppIconView::labelLines(tab.displayTitle(), titleFont(), std::max(width - 2 * TextPadding, 1.0));
}

std::optional<QString> BrowserTabCard::hostLine(const BrowserTab& tab, double width)
{
    const std::optional<QString> host = tab.host();
    if (!host)
        return std::nullopt;
    return elidedLine(*host, hostFont(), width - 2 * TextPadding, Qt::ElideMiddle);
}

std::optional<QString> BrowserTabCard::caption(const Content& content)
{
    if (content.preview && content.preview->kind != BrowserTabPreview::Kind::icon)
        return std::nullopt;
    if (!content.preview && content.previewUnavailableText)
        return *content.previewUnavailableText;
    return content.tab.host().value_or(content.tab.displayTitle());
}

BrowserTabCard::BrowserTabCard(Content content, Scheduler& scheduler, const Clock& clock)
    : m_content(std::move(content)),
      m_scale(scheduler, clock)
{
    m_scale.jump(m_content.isSelected ? SelectedScale : 1);
    m_scale.setOnValue([this](double) { needsDisplay(); });
}

BrowserTabCard::~BrowserTabCard() = default;

bool BrowserTabCard::looksAlike(const Content& a, const Content& b)
{
    // Pictures by identity: comparing their pixels would cost more than drawing them again.
    const auto sameImage = [](const QImage& x, const QImage& y) { return x.cacheKey() == y.cacheKey(); };
    const bool samePreview = a.preview.has_value() == b.preview.has_value()
        && (!a.preview || (a.preview->kind == b.preview->kind && sameImage(a.preview->image, b.preview->image)));
    const bool sameIcon = a.browserIcon.has_value() == b.browserIcon.has_value()
        && (!a.browserIcon || sameImage(*a.browserIcon, *b.browserIcon));
    return a.tab == b.tab && samePreview && sameIcon && a.isSelected == b.isSelected
        && a.isHibernated == b.isHibernated && a.isPlaying == b.isPlaying && a.width == b.width
        && a.previewUnavailableText == b.previewUnavailableText;
}

void BrowserTabCard::setContent(Content content)
{
    const bool selectionChanged = content.isSelected != m_content.isSelected;
    const bool changed = !looksAlike(content, m_content);
    m_content = std::move(content);
    if (selectionChanged)
        m_scale.animateEased(m_content.isSelected ? SelectedScale : 1, ScaleDuration, {}, easeOut);
    if (changed)
        needsDisplay();
}

void BrowserTabCard::reuse(Content content)
{
    m_content = std::move(content);
    m_isHovered = false;
    m_scale.jump(m_content.isSelected ? SelectedScale : 1);
    needsDisplay();
}

void BrowserTabCard::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    needsDisplay();
}

void BrowserTabCard::needsDisplay() const
{
    if (onNeedsDisplay)
        onNeedsDisplay();
}

Qt::LayoutDirection BrowserTabCard::layoutDirection() const
{
    const AppLocalization* localization = AppLocalization::shared();
    return localization ? localization->layoutDirection() : Qt::LeftToRight;
}

QPointF BrowserTabCard::unscaled(const QPointF& point) const
{
    const QPointF centre = QRectF(QPointF(), size(m_content.width)).center();
    const double s = scale() > 0 ? scale() : 1;
    return centre + (point - centre) / s;
}

BrowserTabCard::Area BrowserTabCard::hitTest(const QPointF& point) const
{
    const QPointF at = unscaled(point);
    const double w = m_content.width;
    const Qt::LayoutDirection direction = layoutDirection();
    if (m_isHovered && roundedRectPath(closeButtonRect(w, direction), CloseButtonSize / 2).contains(at))
        return Area::closeButton;
    const qsizetype count = badges(m_content.isPlaying, m_content.isHibernated).size();
    for (const QRectF& badge : badgeRects(w, count, direction))
        if (roundedRectPath(badge, BadgeSize / 2).contains(at))
            return Area::badge;
    return QRectF(QPointF(), size(w)).contains(at) ? Area::card : Area::none;
}

void BrowserTabCard::click(const QPointF& point)
{
    switch (hitTest(point)) {
    case Area::closeButton:
        if (m_content.onClose)
            m_content.onClose();
        return;
    case Area::card:
    case Area::badge:
        if (m_content.action)
            m_content.action();
        return;
    case Area::none:
        return;
    }
}

std::unique_ptr<QMenu> BrowserTabCard::contextMenu(QWidget* parent) const
{
    auto menu = std::make_unique<QMenu>(parent);
    QAction* close = menu->addAction(AppLocalization::localizedString(QStringLiteral("Close Tab")));
    // Qt menus have no destructive role; the property lets a style or the grid mark the item.
    close->setProperty("destructive", true);
    QObject::connect(close, &QAction::triggered, menu.get(), [onClose = m_content.onClose] {
        if (onClose)
            onClose();
    });
    return menu;
}

QString BrowserTabCard::toolTip(const QPointF& point) const
{
    switch (hitTest(point)) {
    case Area::closeButton:
        return AppLocalization::localizedString(QStringLiteral("Close Tab"));
    case Area::badge: {
        const QPointF at = unscaled(point);
        const QList<Badge> shown = badges(m_content.isPlaying, m_content.isHibernated);
        const QList<QRectF> rects = badgeRects(m_content.width, shown.size(), layoutDirection());
        for (qsizetype i = 0; i < rects.size(); ++i)
            if (rects[i].contains(at))
                return badgeHelp(shown[i]);
        return {};
    }
    case Area::card:
        return m_content.tab.url ? *m_content.tab.url : m_content.tab.displayTitle();
    case Area::none:
        return {};
    }
    return {};
}

QString BrowserTabCard::accessibleName(const Content& content)
{
    return content.tab.displayTitle();
}

QString BrowserTabCard::accessibleDescription(const Content& content)
{
    QString out;
    for (const Badge badge : badges(content.isPlaying, content.isHibernated))
        out = out.isEmpty() ? badgeHelp(badge) : AppLocalization::format(QStringLiteral("%@, %@"), {out, badgeHelp(badge)});
    return out;
}

QAccessible::State BrowserTabCard::accessibleState(const Content& content)
{
    QAccessible::State state;
    state.selected = content.isSelected;
    return state;
}

const QImage& BrowserTabCard::pictureFor(double pixelRatio)
{
    renderPicture(pixelRatio);
    return m_picture;
}

bool BrowserTabCard::renderPicture(double pixelRatio)
{
    const Content& c = m_content;
    PictureKey key;
    key.preview = c.preview ? c.preview->image.cacheKey() : 0;
    key.previewKind = c.preview ? int(c.preview->kind) : -1;
    key.browserIcon = c.browserIcon ? c.browserIcon->cacheKey() : 0;
    key.isSelected = c.isSelected;
    key.isHovered = m_isHovered;
    key.width = c.width;
    key.pixelRatio = pixelRatio;
    key.caption = caption(c).value_or(QString());
    if (m_pictureKey == key)
        return false;

    const QRectF frame = pictureRect(c.width);
    // The same memory again when the size stays: a fresh image of this size costs more in the
    // system's page faults than drawing into it.
    const QSize pixels = (frame.size() * pixelRatio).toSize().expandedTo(QSize(1, 1));
    if (m_picture.size() != pixels)
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(pixelRatio);
    // On whole pixels the opaque base covers every pixel and the mask takes only the corners away;
    // otherwise the edges are partly covered and the whole area starts clear and is masked.
    const bool whole = QSizeF(pixels) == frame.size() * pixelRatio;
    if (!whole)
        m_picture.fill(Qt::transparent);
    QPainter p(&m_picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawPicture(p);
    // Everything in the area, texts included, is multiplied by the shade: an unselected picture
    // shows at 55 %. On whole pixels the area is opaque here, where darkening it by a black veil
    // of the rest does the same at a third of the cost; white changes nothing.
    const QColor shade = shadeColor(c.isSelected);
    if (whole) {
        if (shade != Qt::white)
            p.fillRect(frame, QColor::fromRgbF(0, 0, 0, 1.0f - shade.redF()));
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(frame, shade);
    }
    // Cut to the rounded corners through a whole-area mask: a path drawn in this mode would
    // leave the pixels outside it untouched.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const QImage& mask = pictureMask(c.width, pixelRatio);
    // The border lies inside the edge (see `pictureBorder`).
    const QImage& border = pictureBorder(c.width, borderColor(c.isSelected, m_isHovered), borderWidth(c.isSelected),
                                         pixelRatio);
    if (whole) {
        const int corner = std::min({int(std::ceil(CornerRadius * pixelRatio)) + 1, pixels.width(), pixels.height()});
        const int right = pixels.width() - corner;
        const int bottom = pixels.height() - corner;
        for (const QPoint& at : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
            const QRect square(at, QSize(corner, corner));
            p.drawImage(QRectF(QPointF(at) / pixelRatio, QSizeF(square.size()) / pixelRatio), mask, QRectF(square));
        }
        // The border lies within the corners' squares and the bands between them.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const int w = pixels.width();
        const int h = pixels.height();
        const int band = std::min(corner, h / 2);
        for (const QRect& piece : {QRect(0, 0, w, band), QRect(0, h - band, w, band), QRect(0, band, band, h - 2 * band),
                                   QRect(w - band, band, band, h - 2 * band)}) {
            if (!piece.isEmpty())
                p.drawImage(QRectF(QPointF(piece.topLeft()) / pixelRatio, QSizeF(piece.size()) / pixelRatio), border,
                            QRectF(piece));
        }
    } else {
        p.drawImage(QPointF(0, 0), mask);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QPointF(0, 0), border);
    }
    p.end();
    m_pictureKey = key;
    return true;
}

void BrowserTabCard::drawPicture(QPainter& p) const
{
    const Content& c = m_content;
    const QRectF frame = pictureRect(c.width);
    p.fillRect(frame, baseColor());

    if (c.preview && c.preview->kind != BrowserTabPreview::Kind::icon) {
        const QImage& image = c.preview->image;
        if (!image.isNull()) {
            p.save();
            p.setClipRect(frame);
            p.drawImage(fillKeepingTop(image.size(), frame), image);
            p.restore();
        }
        return;
    }

    // A centred stack of an icon (when there is one) and a line of text under it.
    QSizeF iconSize(0, 0);
    const QImage* icon = nullptr;
    if (c.preview && !c.preview->image.isNull()) {
        icon = &c.preview->image;
        iconSize = QSizeF(icon->size()).scaled(QSizeF(IconSize, IconSize), Qt::KeepAspectRatio);
    } else if (!c.preview && c.browserIcon && !c.browserIcon->isNull()) {
        icon = &*c.browserIcon;
        iconSize = QSizeF(BrowserIconSize, BrowserIconSize);
    }
    const QFont font = captionFont();
    const QFontMetricsF metrics(font);
    const QString text = elidedLine(caption(c).value_or(QString()), font, c.width - 2 * CaptionPadding, Qt::ElideRight);
    const double textHeight = metrics.height();
    const double stackHeight = (icon ? iconSize.height() + StackSpacing : 0) + textHeight;
    double top = frame.top() + (frame.height() - stackHeight) / 2;
    if (icon) {
        const QRectF iconRect(frame.center().x() - iconSize.width() / 2, top, iconSize.width(), iconSize.height());
        p.save();
        if (c.preview) {
            p.setClipPath(roundedRectPath(iconRect, CornerRadius));
        } else {
            p.setOpacity(BrowserIconOpacity);
        }
        p.drawImage(iconRect, *icon);
        p.restore();
        top += iconSize.height() + StackSpacing;
    }
    // Outside text: drawn as plain text, never interpreted.
    p.setFont(font);
    p.setPen(white(SecondaryTextOpacity));
    p.drawText(QRectF(frame.left() + CaptionPadding, top, frame.width() - 2 * CaptionPadding, textHeight),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

bool BrowserTabCard::prepare(double pixelRatio)
{
    const bool laidOut = layoutTexts();
    return renderPicture(pixelRatio) || laidOut;
}

bool BrowserTabCard::layoutTexts()
{
    const Content& c = m_content;
    const Qt::LayoutDirection direction = layoutDirection();
    auto key = std::make_tuple(c.tab.title, c.tab.url, c.width, direction);
    if (m_textKey == key)
        return false;
    {
        m_textLines.clear();
        const QRectF block = textBlockRect(c.width).adjusted(TextPadding, 0, -TextPadding, 0);
        QTextOption option;
        option.setTextDirection(direction);
        option.setWrapMode(QTextOption::NoWrap);
        auto add = [&](const QString& line, const QFont& font, const QColor& color, double y) {
            // Outside text: laid out as plain text, never interpreted.
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            text.setTextOption(option);
            text.prepare(QTransform(), font);
            const double x = direction == Qt::RightToLeft ? block.right() - text.size().width() : block.left();
            m_textLines.append({text, QPointF(x, y), font, color});
        };
        const QFont title = titleFont();
        const double titleLine = QFontMetricsF(title).lineSpacing();
        double y = block.top();
        for (const QString& line : titleLines(c.tab, c.width)) {
            add(line, title, white(PrimaryTextOpacity), y);
            y += titleLine;
        }
        if (const std::optional<QString> host = hostLine(c.tab, c.width))
            add(*host, hostFont(), white(SecondaryTextOpacity), y + TitleHostSpacing);
        m_textKey = std::move(key);
    }
    return true;
}

void BrowserTabCard::drawTexts(QPainter& p)
{
    layoutTexts();
    for (const TextLine& line : std::as_const(m_textLines)) {
        p.setFont(line.font);
        p.setPen(line.color);
        p.drawStaticText(line.position, line.text);
    }
}

void BrowserTabCard::drawBadges(QPainter& p) const
{
    // Every badge of a kind looks the same: drawn once per density, then copied.
    static QHash<std::pair<int, double>, QImage> rendered;
    const double ratio = paintPixelRatio(p);
    const QList<Badge> shown = badges(m_content.isPlaying, m_content.isHibernated);
    const QList<QRectF> rects = badgeRects(m_content.width, shown.size(), layoutDirection());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const std::pair<int, double> key(int(shown[i]), ratio);
        auto found = rendered.constFind(key);
        if (found == rendered.constEnd()) {
            QImage image((QSizeF(BadgeSize, BadgeSize) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter art(&image);
            art.setRenderHint(QPainter::Antialiasing);
            art.setPen(Qt::NoPen);
            art.setBrush(QColor::fromRgbF(0, 0, 0, float(ControlFillOpacity)));
            art.drawEllipse(QRectF(0, 0, BadgeSize, BadgeSize));
            SymbolImages::paint(art, badgeSymbol(shown[i]),
                                QRectF(BadgePadding, BadgePadding, BadgeSymbolSize, BadgeSymbolSize),
                                SymbolImages::Weight::Semibold, Qt::white);
            art.end();
            if (rendered.size() > 16)
                rendered.clear();
            found = rendered.insert(key, image);
        }
        p.drawImage(rects[i].topLeft(), *found);
    }
}

void BrowserTabCard::drawCloseButton(QPainter& p) const
{
    const QRectF button = closeButtonRect(m_content.width, layoutDirection());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, float(ControlFillOpacity)));
    p.drawEllipse(button);
    const double ring = borderWidth(m_content.isSelected);
    p.setPen(QPen(borderColor(m_content.isSelected, true), ring));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(button.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    const QRectF symbol(button.center() - QPointF(CloseSymbolSize / 2, CloseSymbolSize / 2),
                        QSizeF(CloseSymbolSize, CloseSymbolSize));
    SymbolImages::paint(p, QStringLiteral("xmark"), symbol, SymbolImages::Weight::Bold, Qt::white);
}

void BrowserTabCard::paint(QPainter& p)
{
    const Content& c = m_content;
    const QRectF frame = pictureRect(c.width);
    if (frame.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (scale() != 1) {
        const QPointF centre = QRectF(QPointF(), size(c.width)).center();
        p.translate(centre);
        p.scale(scale(), scale());
        p.translate(-centre);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    const double ratio = paintPixelRatio(p);
    drawShadowAround(p, cardShadow(c.width, c.isSelected, ratio), frame, CornerRadius);
    p.drawImage(frame.topLeft(), pictureFor(ratio));

    drawBadges(p);
    drawTexts(p);
    if (m_isHovered)
        drawCloseButton(p);
    p.restore();
}

} // namespace quillora
