/*
 * Draws one window switcher card: a dark panel holding the window's preview picture or, without
 * one, a dimmed application icon and an optional note, then an info row with the title, the
 * application name and a marker for windows not onscreen. Painting goes through cached images:
 * base for the panel and text, picture for the clipped preview, composed for the unselected look,
 * and a selected composite built by a posted task after a selected frame has shown. m_stale holds
 * one bit per image; setters mark bits through changed, and makeLayers redraws only the marked
 * ones. At a density that layers cannot copy to pixel for pixel, the card paints directly instead,
 * and a newly arrived picture fades in through a ValueAnimator.
 */
#include "switcher/WindowSwitcherCard.h"

#include "base/Scheduler.h"
#include "catalog/AppIconView.h"
#include "common/AppLocalization.h"
#include "common/PaintDensity.h"
#include "common/SymbolImages.h"
#include "common/TextStyle.h"
#include "common/VisualEffectView.h"
#include "keymap/KeymapPopoverStyle.h"
#include "launcher/ValueAnimator.h"
#include "switcher/WindowSwitcherAppIcon.h"
#include "switcher/WindowSwitcherCardLayout.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

namespace quillora {

namespace Layout = WindowSwitcherCardLayout;

namespace {

const char* const markerSymbol = "minus.square";
/// The system's accent on a dark background.
const QColor accentColor(10, 132, 255);
// White at alpha 140, used for the application name, the note and the marker.
const QColor secondaryText(255, 255, 255, 140);

/// Tells assistive technology that the card is a button and whether it is the selected one.
class CardAccessible final : public QAccessibleWidget {
public:
    explicit CardAccessible(QWidget* card)
        : QAccessibleWidget(card, QAccessible::Button)
    { }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // The cast holds because cardAccessible creates this object only for WindowSwitcherCard
        // widgets.
        state.selected = static_cast<const WindowSwitcherCard*>(widget())->isSelected();
        return state;
    }
};

// Returns null for every other class, so Qt goes on to its other factories.
QAccessibleInterface* cardAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(WindowSwitcherCard::staticMetaObject.className()) && object->isWidgetType())
        return new CardAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

WindowSwitcherCard::WindowSwitcherCard(AppIconCache& icons, Scheduler& scheduler, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_fade(std::make_unique<ValueAnimator>(scheduler, clock)),
      m_scheduler(scheduler),
      m_previewIcon(new WindowSwitcherAppIcon(icons, this)),
      m_infoIcon(new WindowSwitcherAppIcon(icons, this))
{
    // A function-local static installs the factory once per process, when the first card is built.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setFocusPolicy(Qt::NoFocus);
    m_previewIcon->setOpacity(previewIconOpacity);
    // The fade starts at 1, so a card that never receives a new picture shows it at once; each
    // animated value goes through setPictureFade.
    m_fade->jump(1);
    m_fade->setOnValue([this](double fade) { setPictureFade(fade); });
}

WindowSwitcherCard::~WindowSwitcherCard() = default;

void WindowSwitcherCard::setWindow(const WindowSwitcherCardData& window)
{
    // Applications compare by identifier alone; the name is shown too.
    if (window == m_window && window.app.name == m_window.app.name)
        return;
    m_window = window;
    m_previewIcon->setApp(window.app);
    m_infoIcon->setApp(window.app);
    setAccessibleName(accessibleNameFor(window));
    layoutParts();
    // The picture layer is kept because window data does not change the image; the base holds the
    // title, name and marker.
    changed(base | composed);
}

void WindowSwitcherCard::setImage(const std::optional<QImage>& image)
{
    // A null image counts as no picture at all.
    std::optional<QImage> picture = image && !image->isNull() ? image : std::nullopt;
    // Images compare by cacheKey, so setting the same image again returns before anything is
    // marked stale.
    if (picture.has_value() == m_image.has_value() && (!picture || picture->cacheKey() == m_image->cacheKey()))
        return;
    // True only on a change from no picture to a picture; replacing one picture with another does
    // not fade.
    const bool arrives = picture && !m_image;
    // The note and the icon stand in only while there is no picture.
    const int layers = picture.has_value() == m_image.has_value() ? Layer::picture | composed : all;
    m_image = std::move(picture);
    changed(layers, Layout::previewRect(m_width, m_previewHeight));
    // A hidden card skips the animation and shows the picture fully, so it does not fade while
    // nobody can see it.
    if (arrives && isVisible()) {
        m_fade->jump(0);
        m_fade->animateEased(1, pictureFadeDuration, {}, easeOut);
    } else {
        m_fade->jump(1);
    }
    // Applies the fade's current value directly, so the icon's opacity and visibility are right
    // even when no animation runs.
    setPictureFade(m_fade->value());
}

void WindowSwitcherCard::setPictureFade(double fade)
{
    // Without a picture the fade counts as 0, which keeps the icon at full previewIconOpacity. At
    // a fade of 0.25 the icon is at 0.75 of that.
    const double shown = m_image ? fade : 0;
    // The icon gives way as the picture comes.
    m_previewIcon->setOpacity(previewIconOpacity * (1 - shown));
    // Once the picture is fully shown, the icon is hidden rather than painted at opacity 0.
    m_previewIcon->setVisible(shown < 1);
    if (shown == m_pictureFade)
        return;
    m_pictureFade = shown;
    update(Layout::previewRect(m_width, m_previewHeight).toAlignedRect());
}

void WindowSwitcherCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The event marks only which state changed; assistive technology reads the actual value
    // through CardAccessible::state.
    QAccessible::State state;
    state.selected = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
    // The layers stay: the selection is drawn over them. Its whole look is put together again
    // once it has shown.
    m_selectedComposed = QImage();
    // Only the selected composite is marked, so the existing base and picture layers keep serving
    // paintEvent.
    m_stale |= selectedComposed;
    update();
}

void WindowSwitcherCard::setPreviewSize(double width, double previewHeight)
{
    // Negative sizes are clamped to 0; paintEvent and prepareLayers draw nothing while either size
    // is 0.
    width = std::max(width, 0.0);
    previewHeight = std::max(previewHeight, 0.0);
    if (width == m_width && previewHeight == m_previewHeight)
        return;
    m_width = width;
    m_previewHeight = previewHeight;
    setFixedSize(Layout::outerSize(m_width, m_previewHeight).toSize());
    layoutParts();
    // Every layer depends on the card size, so all of them are redrawn.
    changed(all);
}

void WindowSwitcherCard::setPreviewUnavailableText(const std::optional<QString>& text)
{
    if (text == m_note)
        return;
    m_note = text;
    // The note shows only on a card without a picture.
    if (!m_image)
        changed(base | composed, Layout::previewRect(m_width, m_previewHeight));
}

void WindowSwitcherCard::releaseLayers()
{
    // Drops every cached image to free its memory. A m_layerRatio of 0 makes the next makeLayers
    // start over and makes composeSelected return until then.
    m_base = QImage();
    m_picture = QImage();
    m_composed = QImage();
    m_selectedComposed = QImage();
    m_layerRatio = 0;
    m_stale = all;
}

QString WindowSwitcherCard::markerHelpText()
{
    return AppLocalization::localizedString(QStringLiteral("Minimized or on another Space"));
}

QString WindowSwitcherCard::accessibleNameFor(const WindowSwitcherCardData& window)
{
    return AppLocalization::format(QStringLiteral("%@, %@"), {window.app.name, window.title});
}

QRectF WindowSwitcherCard::directed(const QRectF& rect) const
{
    // Mirrors the rect across the card's width when the layout runs right to left, so each part
    // keeps one set of left-to-right coordinates.
    return KeymapPopoverStyle::mirrored(rect, width(), layoutDirection());
}

void WindowSwitcherCard::layoutParts()
{
    m_previewIcon->setGeometry(directed(Layout::previewIconRect(m_width, m_previewHeight)).toRect());
    m_infoIcon->setGeometry(directed(Layout::infoIconRect(m_width, m_previewHeight)).toRect());
}

void WindowSwitcherCard::changed(int layers, const QRectF& area)
{
    // Any change also invalidates the selected composite, because it is built from the other
    // layers.
    m_stale |= layers | selectedComposed;
    // An empty area repaints the whole card.
    if (area.isEmpty())
        update();
    else
        update(area.toAlignedRect());
}

const QImage& WindowSwitcherCard::selectionLayer(const QSizeF& outer, double ratio, bool behind)
{
    // Drawn once per card size and density and shared by every card of that size: most windows
    // come in a few shapes. A handful of sizes are kept.
    struct Key {
        QSizeF outer;
        double ratio;
        bool behind;
        bool operator==(const Key&) const = default;
    };
    // This static list is shared by every card and holds at most 16 entries; when it is full it is
    // emptied at once instead of dropping a single entry.
    static QList<std::pair<Key, QImage>> layers;
    const Key key{outer, ratio, behind};
    for (const auto& [k, image] : std::as_const(layers))
        if (k == key)
            return image;
    if (layers.size() >= 16)
        layers.clear();
    // The pixel size is the outer size times the density; for example, 200 by 150 points at ratio
    // 2 gives 400 by 300 pixels.
    QImage image((outer * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawSelection(p, outer, behind);
    p.end();
    layers.append({key, std::move(image)});
    return layers.last().second;
}

void WindowSwitcherCard::prepareLayers(double ratio)
{
    // A card with no size gets no layers. A selected card never draws m_composed, so m_composed is
    // not built for it.
    if (m_width > 0 && m_previewHeight > 0)
        makeLayers(ratio, !m_selected);
}

void WindowSwitcherCard::makeLayers(double ratio, bool withComposed)
{
    const QRectF card(QPointF(0, 0), Layout::outerSize(m_width, m_previewHeight));
    const QSize pixels = (card.size() * ratio).toSize();
    // A new density or a new card size invalidates every layer. For example, moving from ratio 1
    // to ratio 2 redraws all of them at twice the pixels.
    if (ratio != m_layerRatio || m_base.size() != pixels) {
        m_layerRatio = ratio;
        m_stale = all;
    }
    const auto layer = [ratio](QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    if (m_stale & base) {
        m_base = layer(pixels);
        QPainter p(&m_base);
        paintBase(p);
    }
    const QRectF preview = Layout::previewRect(m_width, m_previewHeight);
    if (m_stale & picture) {
        m_picture = QImage();
        if (m_image) {
            // From the preview's corner, a whole number of pixels into the card at 1 and 2 points
            // a pixel, so that it lands on the card pixel for pixel.
            m_picture = layer(QSizeF(preview.size() * ratio).toSize() + QSize(1, 1));
            QPainter p(&m_picture);
            // paintPicture works in card coordinates with the panel clip, so the translation puts
            // the preview's corner at this layer's origin. Opacity stays at 1 here and is applied
            // when the layer is copied.
            p.translate(-preview.topLeft());
            paintPicture(p, 1);
        }
    }
    // Base and picture are now current. The composed bit stays set when it was skipped, so a later
    // unselected paint builds it.
    m_stale &= ~(base | picture);
    if (!withComposed || !(m_stale & composed))
        return;
    // The card as it shows unselected: the panel with the picture at its dimmed opacity.
    m_composed = layer(pixels);
    QPainter p(&m_composed);
    p.drawImage(QPointF(0, 0), m_base);
    if (!m_picture.isNull()) {
        p.setOpacity(unselectedPictureOpacity);
        p.drawImage(preview.topLeft(), m_picture);
    }
    m_stale &= ~composed;
}

void WindowSwitcherCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A card whose size is not yet set draws nothing.
    if (m_width <= 0 || m_previewHeight <= 0)
        return;
    if (!paintsWholePixels(painter)) {
        // At a density the layers would not copy pixel for pixel to: drawn straight.
        paintSelection(painter, true);
        paintBase(painter);
        if (m_image)
            paintPicture(painter, pictureOpacity() * m_pictureFade);
        paintSelection(painter, false);
        return;
    }
    const double ratio = paintPixelRatio(painter);
    // Fading means a picture exists and its fade is still below 1; composites are neither built
    // nor used while it lasts.
    const bool fading = m_image && m_pictureFade < 1;
    makeLayers(ratio, !m_selected && !fading);
    if (!m_selected && !fading) {
        painter.drawImage(QPointF(0, 0), m_composed);
        return;
    }
    // The selected composite is used only while its stale bit is clear, so after any change the
    // card falls back to drawing the parts.
    if (m_selected && !fading && !(m_stale & selectedComposed)) {
        painter.drawImage(QPointF(0, 0), m_selectedComposed);
        return;
    }
    // The flag allows only one posted task while it waits. The QPointer makes the task do nothing
    // if the card is destroyed before it runs.
    if (m_selected && !fading && !m_composeSelectedPosted) {
        // Drawn in parts this time; a selection that stays is copied whole from the next frame.
        m_composeSelectedPosted = true;
        m_scheduler.post([card = QPointer<WindowSwitcherCard>(this)] {
            if (card)
                card->composeSelected();
        });
    }
    const QSizeF outer = Layout::outerSize(m_width, m_previewHeight);
    if (m_selected)
        painter.drawImage(QPointF(0, 0), selectionLayer(outer, ratio, true));
    painter.drawImage(QPointF(0, 0), m_base);
    // At a fade of 0 the picture is skipped; otherwise its opacity is pictureOpacity() times the
    // fade.
    if (!m_picture.isNull() && m_pictureFade > 0) {
        painter.setOpacity(pictureOpacity() * m_pictureFade);
        painter.drawImage(Layout::previewRect(m_width, m_previewHeight).topLeft(), m_picture);
        // Opacity goes back to 1 so that the stroke on top is drawn at full strength.
        painter.setOpacity(1);
    }
    if (m_selected)
        painter.drawImage(QPointF(0, 0), selectionLayer(outer, ratio, false));
}

void WindowSwitcherCard::composeSelected()
{
    // The flag is cleared first, so a later paint can post again even when this call returns
    // early.
    m_composeSelectedPosted = false;
    const bool fading = m_image && m_pictureFade < 1;
    // Returns when the card is no longer selected, is fading, has released its layers, or has a
    // stale base or picture, because composing then would keep an outdated look. It also returns
    // when the composite is already current.
    if (!m_selected || fading || m_layerRatio <= 0 || (m_stale & (base | picture)) || !(m_stale & selectedComposed))
        return;
    const double ratio = m_layerRatio;
    const QSizeF outer = Layout::outerSize(m_width, m_previewHeight);
    m_selectedComposed = QImage((outer * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_selectedComposed.setDevicePixelRatio(ratio);
    m_selectedComposed.fill(Qt::transparent);
    QPainter p(&m_selectedComposed);
    p.drawImage(QPointF(0, 0), selectionLayer(outer, ratio, true));
    p.drawImage(QPointF(0, 0), m_base);
    if (!m_picture.isNull()) {
        p.setOpacity(selectedPictureOpacity);
        p.drawImage(Layout::previewRect(m_width, m_previewHeight).topLeft(), m_picture);
        p.setOpacity(1);
    }
    p.drawImage(QPointF(0, 0), selectionLayer(outer, ratio, false));
    p.end();
    m_stale &= ~selectedComposed;
}

void WindowSwitcherCard::paintSelection(QPainter& p, bool behind) const
{
    if (m_selected)
        drawSelection(p, Layout::outerSize(m_width, m_previewHeight), behind);
}

void WindowSwitcherCard::drawSelection(QPainter& p, const QSizeF& outer, bool behind)
{
    // The behind pass fills the whole card with the accent tint; the other pass draws only the
    // white stroke.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(QPointF(0, 0), outer);
    const double radius = Layout::selectionCornerRadius;
    if (behind) {
        QColor tint = accentColor;
        tint.setAlphaF(selectionTintOpacity);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(rect, radius, radius);
        return;
    }
    const double stroke = Layout::selectionStrokeWidth;
    p.setPen(QPen(Qt::white, stroke));
    p.setBrush(Qt::NoBrush);
    // The rect is inset by half the stroke so the stroke lies fully inside the card, and the
    // radius shrinks by the same amount so the corners stay concentric. A stroke of 2 gives an
    // inset of 1.
    const double inset = stroke / 2;
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

QPainterPath WindowSwitcherCard::panelShape() const
{
    // Used as the clip for both the base and the picture, so neither draws outside the panel's
    // rounded corners.
    const QRectF panel = Layout::panelRect(m_width, m_previewHeight);
    QPainterPath shape;
    shape.addRoundedRect(panel, Layout::panelCornerRadius, Layout::panelCornerRadius);
    return shape;
}

void WindowSwitcherCard::paintBase(QPainter& p) const
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF panel = Layout::panelRect(m_width, m_previewHeight);
    p.save();
    p.setClipPath(panelShape());
    p.fillRect(panel,
               VisualEffectView::fillColor(VisualEffectView::Material::UltraThin, VisualEffectView::Appearance::Dark));

    const QRectF preview = Layout::previewRect(m_width, m_previewHeight);
    // The backdrop alpha comes from previewBackdropOpacity; for example, 0.5 gives qRound(127.5) =
    // 128.
    p.fillRect(preview, QColor(0, 0, 0, qRound(255 * previewBackdropOpacity)));
    if (!m_image && m_note) {
        const QFont noteFont = textStyleFont(TextStyle::caption2, QFont::Medium);
        const QFontMetricsF metrics(noteFont);
        // The note sits one line high, bottom-aligned noteBottomInset above the bottom of the
        // preview, and is elided to the preview's width.
        const QRectF noteRect(preview.left(), preview.bottom() - Layout::noteBottomInset - metrics.height(),
                              preview.width(), metrics.height());
        p.setFont(noteFont);
        p.setPen(secondaryText);
        p.drawText(noteRect, Qt::AlignHCenter | Qt::AlignBottom,
                   metrics.elidedText(AppIconView::singleLine(*m_note), Qt::ElideRight, preview.width()));
    }

    // The info row: title over the application's name, the marker at the end.
    const bool withMarker = !m_window.isOnscreen;
    const QRectF text = directed(Layout::infoTextRect(m_width, m_previewHeight, withMarker));
    QFont titleFont;
    // titlePointSize is used as a pixel size, truncated to a whole number.
    titleFont.setPixelSize(int(titlePointSize));
    titleFont.setWeight(QFont::DemiBold);
    const QFont nameFont = textStyleFont(TextStyle::caption);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF nameMetrics(nameFont);
    // The title, a 2-point gap and the name form one block centred on the text rect. For example,
    // 16 + 2 + 14 = 32 puts the title's top 16 points above the centre.
    const double block = titleMetrics.height() + 2 + nameMetrics.height();
    const double top = text.center().y() - block / 2;
    // Text is aligned to the start edge of the current direction, to match the mirrored rect.
    const Qt::Alignment align =
        Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(text.left(), top, text.width(), titleMetrics.height()), align,
               titleMetrics.elidedText(AppIconView::singleLine(m_window.title), Qt::ElideRight, text.width()));
    p.setFont(nameFont);
    p.setPen(secondaryText);
    p.drawText(QRectF(text.left(), top + titleMetrics.height() + 2, text.width(), nameMetrics.height()), align,
               nameMetrics.elidedText(AppIconView::singleLine(m_window.app.name), Qt::ElideRight, text.width()));
    if (withMarker)
        SymbolImages::paint(p, QString::fromLatin1(markerSymbol),
                            directed(Layout::markerRect(m_width, m_previewHeight)), SymbolImages::Weight::Medium,
                            secondaryText);
    // Restores the state saved before the clip was set, so the clip does not carry over to
    // whatever the painter draws next.
    p.restore();
}

void WindowSwitcherCard::paintPicture(QPainter& p, double opacity) const
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.save();
    p.setClipPath(panelShape());
    p.setOpacity(opacity);
    const QRectF preview = Layout::previewRect(m_width, m_previewHeight);
    // The image is fitted by its logical size into the preview rect and clipped to the panel.
    p.drawImage(Layout::fittedRect(m_image->deviceIndependentSize(), preview), *m_image);
    p.restore();
}

bool WindowSwitcherCard::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A tooltip shows only over the marker of a window that is not onscreen; anywhere else,
        // any tooltip already showing is hidden.
        if (!m_window.isOnscreen && directed(Layout::markerRect(m_width, m_previewHeight)).contains(help->pos()))
            QToolTip::showText(help->globalPos(), markerHelpText(), this);
        else
            QToolTip::hideText();
        // The event counts as handled either way, so QWidget never shows its own tooltip.
        return true;
    }
    return QWidget::event(event);
}

void WindowSwitcherCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A change of direction mirrors the icons' positions and the base's text again.
    if (event->type() == QEvent::LayoutDirectionChange) {
        layoutParts();
        changed(base | composed);
    }
}

void WindowSwitcherCard::mousePressEvent(QMouseEvent* event)
{
    // Only a left-button press arms a click; any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void WindowSwitcherCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press and a left release inside the card; m_pressed is cleared on every
    // release.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click && onClick)
        onClick();
}

} // namespace quillora
