/*
 * Builds the small menu shown for one key: layout stacks the heading, a divider and one full-width
 * row per action from the top down, and the constructor places a popover button on each row and
 * gives it the matching action. The Open row is always present; Hide and Quit are added only when
 * their actions are set. paintEvent draws only the background, heading and divider; the buttons
 * draw themselves.
 */
#include "keymap/KeymapKeyActionMenu.h"

#include "common/AppLocalization.h"
#include "keymap/KeymapPopoverButton.h"

#include <QPainter>

#include <cmath>

namespace quillora {

KeymapKeyActionMenu::Layout KeymapKeyActionMenu::layout(const QString& title, bool withHide, bool withQuit)
{
    // Every rectangle spans the width or sits symmetrically in it, so a right-to-left layout is
    // the same; only the labels inside the buttons turn round, which they do themselves.
    Layout l;
    l.heading = KeymapPopoverStyle::heading(title, Width, 0);
    double y = l.heading.rect.bottom();
    l.dividerRect = QRectF(0, y, Width, KeymapPopoverStyle::DividerThickness);
    y = l.dividerRect.bottom();

    auto add = [&](Entry entry, const char* english, const char* symbol, bool destructive) {
        EntryLayout e;
        e.entry = entry;
        e.text = AppLocalization::localizedString(QString::fromLatin1(english));
        e.symbol = QString::fromLatin1(symbol);
        e.destructive = destructive;
        // A row's height is its bold label's height plus the padding above and below: a label 16
        // high with padding p makes a row 16 + 2p, and the next row starts at its bottom.
        const double height = KeymapPopoverStyle::labelSize(e.text, true).height() + 2 * EntryVerticalPadding;
        e.rect = QRectF(0, y, Width, height);
        y = e.rect.bottom();
        l.entries.append(e);
    };
    // Rows are always in the order Open, Hide, Quit, with Quit the only destructive one.
    add(Entry::Open, "Open", "arrow.up.forward.app", false);
    if (withHide)
        add(Entry::Hide, "Hide", "eye.slash", false);
    if (withQuit)
        add(Entry::Quit, "Quit", "xmark.circle", true);
    l.size = QSizeF(Width, y);
    return l;
}

KeymapKeyActionMenu::KeymapKeyActionMenu(const QString& title, Action onOpen, Action onHide, Action onQuit,
                                         QWidget* parent)
    : QWidget(parent),
      m_title(title)
{
    m_layout = layout(m_title, bool(onHide), bool(onQuit));
    // The array is indexed by the entry's enum value, so it lists the actions in the order of
    // Entry's values.
    const Action actions[] = {std::move(onOpen), std::move(onHide), std::move(onQuit)};
    for (const EntryLayout& entry : m_layout.entries) {
        auto* button = new KeymapPopoverButton(entry.text, entry.symbol,
                                               entry.destructive ? KeymapPopoverButton::Role::Destructive
                                                                 : KeymapPopoverButton::Role::Normal,
                                               QMarginsF(KeymapPopoverStyle::HorizontalPadding, EntryVerticalPadding,
                                                         KeymapPopoverStyle::HorizontalPadding, EntryVerticalPadding),
                                               this);
        button->setAction(actions[int(entry.entry)]);
        button->setGeometry(entry.rect.toRect());
        m_buttons.append(button);
    }
    setFixedSize(sizeHint());
}

QSize KeymapKeyActionMenu::sizeHint() const
{
    // Rounded up so a fractional layout is not clipped: a height of 120.4 becomes 121.
    return QSize(int(std::ceil(m_layout.size.width())), int(std::ceil(m_layout.size.height())));
}

void KeymapKeyActionMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The whole widget is filled first; the heading and divider are drawn over it, and the child
    // buttons paint after.
    p.fillRect(rect(), palette().color(QPalette::Window));
    KeymapPopoverStyle::paintHeading(p, m_layout.heading, palette(), layoutDirection());
    KeymapPopoverStyle::paintDivider(p, m_layout.dividerRect, palette());
}

} // namespace quillora
