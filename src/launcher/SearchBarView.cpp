/*
 * Lays out a magnifying glass and a borderless QLineEdit in a horizontal row and paints the
 * rounded, faintly white bar behind them. Edits reach the owner because the field's textChanged is
 * forwarded as the bar's own signal. Focus is tracked in m_focused from two sources: setFocused
 * and an event filter on the field. isFocusedChanged is emitted only when the flag actually
 * changes. The placeholder is set again on each language change.
 */
#include "launcher/SearchBarView.h"

#include "common/AppLocalization.h"
#include "common/SymbolImages.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillora {

namespace {

class MagnifyingGlass : public QWidget {
public:
    // Kept at glyphSize square, which sizeHint also uses as the row's minimum content height.
    explicit MagnifyingGlass(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(SearchBarView::glyphSize, SearchBarView::glyphSize);
        // Clicks on the glass are clicks on the bar.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The secondary foreground on the dark panel: white at opacity 0.55.
        SymbolImages::paint(p, QStringLiteral("magnifyingglass"), QRectF(rect()), SymbolImages::Weight::Regular,
                            QColor(255, 255, 255, 140));
    }
};

} // namespace

SearchBarView::SearchBarView(QWidget* parent)
    : QWidget(parent)
{
    // Only the bar's own rounded fill should show behind the row.
    setAttribute(Qt::WA_TranslucentBackground);
    m_glyph = new MagnifyingGlass(this);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_field->palette();
    // A transparent base lets the bar's tint show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    palette.setColor(QPalette::Highlight, QColor(60, 120, 230));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    m_field->setPalette(palette);
    // The style sheet also clears background, border and padding, so no field chrome is drawn over
    // the rounded bar.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    QFont f = m_field->font();
    f.setPixelSize(15);
    m_field->setFont(f);
    // The filter lets the bar see the field's focus-in and focus-out events.
    m_field->installEventFilter(this);
    // Sets the placeholder once before any LanguageChange arrives.
    retranslate();

    auto* row = new QHBoxLayout(this);
    // Example: 14 px left and right, 10 px above and below, and 10 px between the glass and the
    // field.
    row->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    row->setSpacing(glyphSpacing);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    // Stretch 1 gives the field all width left after the glyph.
    row->addWidget(m_field, 1, Qt::AlignVCenter);

    // Signal-to-signal forwarding: programmatic setText is reported as well as typing.
    connect(m_field, &QLineEdit::textChanged, this, &SearchBarView::textChanged);
}

QString SearchBarView::text() const
{
    return m_field->text();
}

void SearchBarView::setText(const QString& text)
{
    // An equal text returns early so that no textChanged is emitted for it.
    if (m_field->text() == text)
        return;
    m_field->setText(text); // reports through textChanged
}

void SearchBarView::setFocused(bool focused)
{
    if (focused) {
        m_field->setFocus(Qt::OtherFocusReason);
        // Focus only arrives in an active window; the flag follows the owner's wish at once so
        // that both sides agree, and the field takes the focus when its window activates.
        updateFocused(true);
    } else {
        // clearFocus runs only if the field holds focus, so another widget's focus is left alone.
        if (m_field->hasFocus())
            m_field->clearFocus();
        updateFocused(false);
    }
}

void SearchBarView::updateFocused(bool focused)
{
    // The flag is changed and the signal emitted only on a real change, so repeated calls stay
    // silent.
    if (m_focused == focused)
        return;
    m_focused = focused;
    Q_EMIT isFocusedChanged(focused);
}

bool SearchBarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn)
            updateFocused(true);
        else if (event->type() == QEvent::FocusOut) {
            // Switching to another window keeps the field as its window's focus; only a real
            // move of the focus within the window unfocuses it.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                updateFocused(false);
        }
    }
    // The filter only observes; every event still reaches the field.
    return QWidget::eventFilter(watched, event);
}

void SearchBarView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SearchBarView::retranslate()
{
    m_field->setPlaceholderText(AppLocalization::localizedString(QStringLiteral("Search")));
}

// The width is fixed at 372. Example: a field hint of 20 px gives max(20, 15) + 2 * 10 = 40 px of
// height.
QSize SearchBarView::sizeHint() const
{
    const int content = std::max(m_field->sizeHint().height(), glyphSize);
    return QSize(372, content + 2 * verticalInset);
}

void SearchBarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // 0.08 * 255 + 0.5 is 20.9, which truncates to alpha 20.
    p.fillPath(path, QColor(255, 255, 255, int(0.08 * 255 + 0.5)));
}

void SearchBarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setFocused(true);
    // Every press is accepted so that none reaches the parent; only the left button focuses the
    // field.
    event->accept();
}

} // namespace quillora
