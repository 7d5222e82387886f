/*
 * Builds the guide's content widget: a row with the back button and a column holding the
 * arrow-and-instruction line over the drag chip, all on a rounded card that paintEvent draws. Text
 * comes from refresh, which runs at construction and again on each language change. Fonts and
 * symbol images come from applyStyle, which runs at construction and again whenever the palette,
 * font or layout direction changes, because the symbols are drawn in those colours. The back
 * button only forwards to the onBack callback given at construction.
 */
#include "setup/SetupPermissionGuideView.h"

#include "common/AppLocalization.h"
#include "common/SetupCopy.h"
#include "common/SymbolImages.h"
#include "common/VisualEffectView.h"
#include "setup/PermissionGuideDragChip.h"
#include "setup/SetupStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillora {

namespace {

// Side lengths in device-independent pixels of the arrow beside the instruction and of the back
// chevron; each is used both for the widget's size and for the symbol image drawn into it.
constexpr int kInstructionIconSize = 14;
constexpr int kBackSymbolSize = 16;

// Takes the colour from the active group explicitly, so the arrow keeps the highlight colour even
// while the window is inactive.
QColor tint(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

} // namespace

SetupPermissionGuideView::SetupPermissionGuideView(SetupPermissionKind permission, const QUrl& appURL,
                                                   const QImage& icon, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent),
      m_permission(permission),
      m_appURL(appURL),
      m_onBack(std::move(onBack))
{
    // Leaves the widget's background unfilled, so the corners outside the rounded card painted in
    // paintEvent are not filled.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(defaultSize);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(spacing);

    m_back = new QToolButton(this);
    m_back->setAutoRaise(true);
    m_back->setFixedSize(backButtonSize);
    m_back->setFocusPolicy(Qt::NoFocus);
    m_back->setIconSize(QSize(kBackSymbolSize, kBackSymbolSize));
    // Checked because onBack may be an empty std::function, and calling an empty one throws.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
    });
    row->addWidget(m_back, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(columnSpacing);
    auto* instructionRow = new QHBoxLayout;
    instructionRow->setSpacing(6);
    m_instructionIcon = new QLabel(this);
    m_instructionIcon->setFixedSize(kInstructionIconSize, kInstructionIconSize);
    // The symbol sits beside the first line of the instruction.
    instructionRow->addWidget(m_instructionIcon, 0, Qt::AlignTop);
    m_instruction = new QLabel(this);
    m_instruction->setTextFormat(Qt::PlainText);
    m_instruction->setWordWrap(true);
    m_instruction->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    instructionRow->addWidget(m_instruction, 1, Qt::AlignTop);
    column->addLayout(instructionRow);
    m_chip = new PermissionGuideDragChip(m_appURL, icon, applicationName(), this);
    column->addWidget(m_chip);
    row->addLayout(column, 1);

    // applyStyle and refresh reach into m_back, m_instructionIcon and m_instruction, so they run
    // only after all of these exist.
    applyStyle();
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, &SetupPermissionGuideView::refresh);
    refresh();
}

void SetupPermissionGuideView::refresh()
{
    // A changed layout direction sends a LayoutDirectionChange, which through changeEvent re-runs
    // applyStyle and mirrors the chevron.
    setLocale(AppLocalization::interfaceLocale());
    if (AppLocalization* localization = AppLocalization::shared())
        setLayoutDirection(localization->layoutDirection());
    // The program's name stays as it is in every language; the permission's title is translated.
    m_instruction->setText(formatted(SetupCopy::dragToAllow, {applicationName(), title(m_permission)}));
    m_back->setAccessibleName(localized(SetupCopy::back));
    m_back->setToolTip(localized(SetupCopy::back));
    // The new instruction may wrap to a different number of lines, so the size hint is invalidated
    // for the layout.
    updateGeometry();
}

void SetupPermissionGuideView::applyStyle()
{
    QFont callout = font();
    callout.setPixelSize(SetupStyle::calloutSize);
    m_instruction->setFont(callout);
    // Symbols are rasterized at the widget's device pixel ratio so they stay sharp on high-density
    // screens.
    const qreal ratio = devicePixelRatioF();
    const QPalette& colours = palette();
    m_instructionIcon->setPixmap(QPixmap::fromImage(SymbolImages::image(
        QStringLiteral("arrow.up"), kInstructionIconSize, SymbolImages::Weight::Medium, tint(colours), ratio)));
    QImage chevron = SymbolImages::image(QStringLiteral("chevron.left"), kBackSymbolSize, SymbolImages::Weight::Semibold,
                                         colours.color(QPalette::WindowText), ratio);
    // Back points against the reading direction: to the right in a right-to-left language.
    if (layoutDirection() == Qt::RightToLeft)
        chevron = chevron.mirrored(true, false);
    m_back->setIcon(QIcon(QPixmap::fromImage(chevron)));
    update();
}

void SetupPermissionGuideView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::LayoutDirectionChange)
        applyStyle();
    QWidget::changeEvent(event);
}

void SetupPermissionGuideView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the one-pixel border, stroked centred on the path, lands inside the
    // widget; for a 520 × 144 widget the card spans 0.5 to 519.5 across.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    // The fill follows the light or dark appearance that SetupStyle derives from the window
    // colour's lightness.
    p.fillPath(shape,
               VisualEffectView::fillColor(VisualEffectView::Material::Regular, SetupStyle::appearance(palette())));
    // The border is the text colour at borderOpacity (0.1), a faint hairline on both light and
    // dark palettes.
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(float(borderOpacity));
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}

} // namespace quillora
