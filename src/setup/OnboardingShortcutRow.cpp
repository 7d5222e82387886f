/*
 * Builds a tour row from a horizontal layout: a fixed spacer that reserves the symbol box, a
 * title, a stretch, then a keycap pill and a Set Up label. refresh shows exactly one of the last
 * two. The shortcut is read through a callback on each refresh, and the texts come from the
 * localized copy. The row paints the symbol itself into the spacer's geometry. Fonts and the
 * secondary palette are derived from the row's own font and palette, and are applied again
 * whenever either changes.
 */
#include "setup/OnboardingShortcutRow.h"

#include "common/RoundedFace.h"
#include "common/RoundedRectPath.h"
#include "common/SymbolImages.h"
#include "setup/SetupStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>

namespace quillora {

namespace {

/// The shortcut's keycaps on a pill: a faint fill and a fainter outline in the text colour.
class KeysPill final : public QLabel {
public:
    explicit KeysPill(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        // These margins pad the text inside the pill, which paintEvent draws across the whole
        // label rect.
        setContentsMargins(OnboardingShortcutRow::keysHorizontalMargin, OnboardingShortcutRow::keysVerticalMargin,
                           OnboardingShortcutRow::keysHorizontalMargin, OnboardingShortcutRow::keysVerticalMargin);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter lives in this inner block so that it ends before QLabel::paintEvent
            // opens its own painter on the same widget.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = palette().color(QPalette::WindowText);
            QColor outline = fill;
            fill.setAlphaF(float(OnboardingShortcutRow::keysFillOpacity));
            outline.setAlphaF(float(OnboardingShortcutRow::keysOutlineOpacity));
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(outline, 1));
            p.setBrush(fill);
            p.drawPath(roundedRectPath(box, OnboardingShortcutRow::keysCornerRadius));
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

OnboardingShortcutRow::OnboardingShortcutRow(SetupCopy label, const QString& symbolName,
                                             std::function<SettingsStore::Shortcut()> shortcut, QWidget* parent)
    : QWidget(parent),
      m_label(label),
      m_symbolName(symbolName),
      m_shortcut(std::move(shortcut))
{
    // Spaced by hand: a box layout puts no spacing next to a spacer item, and the symbol is one
    // so that it is painted here and stays out of the accessibility tree.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(0);
    // Fixed in both directions, so the box stays symbolBoxWidth by symbolPointSize whatever the
    // row's height.
    m_symbol = new QSpacerItem(symbolBoxWidth, int(symbolPointSize), QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addSpacerItem(m_symbol);
    row->addSpacing(spacing);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    // The stretch pushes the pill or the Set Up label to the trailing edge.
    row->addStretch(1);
    row->addSpacing(spacing);
    m_keys = new KeysPill(this);
    row->addWidget(m_keys, 0, Qt::AlignVCenter);
    m_setUp = new QLabel(this);
    m_setUp->setTextFormat(Qt::PlainText);
    // Both trailing widgets stay in the layout. refresh hides one of them, so only the other takes
    // room.
    row->addWidget(m_setUp, 0, Qt::AlignVCenter);
    // Fonts are set first, then the texts and visibility from the current shortcut.
    applyStyle();
    refresh();
}

QString OnboardingShortcutRow::keysText(const HotKeyShortcut& shortcut)
{
    return shortcut.displayComponents().join(QLatin1Char(' '));
}

void OnboardingShortcutRow::refresh()
{
    m_title->setText(localized(m_label));
    m_setUp->setText(localized(SetupCopy::setUp));
    // A missing callback counts as an unset shortcut.
    const SettingsStore::Shortcut shortcut = m_shortcut ? m_shortcut() : std::nullopt;
    if (shortcut) {
        m_keys->setText(keysText(*shortcut));
        // The accessible name gives the spoken form instead of the keycap symbols. It is updated
        // only while a shortcut is set.
        m_keys->setAccessibleName(shortcut->accessibilityDescription());
    }
    m_keys->setVisible(shortcut.has_value());
    m_setUp->setVisible(!shortcut.has_value());
}

QRect OnboardingShortcutRow::symbolRect() const
{
    // Meaningful only once the layout has placed the spacer.
    return m_symbol->geometry();
}

void OnboardingShortcutRow::applyStyle()
{
    m_title->setFont(SetupStyle::sized(font(), SetupStyle::bodySize, QFont::Medium));
    // The keycaps use the rounded face at keysPointSize rather than at the body size.
    m_keys->setFont(RoundedFace::applied(SetupStyle::sized(font(), keysPointSize, QFont::Medium)));
    m_setUp->setFont(SetupStyle::sized(font(), SetupStyle::bodySize, QFont::Normal));
    const QPalette secondary = SetupStyle::secondary(palette());
    m_setUp->setPalette(secondary);
}

void OnboardingShortcutRow::changeEvent(QEvent* event)
{
    // Fonts and palettes are derived from the row's own, so a change to either must derive them
    // again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
    QWidget::changeEvent(event);
}

void OnboardingShortcutRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = symbolRect();
    // A symbolPointSize square centred in the box. With the box at x 18 and 30 wide, the centre is
    // 33 and the square runs from 22 to 44.
    const QRectF symbol(box.center().x() - symbolPointSize / 2, box.center().y() - symbolPointSize / 2, symbolPointSize,
                        symbolPointSize);
    SymbolImages::paint(p, m_symbolName, symbol, SymbolImages::Weight::Medium, SetupStyle::accent(palette()));
}

} // namespace quillora
