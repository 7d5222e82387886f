/*
 * Lays out and builds the mode menu. layout computes every rect from the modes, the current mode
 * and whether the hidden-windows row is offered. The constructor places one KeymapPopoverButton
 * per row at those rects, each calling onSelect with its mode, and fixes the widget to the
 * layout's size. paintEvent draws only what the buttons do not: the checkmark, mirrored in
 * right-to-left layouts, and the divider.
 */
#include "keymap/KeymapModeMenu.h"

#include "common/AppLocalization.h"
#include "common/SymbolImages.h"
#include "keymap/KeymapPopoverButton.h"
#include "keymap/KeymapPopoverStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// The same padding on both sides is given to every button, so labels sit where layout measured
// them.
const QMarginsF rowPadding(KeymapModeMenu::RowHorizontalPadding, KeymapModeMenu::RowVerticalPadding,
                           KeymapModeMenu::RowHorizontalPadding, KeymapModeMenu::RowVerticalPadding);

// The menu's rows, the modes and "Show Hidden Windows" alike, are medium.
constexpr QFont::Weight rowWeight = KeymapModeMenu::RowWeight;

QString hiddenWindowsText()
{
    // Looked up at each call, so the layout and the button use the same text in the current
    // language.
    return AppLocalization::localizedString(QStringLiteral("Show Hidden Windows"));
}

} // namespace

KeymapModeMenu::Layout KeymapModeMenu::layout(const QList<KeymapMode>& modes, KeymapMode current,
                                              bool offersHiddenWindows)
{
    Layout l;
    // Every row is as wide as the widest asks (each keeps room for the checkmark, so that the
    // menu does not change width with the current mode), and never narrower than the minimum.
    double rowWidth = MinimumWidth - 2 * Inset;
    for (const KeymapMode mode : modes) {
        const QSizeF label = KeymapPopoverStyle::labelSize(title(mode), false, rowWeight);
        rowWidth = std::max(rowWidth, 2 * RowHorizontalPadding + label.width() + CheckmarkSpacing + CheckmarkSize);
    }
    const QString hidden = hiddenWindowsText();
    if (offersHiddenWindows)
        rowWidth = std::max(rowWidth,
                            2 * RowHorizontalPadding + KeymapPopoverStyle::labelSize(hidden, true, rowWeight).width());
    // Rounded up to a whole point, so that toRect later does not cut a label short.
    rowWidth = std::ceil(rowWidth);

    double y = Inset;
    bool first = true;
    // Stacks rects downward: Spacing goes between rects, never before the first, and y moves to
    // each rect's bottom. With two rows 30 tall, they span 6 to 36 and 38 to 68.
    const auto next = [&](double height) {
        if (!first)
            y += Spacing;
        first = false;
        const QRectF rect(Inset, y, rowWidth, height);
        y = rect.bottom();
        return rect;
    };
    for (const KeymapMode mode : modes) {
        Row row;
        row.mode = mode;
        row.title = title(mode);
        row.rect = next(KeymapPopoverStyle::labelSize(row.title, false, rowWeight).height() + 2 * RowVerticalPadding);
        if (mode == current)
            row.checkmark = QRectF(row.rect.right() - RowHorizontalPadding - CheckmarkSize,
                                   row.rect.center().y() - CheckmarkSize / 2, CheckmarkSize, CheckmarkSize);
        l.rows.append(row);
    }
    if (offersHiddenWindows) {
        // The band is the divider plus padding above and below; the divider is drawn in its
        // middle.
        const QRectF band = next(2 * DividerPadding + KeymapPopoverStyle::DividerThickness);
        l.divider =
            QRectF(band.left(), band.top() + DividerPadding, band.width(), KeymapPopoverStyle::DividerThickness);
        l.hiddenWindows =
            next(KeymapPopoverStyle::labelSize(hidden, true, rowWeight).height() + 2 * RowVerticalPadding);
    }
    // y already holds the top inset, so only the bottom one is added: 68 + 6 = 74 in the example.
    l.size = QSizeF(rowWidth + 2 * Inset, y + Inset);
    return l;
}

KeymapModeMenu::KeymapModeMenu(const QList<KeymapMode>& modes, KeymapMode current, bool offersHiddenWindows,
                               std::function<void(KeymapMode)> onSelect, std::function<void()> onShowHiddenWindows,
                               QWidget* parent)
    : QWidget(parent),
      m_layout(layout(modes, current, offersHiddenWindows))
{
    for (const Row& row : m_layout.rows) {
        auto* button =
            new KeymapPopoverButton(row.title, QString(), KeymapPopoverButton::Role::Normal, rowPadding, this);
        button->setWeight(rowWeight);
        // Each button keeps its own mode; with an empty onSelect, a click does nothing.
        button->setAction([onSelect, mode = row.mode] {
            if (onSelect)
                onSelect(mode);
        });
        button->setGeometry(row.rect.toRect());
        m_modeButtons.append(button);
    }
    if (m_layout.hiddenWindows) {
        m_hiddenWindowsButton = new KeymapPopoverButton(hiddenWindowsText(), QStringLiteral("eye"),
                                                        KeymapPopoverButton::Role::Normal, rowPadding, this);
        m_hiddenWindowsButton->setWeight(rowWeight);
        m_hiddenWindowsButton->setAction(std::move(onShowHiddenWindows));
        m_hiddenWindowsButton->setGeometry(m_layout.hiddenWindows->toRect());
    }
    // Fixed to the layout's size, so the popover sizes the menu exactly.
    setFixedSize(sizeHint());
}

QSize KeymapModeMenu::sizeHint() const
{
    // Rounded up, so no fractional row is cut off.
    return QSize(int(std::ceil(m_layout.size.width())), int(std::ceil(m_layout.size.height())));
}

void KeymapModeMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double width = m_layout.size.width();
    for (const Row& row : m_layout.rows)
        if (row.checkmark)
            SymbolImages::paint(p, QStringLiteral("checkmark"),
                                KeymapPopoverStyle::mirrored(*row.checkmark, width, layoutDirection()),
                                SymbolImages::Weight::Semibold, KeymapPopoverStyle::secondaryColor(palette()));
    if (m_layout.divider)
        KeymapPopoverStyle::paintDivider(p, *m_layout.divider, palette());
}

} // namespace quillora
