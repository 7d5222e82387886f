/*
 * Provides building blocks for the settings form. A rounded group draws hairlines between its
 * visible rows, and an event filter sends wheel input from any widget of the form to the scroll
 * area's viewport. A wrapping label asks for a minimum width that is capped. A picker grows to fit
 * its longest choice but may shrink down to a readable floor, eliding the choice it shows. The
 * label and the picker both report those floors through minimumSizeHint.
 */
#include "setup/SettingsFormWidgets.h"

#include "setup/SetupStyle.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace quillora {

SettingsFormGroup::SettingsFormGroup(QWidget* parent)
    : QWidget(parent)
{
    m_rows = new QVBoxLayout(this);
    // Twelve points in from each side; the hairlines in paintEvent start and end at these margins.
    m_rows->setContentsMargins(12, 2, 12, 2);
    m_rows->setSpacing(0);
}

void SettingsFormGroup::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

void SettingsFormGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    p.fillPath(shape, palette().color(QPalette::Base));
    p.setPen(QPen(SetupStyle::primary(palette(), 0.08), 1));
    p.drawPath(shape);
    bool first = true;
    // A line goes above each visible row except the first, so hidden rows leave no leading or
    // doubled hairline.
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        if (!first) {
            // Half a point down, so the one-point line covers a single pixel row.
            const qreal y = row->geometry().top() + 0.5;
            p.drawLine(QPointF(m_rows->contentsMargins().left(), y),
                       QPointF(width() - m_rows->contentsMargins().right(), y));
        }
        first = false;
    }
}

// Parented to the scroll area, so the filter lives as long as the area does.
WheelScrollsSettingsForm::WheelScrollsSettingsForm(QAbstractScrollArea& area, QWidget& form)
    : QObject(&area),
      m_area(area)
{
    watch(form);
}

bool WheelScrollsSettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildPolished) {
        // Polished: built to the end, so its own focus policy is set.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            watch(*static_cast<QWidget*>(child));
        // The filter sits on the watched widget itself, so this event reports that widget's new
        // children; returning false lets the event go on.
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* viewport = m_area.viewport();
    // The position is mapped from the watched widget into the viewport, and every other field,
    // including the timestamp below, is copied, so the area scrolls as if the wheel were over it.
    QWheelEvent forwarded(static_cast<QWidget*>(watched)->mapTo(viewport, wheel->position()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                          wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    forwarded.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(viewport, &forwarded);
    // Taken also where the form can scroll no further: no control under the pointer gets it.
    wheel->accept();
    // Returning true keeps the original event from the widget under the pointer.
    return true;
}

void WheelScrollsSettingsForm::watch(QWidget& widget)
{
    if (widget.isWindow())
        return;
    widget.installEventFilter(this); // once, however often it is watched
    // A wheel-focus control would take focus when scrolled over; strong focus still allows focus
    // by click and Tab.
    if (widget.focusPolicy() == Qt::WheelFocus)
        widget.setFocusPolicy(Qt::StrongFocus);
    // Recurses through existing children; a window, such as a picker's popup, ends the recursion
    // at the top of watch.
    for (QObject* child : widget.children())
        if (child->isWidgetType())
            watch(*static_cast<QWidget*>(child));
}

SettingsFormLabel::SettingsFormLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize SettingsFormLabel::minimumSizeHint() const
{
    // Word-wrapped, a label needs its longest word and one line.
    QSize least = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // The whole text on one line plus margins. Text 300 points wide is capped at readableWidth,
    // 120, so the label asks for 120 or its longest word, whichever is wider.
    const int line = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin();
    least.setWidth(std::max(least.width(), std::min(line, readableWidth)));
    return least;
}

QSize SettingsFormLabel::sizeHint() const
{
    const int width = minimumSizeHint().width();
    // Asks for that minimum width and as many lines as the text then needs.
    return {width, heightForWidth(width)};
}

SettingsFormPicker::SettingsFormPicker(QWidget* parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

QSize SettingsFormPicker::sizeHint() const
{
    // The picker's own measure takes the texts' ink, which falls short of the room they take
    // when drawn (most of all in a fallback font, as for Chinese or Japanese).
    QSize hint = QComboBox::sizeHint();
    // Widens by any shortfall: when the longest choice is 150 points and the field leaves 140, the
    // hint grows by 10.
    hint.rwidth() += std::max(0, longestChoice() - textRoom(hint.width()));
    return hint;
}

QSize SettingsFormPicker::minimumSizeHint() const
{
    QSize least = sizeHint();
    // May shrink by everything beyond readableChoice: a 150-point choice lets it give up 60
    // points, and choices of 90 points or less give up nothing.
    least.rwidth() -= std::max(0, longestChoice() - readableChoice);
    return least;
}

void SettingsFormPicker::paintEvent(QPaintEvent*)
{
    // As the picker draws itself, with the choice cut short where it does not fit whole.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The frame and arrow are drawn from the unaltered option above; only the label is elided, to
    // the room at the current width.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, textRoom(width()));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

int SettingsFormPicker::longestChoice() const
{
    int longest = 0;
    // Measured in the picker's own font; an empty picker gives 0, which leaves both hints
    // unchanged.
    for (int i = 0; i < count(); ++i)
        longest = std::max(longest, fontMetrics().horizontalAdvance(itemText(i)));
    return longest;
}

int SettingsFormPicker::textRoom(int width) const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.rect.setWidth(width);
    // The edit field's width at the given widget width, less one point on either side.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

} // namespace quillora
