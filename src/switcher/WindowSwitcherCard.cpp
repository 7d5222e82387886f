#include "switcher/WindowSwitcherCard.h"

#include "catalog/AppIconView.h"
#include "common/AppLocalization.h"
#include "common/SymbolImages.h"
#include "common/TextStyle.h"
#include "common/VisualEffectView.h"
#include "keymap/KeymapPopoverStyle.h"
#include "switcher/WindowSwitcherAppIcon.h"
#include "switcher/WindowSwitcherCardLayout.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace quillora {

namespace Layout = WindowSwitcherCardLayout;

namespace {

const char* const markerSymbol = "minus.square";
/// The system's accent on a dark background.
const QColor accentColor(10, 132, 255);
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
        state.selected = static_cast<const WindowSwitcherCard*>(widget())->isSelected();
        return state;
    }
};

QAccessibleInterface* cardAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(WindowSwitcherCard::staticMetaObject.className()) && object->isWidgetType())
        return new CardAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

WindowSwitcherCard::WindowSwitcherCard(AppIconCache& icons, QWidget* parent)
    : QWidget(parent),
      m_previewIcon(new WindowSwitcherAppIcon(icons, this)),
      m_infoIcon(new WindowSwitcherAppIcon(icons, this))
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setFocusPolicy(Qt::NoFocus);
    m_previewIcon->setOpacity(previewIconOpacity);
}

void WindowSwitcherCard::setWindow(const WindowSwitcherCardData& window)
{
    m_window = window;
    m_previewIcon->setApp(window.app);
    m_infoIcon->setApp(window.app);
    setAccessibleName(accessibleNameFor(window));
    layoutParts();
    changed();
}

void WindowSwitcherCard::setImage(const std::optional<QImage>& image)
{
    m_image = image && !image->isNull() ? image : std::nullopt;
    m_previewIcon->setVisible(!m_image);
    changed();
}

void WindowSwitcherCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    QAccessible::State state;
    state.selected = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
    changed();
}

void WindowSwitcherCard::setPreviewSize(double width, double previewHeight)
{
    m_width = std::max(width, 0.0);
    m_previewHeight = std::max(previewHeight, 0.0);
    setFixedSize(Layout::outerSize(m_width, m_previewHeight).toSize());
    layoutParts();
    changed();
}

void WindowSwitcherCard::setPreviewUnavailableText(const std::optional<QString>& text)
{
    m_note = text;
    changed();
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
    return KeymapPopoverStyle::mirrored(rect, width(), layoutDirection());
}

void WindowSwitcherCard::layoutParts()
{
    m_previewIcon->setGeometry(directed(Layout::previewIconRect(m_width, m_previewHeight)).toRect());
    m_infoIcon->setGeometry(directed(Layout::infoIconRect(m_width, m_previewHeight)).toRect());
    m_previewIcon->setVisible(!m_image);
}

void WindowSwitcherCard::changed()
{
    m_drawnIsCurrent = false;
    update();
}

void WindowSwitcherCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double ratio = painter.device()->devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (!m_drawnIsCurrent || m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio) {
        m_drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawn.fill(Qt::transparent);
        QPainter drawn(&m_drawn);
        paintCard(drawn);
        m_drawnIsCurrent = true;
    }
    painter.drawImage(QPointF(0, 0), m_drawn);
}

void WindowSwitcherCard::paintCard(QPainter& p) const
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF outer(QPointF(0, 0), Layout::outerSize(m_width, m_previewHeight));
    const double selectionRadius = Layout::selectionCornerRadius;

    if (m_selected) {
        QColor tint = accentColor;
        tint.setAlphaF(selectionTintOpacity);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(outer, selectionRadius, selectionRadius);
    }

    const QRectF panel = Layout::panelRect(m_width, m_previewHeight);
    QPainterPath panelShape;
    panelShape.addRoundedRect(panel, Layout::panelCornerRadius, Layout::panelCornerRadius);
    p.save();
    p.setClipPath(panelShape);
    p.fillRect(panel, VisualEffectView::fillColor(VisualEffectView::Material::HudWindow));

    const QRectF preview = Layout::previewRect(m_width, m_previewHeight);
    p.fillRect(preview, QColor(0, 0, 0, qRound(255 * previewBackdropOpacity)));
    if (m_image) {
        p.setOpacity(m_selected ? selectedPictureOpacity : unselectedPictureOpacity);
        p.drawImage(Layout::fittedRect(m_image->deviceIndependentSize(), preview), *m_image);
        p.setOpacity(1);
    } else if (m_note) {
        const QFont noteFont = textStyleFont(TextStyle::caption2, QFont::Medium);
        const QFontMetricsF metrics(noteFont);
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
    titleFont.setPixelSize(int(titlePointSize));
    titleFont.setWeight(QFont::DemiBold);
    const QFont nameFont = textStyleFont(TextStyle::caption);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF nameMetrics(nameFont);
    const double block = titleMetrics.height() + 2 + nameMetrics.height();
    const double top = text.center().y() - block / 2;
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
    p.restore();

    if (m_selected) {
        const double stroke = Layout::selectionStrokeWidth;
        p.setPen(QPen(Qt::white, stroke));
        p.setBrush(Qt::NoBrush);
        const double inset = stroke / 2;
        p.drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), selectionRadius - inset,
                          selectionRadius - inset);
    }
}

bool WindowSwitcherCard::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!m_window.isOnscreen && directed(Layout::markerRect(m_width, m_previewHeight)).contains(help->pos()))
            QToolTip::showText(help->globalPos(), markerHelpText(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void WindowSwitcherCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        layoutParts();
        changed();
    }
}

void WindowSwitcherCard::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void WindowSwitcherCard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click && onClick)
        onClick();
}

} // namespace quillora
