/*
 * Builds the popover that asks whether to hide a window from Keymap, with Cancel and Hide buttons.
 * The static layout stacks a heading, a divider, the wrapped question and note, a second divider
 * and a button row, each block starting at the previous one's bottom. The constructor computes
 * that layout, creates both buttons as children and fixes the widget to the laid-out size. A
 * change of layout direction recomputes it, and paintEvent draws everything except the buttons,
 * which paint themselves.
 */
#include "keymap/KeymapWindowHideConfirmation.h"

#include "common/AppLocalization.h"
#include "keymap/KeymapPopoverButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// The question, the note and the button row all share this width, which leaves HorizontalPadding
// on each side.
constexpr double TextWidth = KeymapWindowHideConfirmation::Width - 2 * KeymapPopoverStyle::HorizontalPadding;

/// The height of one of our own texts wrapped at the text width.
double wrappedHeight(const QString& text, const QFont& font)
{
    // The huge height means the text wraps only at the width and is never cut. Rounding up keeps a
    // fractional line height from clipping the last line.
    const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, TextWidth, 1e6),
                                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return std::ceil(bounds.height());
}

} // namespace

QFont KeymapWindowHideConfirmation::questionFont()
{
    return KeymapPopoverStyle::systemFont(13, QFont::Medium);
}

QFont KeymapWindowHideConfirmation::noteFont()
{
    return KeymapPopoverStyle::systemFont(11, QFont::Normal);
}

KeymapWindowHideConfirmation::Layout KeymapWindowHideConfirmation::layout(const QString& title,
                                                                          Qt::LayoutDirection direction)
{
    using namespace KeymapPopoverStyle;
    Layout l;
    l.heading = heading(title, Width, 0);
    // y follows the bottom of the last block placed, so each rect below starts where the one
    // before it ends.
    double y = l.heading.rect.bottom();
    l.topDividerRect = QRectF(0, y, Width, DividerThickness);
    y = l.topDividerRect.bottom();

    l.question = AppLocalization::localizedString(QStringLiteral("Hide this window from Keymap?"));
    l.questionRect = QRectF(HorizontalPadding, y, TextWidth, wrappedHeight(l.question, questionFont()));
    y = l.questionRect.bottom();
    l.note = AppLocalization::localizedString(QStringLiteral("The app window will stay open."));
    l.noteRect = QRectF(HorizontalPadding, y + NoteTopPadding, TextWidth, wrappedHeight(l.note, noteFont()));
    y = l.noteRect.bottom() + NoteBottomPadding;
    l.bottomDividerRect = QRectF(0, y, Width, DividerThickness);
    y = l.bottomDividerRect.bottom();

    // The two labels at their natural widths; should a translation not leave room for both, the
    // wider gives way first, so that neither is cut more than it must be.
    l.cancelText = AppLocalization::localizedString(QStringLiteral("Cancel"));
    l.hideText = AppLocalization::localizedString(QStringLiteral("Hide"));
    QSizeF cancel = labelSize(l.cancelText, false);
    QSizeF hide = labelSize(l.hideText, true);
    // Worked example: with room 200, Cancel 80 and Hide 150, the sum of 230 exceeds room and half
    // is 100. Cancel fits in half, so Hide shrinks to 120. If both were 130, each would become
    // 100.
    const double room = TextWidth - ButtonRowSpacing;
    if (cancel.width() + hide.width() > room) {
        const double half = room / 2;
        if (cancel.width() <= half)
            hide.setWidth(room - cancel.width());
        else if (hide.width() <= half)
            cancel.setWidth(room - hide.width());
        else {
            cancel.setWidth(half);
            hide.setWidth(half);
        }
    }
    // The shorter label is centred vertically in a row as tall as the taller one.
    const double rowHeight = std::max(cancel.height(), hide.height());
    l.buttonRowRect = QRectF(0, y, Width, rowHeight + 2 * ButtonRowVerticalPadding);
    const double rowTop = y + ButtonRowVerticalPadding;
    // Cancel is placed at the leading padding and Hide at the trailing padding, in left-to-right
    // terms. Both rects then go through mirrored with the width and direction.
    l.cancelRect = mirrored(QRectF(QPointF(HorizontalPadding, rowTop + (rowHeight - cancel.height()) / 2), cancel),
                            Width, direction);
    l.hideRect = mirrored(
        QRectF(QPointF(Width - HorizontalPadding - hide.width(), rowTop + (rowHeight - hide.height()) / 2), hide),
        Width, direction);
    // The popover ends at the bottom of the button row. It has no padding below it.
    l.size = QSizeF(Width, l.buttonRowRect.bottom());
    return l;
}

KeymapWindowHideConfirmation::KeymapWindowHideConfirmation(const QString& title, Action onConfirm, Action onCancel,
                                                           QWidget* parent)
    : QWidget(parent),
      m_title(title),
      m_layout(layout(title, layoutDirection()))
{
    m_cancel =
        new KeymapPopoverButton(m_layout.cancelText, QString(), KeymapPopoverButton::Role::Normal, QMarginsF(), this);
    m_cancel->setAction(std::move(onCancel));
    m_hide = new KeymapPopoverButton(m_layout.hideText, QStringLiteral("eye.slash"),
                                     KeymapPopoverButton::Role::Destructive, QMarginsF(), this);
    m_hide->setAction(std::move(onConfirm));
    // Must run after both buttons exist, since it sets their geometry.
    applyLayout();
}

QSize KeymapWindowHideConfirmation::sizeHint() const
{
    // Rounding up keeps the fractional layout from being clipped by the integer widget size.
    return QSize(int(std::ceil(m_layout.size.width())), int(std::ceil(m_layout.size.height())));
}

void KeymapWindowHideConfirmation::applyLayout()
{
    m_cancel->setGeometry(m_layout.cancelRect.toRect());
    m_hide->setGeometry(m_layout.hideRect.toRect());
    setFixedSize(sizeHint());
    update();
}

void KeymapWindowHideConfirmation::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The button rects depend on the direction, so the whole layout is rebuilt rather than
        // reused.
        m_layout = layout(m_title, layoutDirection());
        applyLayout();
    }
}

void KeymapWindowHideConfirmation::paintEvent(QPaintEvent*)
{
    using namespace KeymapPopoverStyle;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const Qt::LayoutDirection direction = layoutDirection();
    paintHeading(p, m_layout.heading, palette(), direction);
    paintDivider(p, m_layout.topDividerRect, palette());
    // The text rects are symmetric within the padding, so only the alignment needs to follow the
    // direction.
    const int alignment =
        (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap;
    p.setFont(questionFont());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(m_layout.questionRect, alignment, m_layout.question);
    p.setFont(noteFont());
    p.setPen(secondaryColor(palette()));
    p.drawText(m_layout.noteRect, alignment, m_layout.note);
    paintDivider(p, m_layout.bottomDividerRect, palette());
}

} // namespace quillora
