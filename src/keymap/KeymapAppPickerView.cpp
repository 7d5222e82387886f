/*
 * Shows the favourite-app picker for one key code: an Open row for the current assignment, a
 * search field, and a scrolled list of apps ranked by fuzzy match, with the current favourite in
 * its own section beside a remove button. refresh is the hub: it reads the model's favourite and
 * the prepared catalog's matches for the search text, drops the current app from the ranked rows,
 * and hands both to List::setContent, which lays out the rows and icon views and tells
 * accessibility that the children changed. The list draws its rows itself and exposes them to
 * assistive technology through the AccessibleRows interface and a factory installed once. Choosing
 * a row assigns the favourite through the model and then calls onClose, which may delete the view,
 * so nothing touches members after it.
 */
#include "keymap/KeymapAppPickerView.h"

#include "catalog/AppStore.h"
#include "common/AppLocalization.h"
#include "common/SymbolImages.h"
#include "keymap/IMETextField.h"
#include "keymap/KeymapAppIcon.h"
#include "keymap/KeymapModel.h"
#include "platform/Application.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// Metrics in points shared by layout(), listLayout() and the painting code; hit-testing reads the
// same layouts, so changing one moves both what is drawn and where clicks land.
constexpr double OpenRowHorizontalPadding = 12;
constexpr double OpenRowVerticalPadding = 9;
constexpr double LabelHeight = 18;
constexpr double LabelSymbolSize = 16;
constexpr double LabelSpacing = 8;
constexpr double SearchFieldHeight = 22;
constexpr double SearchFieldPadding = 10;
constexpr double ListInset = 8; // the sidebar list's margins around its rows
constexpr double RowPadding = 4;
constexpr double RowInset = 8; // from the row's edge to its content
constexpr double HeaderHeight = 26;
constexpr double SectionGap = 8;
constexpr double RemoveButtonSide = 20;
constexpr double RowStackSpacing = 10;

// Window text at half opacity, for the section header and the symbol buttons.
QColor secondaryColor(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.5);
    return c;
}

QFont labelFont(const QWidget& widget)
{
    QFont f = widget.font();
    // A fixed pixel size, so the labels do not follow the widget's font size.
    f.setPixelSize(13);
    return f;
}

/// The "Open" row: a symbol and a title on the full width; the whole row takes clicks.
class OpenRowButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = palette().color(QPalette::WindowText);
        // Disabled, as while there is no current favourite, is drawn dimmer than pressed.
        if (!isEnabled())
            color.setAlphaF(0.3);
        else if (isDown())
            color.setAlphaF(0.6);
        const QRectF content = QRectF(rect()).adjusted(OpenRowHorizontalPadding, OpenRowVerticalPadding,
                                                       -OpenRowHorizontalPadding, -OpenRowVerticalPadding);
        const QRectF symbol(content.left(), content.center().y() - LabelSymbolSize / 2, LabelSymbolSize,
                            LabelSymbolSize);
        SymbolImages::paint(p, QStringLiteral("arrow.up.forward.app"), symbol, SymbolImages::Weight::Regular, color);
        p.setFont(labelFont(*this));
        p.setPen(color);
        const QRectF title = content.adjusted(LabelSymbolSize + LabelSpacing, 0, 0, 0);
        p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, int(title.width())));
    }
};

/// A borderless button showing one symbol in the secondary colour.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(QString symbol, QWidget* parent)
        : QAbstractButton(parent),
          m_symbol(std::move(symbol))
    {
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = secondaryColor(palette());
        if (isDown())
            color.setAlphaF(0.8);
        const double side = LabelSymbolSize;
        SymbolImages::paint(p, m_symbol, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                            SymbolImages::Weight::Regular, color);
    }

private:
    QString m_symbol;
};

/// A list whose rows are drawn, not widgets, told to assistive technology row by row.
class AccessibleRows {
public:
    virtual ~AccessibleRows() = default;
    virtual int accessibleRowCount() const = 0;
    virtual QString accessibleRowName(int row) const = 0;
    /// The row's rectangle on the screen.
    virtual QRect accessibleRowRect(int row) const = 0;
    virtual bool isAccessibleRowInSight(int row) const = 0;
    /// The row with the keyboard focus, when the list has it.
    virtual std::optional<int> focusedAccessibleRow() const = 0;
    virtual void focusAccessibleRow(int row) = 0;
    virtual void pressAccessibleRow(int row) = 0;
    /// A real widget told after the rows (the remove button), when it shows.
    virtual QWidget* accessibleTrailingWidget() const = 0;
};

/// One drawn row: a button named after its application. It reads the list afresh every time,
/// so that a row stays right while the list re-ranks.
class AccessibleRow : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds only a guarded pointer to the list and an index; every query goes back through the
    // list, so a row whose index is past the current count reports itself invalid instead of
    // showing stale data.
    AccessibleRow(QWidget* list, int row)
        : m_list(list),
          m_row(row)
    { }

    // Valid only while the list widget lives, is an AccessibleRows, and still has a row at this
    // index.
    bool isValid() const override { return rows() && m_row < rows()->accessibleRowCount(); }
    // No QObject backs a drawn row.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Outside text, as the row draws it.
        return t == QAccessible::Name && isValid() ? rows()->accessibleRowName(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override { return isValid() ? rows()->accessibleRowRect(m_row) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invisible = true;
            return s;
        }
        // focused mirrors the list's keyboard row; offscreen marks a row scrolled out of the
        // viewport.
        s.focusable = true;
        s.focused = rows()->focusedAccessibleRow() == m_row;
        s.offscreen = !rows()->isAccessibleRowInSight(m_row);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered through the cast.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return isValid() ? QStringList{pressAction(), setFocusAction()} : QStringList();
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        // Space is advertised because the list's key handling presses the keyboard row on the
        // release of Space.
        return name == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList();
    }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        if (name == pressAction())
            rows()->pressAccessibleRow(m_row);
        else if (name == setFocusAction())
            rows()->focusAccessibleRow(m_row);
    }

private:
    // dynamic_cast, because the list is held only as a QWidget.
    AccessibleRows* rows() const { return m_list ? dynamic_cast<AccessibleRows*>(m_list.data()) : nullptr; }

    QPointer<QWidget> m_list;
    int m_row;
};

/// The list: its rows, then the trailing widget. Row interfaces are made on demand and kept
/// (registered) while the list's own interface lives.
class AccessibleRowList : public QAccessibleWidget {
public:
    AccessibleRowList(QWidget* list, AccessibleRows& rows)
        : QAccessibleWidget(list, QAccessible::List),
          m_rows(rows)
    { }

    // Row interfaces have no object, so nothing else removes them from the registry; the list's
    // interface deletes every one it registered.
    ~AccessibleRowList() override
    {
        for (const QAccessible::Id id : std::as_const(m_made))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The trailing widget counts, as the last child, only while it is visible.
    int childCount() const override { return m_rows.accessibleRowCount() + (trailing() ? 1 : 0); }

    QAccessibleInterface* child(int index) const override
    {
        const int count = m_rows.accessibleRowCount();
        if (index < 0)
            return nullptr;
        // The index equal to the row count is the trailing widget; anything further is no child.
        if (index >= count)
            return index == count && trailing() ? QAccessible::queryAccessibleInterface(trailing()) : nullptr;
        // The id registered for this index is reused, so a client sees one stable interface per
        // position; rows past the current count stay cached and report themselves invalid.
        if (const auto made = m_made.constFind(index); made != m_made.cend())
            return QAccessible::accessibleInterface(*made);
        auto* row = new AccessibleRow(widget(), index);
        // Registering gives the interface an id, kept so later calls return the same object.
        m_made.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (trailing() && child->object() == trailing())
            return m_rows.accessibleRowCount();
        // A linear search of the cached rows; a cached row at or past the current count is no
        // child any more.
        for (auto it = m_made.cbegin(); it != m_made.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < m_rows.accessibleRowCount() ? it.key() : -1;
        return -1;
    }

    // x and y arrive in screen coordinates, matching the global rectangles the rows report; every
    // child visited gets its row interface made on the way.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const std::optional<int> focused = m_rows.focusedAccessibleRow();
        return focused ? child(*focused) : QAccessibleWidget::focusChild();
    }

private:
    QWidget* trailing() const
    {
        QWidget* w = m_rows.accessibleTrailingWidget();
        // A hidden remove button is left out of the children.
        return w && w->isVisible() ? w : nullptr;
    }

    AccessibleRows& m_rows;
    mutable QHash<int, QAccessible::Id> m_made;
};

// Null for widgets that are not AccessibleRows, which leaves them to Qt's other factories.
QAccessibleInterface* accessibleRowsFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    auto* rows = widget ? dynamic_cast<AccessibleRows*>(widget) : nullptr;
    return rows ? new AccessibleRowList(widget, *rows) : nullptr;
}

} // namespace

/// The list: draws the section header, the names, the hover and the row with the keyboard
/// focus, and keeps one icon view for every row in sight (made as needed, reused on scrolling
/// and re-ranking). Its rows are buttons: the list is one stop of Tab, on the row last focused
/// (pressed, or focused by assistive technology; the first at the start), and Space presses
/// that row as it presses any button. No other key moves over the rows or chooses one: they
/// go on as they would from any widget (the arrows and page keys scroll the list). Assistive
/// technology sees each row as a button named after its application, which it can focus and
/// press.
class KeymapAppPickerView::List : public QWidget, public AccessibleRows {
public:
    // Made without a parent; the picker gives it to the scroll area with setWidget.
    List(KeymapAppPickerView& picker, AppIconCache& icons, QScrollArea& scroll)
        : QWidget(nullptr),
          m_picker(picker),
          m_icons(icons),
          m_scroll(scroll)
    {
        // The factory is installed once per process, by the first list made.
        static const bool installed = [] {
            QAccessible::installFactory(accessibleRowsFactory);
            return true;
        }();
        Q_UNUSED(installed);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        // The current favourite's icon is a separate view that setContent places on the current
        // row; it lets mouse events through to the list.
        m_currentIcon = new KeymapAppIcon(m_icons, ApplicationItem{}, IconSize, this);
        m_currentIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_currentIcon->hide();
    }

    void setContent(const std::optional<ApplicationItem>& current, int rowCount)
    {
        // The scroll bar is always there, so the width is known before the view is first laid out.
        const double width =
            KeymapAppPickerView::layout().list.width() - m_scroll.verticalScrollBar()->sizeHint().width();
        // The layout's width is the list area minus the scroll bar; e.g. an area 300 wide with a
        // 15-point bar lays out rows for 285.
        m_layout = listLayout(current.has_value(), rowCount, width);
        // The widget is sized to the content height rounded up, and the scroll area scrolls over
        // it.
        resize(int(m_layout.width), int(std::ceil(m_layout.contentHeight)));
        if (current) {
            m_currentIcon->setApp(*current);
            // currentRow is set whenever current is, since listLayout was told that there is one.
            m_currentIcon->setGeometry(iconFrame(*m_layout.currentRow).toAlignedRect());
            m_currentIcon->show();
        } else {
            m_currentIcon->hide();
        }
        // Hover and a pending Space refer to the old rows, so both are dropped.
        m_hovered.reset();
        m_spaceDown.reset();
        // The keyboard's row starts at the top again, as the rows are new.
        m_focused = hasFocus() && m_layout.appRowCount > 0 ? std::optional<int>(0) : std::nullopt;
        // The icon views must follow the new rows before the next paint.
        placeIcons();
        update();
        // ObjectReorder tells clients to query the children again, as their count and names may
        // have changed.
        QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }

    const ListLayout& layout() const { return m_layout; }
    int rowCount() const { return m_layout.appRowCount; }
    /// The row the keyboard is on; none while the list does not have the focus.
    std::optional<int> focusedRow() const { return hasFocus() ? m_focused : std::nullopt; }

    /// Moves the keyboard to `row` (clamped), scrolled into sight.
    void focusRow(int row)
    {
        if (rowCount() == 0)
            return;
        // Clamped into the rows: e.g. row 12 of 10 rows focuses row 9.
        m_focused = std::clamp(row, 0, rowCount() - 1);
        const QRectF frame = m_layout.appRow(*m_focused);
        // The row's centre, with a vertical margin of half its height plus one, brings the whole
        // row into the viewport.
        m_scroll.ensureVisible(int(frame.center().x()), int(frame.center().y()), 0, int(frame.height() / 2) + 1);
        update();
        // A focus event, naming the row as the child index, is sent only while the list actually
        // has the focus.
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(*m_focused);
            QAccessible::updateAccessibility(&focus);
        }
    }

    void chooseRow(int row)
    {
        // Rows out of range are ignored; otherwise the picker assigns and closes, so no member may
        // be used after this call.
        if (row >= 0 && row < m_picker.m_rows.size())
            m_picker.choose(m_picker.m_rows[row]); // may delete this view
    }

    // AccessibleRows
    int accessibleRowCount() const override { return rowCount(); }
    QString accessibleRowName(int row) const override { return m_picker.m_rows.value(row).name; }
    QRect accessibleRowRect(int row) const override
    {
        // The layout is in list coordinates; mapToGlobal turns it into the screen rectangle
        // clients expect.
        const QRect local = m_layout.appRow(row).toAlignedRect();
        return QRect(mapToGlobal(local.topLeft()), local.size());
    }
    bool isAccessibleRowInSight(int row) const override
    {
        // The scroll bar's value is the list's offset in the viewport, so a row is in sight when
        // it overlaps that offset through the viewport's height.
        const double top = m_scroll.verticalScrollBar()->value();
        const QRectF frame = m_layout.appRow(row);
        return isVisible() && frame.bottom() > top && frame.top() < top + m_scroll.viewport()->height();
    }
    std::optional<int> focusedAccessibleRow() const override { return focusedRow(); }
    void focusAccessibleRow(int row) override
    {
        if (row < 0 || row >= rowCount())
            return;
        // Stored first: without the focus, setFocus leads to focusInEvent, which focuses this
        // stored row and scrolls to it.
        m_focused = row;
        if (hasFocus())
            focusRow(row);
        else
            setFocus(Qt::OtherFocusReason); // on that row
    }
    void pressAccessibleRow(int row) override { chooseRow(row); }
    QWidget* accessibleTrailingWidget() const override { return m_picker.m_removeButton; }

    /// Puts icon views on the rows in sight and hides the rest.
    void placeIcons()
    {
        // Only rows between the scroll offset and the viewport's bottom get icon views; e.g.
        // 40-point rows from appRowsTop 8, offset 100 and a viewport of 200 need rows 2 to 7, six
        // views.
        const double top = m_scroll.verticalScrollBar()->value();
        const auto [first, last] = m_layout.appRowsBetween(top, top + m_scroll.viewport()->height());
        const int needed = last - first;
        // The pool only grows; spare views are hidden, not deleted, and are reused on scrolling
        // and re-ranking.
        while (m_rowIcons.size() < needed) {
            auto* icon = new KeymapAppIcon(m_icons, ApplicationItem{}, IconSize, this);
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_rowIcons.append(icon);
        }
        const QList<ApplicationItem>& rows = m_picker.m_rows;
        for (int k = 0; k < m_rowIcons.size(); ++k) {
            KeymapAppIcon* icon = m_rowIcons[k];
            if (k < needed) {
                // A view whose new row has the same application id keeps the icon it already drew.
                icon->setApp(rows[first + k]);
                icon->setGeometry(iconFrame(m_layout.appRow(first + k)).toAlignedRect());
                icon->show();
            } else {
                icon->hide();
            }
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(labelFont(*this));
        const QColor text = palette().color(QPalette::WindowText);
        // The header and the current row exist only when listLayout was told of a current
        // favourite.
        if (m_layout.currentHeader) {
            QFont header = labelFont(*this);
            header.setPixelSize(11);
            header.setWeight(QFont::DemiBold);
            p.setFont(header);
            p.setPen(secondaryColor(palette()));
            p.drawText(m_layout.currentHeader->adjusted(RowInset, 0, 0, 0),
                       Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine,
                       AppLocalization::localizedString(QStringLiteral("Current")));
            p.setFont(labelFont(*this));
            if (m_picker.m_shownCurrent) {
                // The current name stops before the remove button and its spacing.
                const double trailing = RemoveButtonSide + RowStackSpacing;
                drawName(p, m_picker.m_shownCurrent->name, nameFrame(*m_layout.currentRow, trailing), text);
            }
        }
        const QRectF exposed = event->rect();
        // Only the rows meeting the exposed rectangle are painted.
        const auto [first, last] = m_layout.appRowsBetween(exposed.top(), exposed.bottom());
        for (int i = first; i < last; ++i) {
            const QRectF row = m_layout.appRow(i);
            const bool focused = focusedRow() == i;
            // The keyboard row is filled stronger than a hovered one; focusedRow is empty without
            // the focus, so the keyboard row shows only while the list has it.
            if (m_hovered == i || focused) {
                QColor hover = palette().color(QPalette::Highlight);
                hover.setAlphaF(focused ? 0.45f : 0.16f);
                QPainterPath path;
                path.addRoundedRect(row, 6, 6);
                p.fillPath(path, hover);
            }
            drawName(p, m_picker.m_rows[i].name, nameFrame(row), text);
        }
    }

    // Space as on a button: down with the press, chosen with the release (so the release does
    // not travel on once the popover has closed).
    void keyPressEvent(QKeyEvent* event) override
    {
        // Other keys, arrows and page keys included, go to QWidget's handler, which passes them
        // on, so the scroll area scrolls.
        if (!isSpace(*event)) {
            QWidget::keyPressEvent(event);
            return;
        }
        // The row is taken from the keyboard row as Space goes down; auto-repeat does not change
        // it.
        if (!event->isAutoRepeat())
            m_spaceDown = m_focused;
        event->accept();
    }

    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!isSpace(*event)) {
            QWidget::keyReleaseEvent(event);
            return;
        }
        event->accept();
        if (event->isAutoRepeat())
            return;
        // Chooses only if Space went down on a row and the keyboard is still on it; a release
        // without a matching press does nothing.
        if (const std::optional<int> row = std::exchange(m_spaceDown, std::nullopt); row && row == m_focused)
            chooseRow(*row); // may delete this view
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // A click gives the focus to the row clicked, as it is (scrolling here would move that row
        // away from under the pointer before the click ends).
        if (event->reason() == Qt::MouseFocusReason)
            return;
        // Tab, or focus set by assistive technology, lands on the remembered row, or the first,
        // and scrolls it into sight.
        focusRow(m_focused.value_or(0));
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        // Losing the focus cancels a pending Space; the repaint removes the keyboard row's fill.
        m_spaceDown.reset();
        update();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // appRowAt is empty over the header, the current row, the margins and below the last row,
        // so the hover clears there.
        const std::optional<int> row = m_layout.appRowAt(event->position());
        if (row != m_hovered) {
            m_hovered = row;
            update();
        }
    }

    void leaveEvent(QEvent*) override
    {
        if (m_hovered) {
            m_hovered.reset();
            update();
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the left button arms a press; any other clears it.
        m_pressed = event->button() == Qt::LeftButton ? m_layout.appRowAt(event->position()) : std::nullopt;
        // The focus (taken with the press) goes to the row pressed.
        if (m_pressed && hasFocus()) {
            m_focused = m_pressed;
            update();
        }
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
        // A click chooses only when press and release fall on the same row with the left button;
        // moving off the row before releasing cancels it.
        if (event->button() != Qt::LeftButton || !pressed || m_layout.appRowAt(event->position()) != pressed)
            return;
        chooseRow(*pressed); // may delete this view
    }

private:
    static bool isSpace(const QKeyEvent& event)
    {
        // Space with no modifier other than the keypad one.
        return event.key() == Qt::Key_Space && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

    static void drawName(QPainter& p, const QString& name, const QRectF& frame, const QColor& color)
    {
        // Outside text: one plain line.
        p.setPen(color);
        p.drawText(frame, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(name, Qt::ElideRight, int(frame.width())));
    }

    KeymapAppPickerView& m_picker;
    AppIconCache& m_icons;
    QScrollArea& m_scroll;
    ListLayout m_layout;
    KeymapAppIcon* m_currentIcon = nullptr;
    QList<KeymapAppIcon*> m_rowIcons;
    std::optional<int> m_hovered;
    std::optional<int> m_pressed;
    // The keyboard's row, remembered even while the focus is elsewhere.
    std::optional<int> m_focused;
    /// The row Space went down on.
    std::optional<int> m_spaceDown;
};

// Fixed bands down the picker: the open row, a one-point divider, the padded search field, then
// the list to the bottom; e.g. the open row is 9 + 18 + 9 = 36 high, the divider is at 36, the
// field spans 47 to 69 and the list starts at 79.
KeymapAppPickerView::Layout KeymapAppPickerView::layout()
{
    Layout l;
    l.openRow = QRectF(0, 0, Width, OpenRowVerticalPadding * 2 + LabelHeight);
    l.divider = QRectF(0, l.openRow.bottom(), Width, 1);
    l.searchField = QRectF(SearchFieldPadding, l.divider.bottom() + SearchFieldPadding, Width - 2 * SearchFieldPadding,
                           SearchFieldHeight);
    const double listTop = l.searchField.bottom() + SearchFieldPadding;
    l.list = QRectF(0, listTop, Width, Height - listTop);
    return l;
}

// Stacks the optional Current header and row above the app rows, all inset by ListInset; e.g. with
// a current favourite the header spans 8 to 34, the current row starts at 34, and the app rows
// start a row height plus 8 below that.
KeymapAppPickerView::ListLayout KeymapAppPickerView::listLayout(bool hasCurrent, int appRowCount, double width)
{
    ListLayout l;
    // Negative widths and counts are clamped to zero.
    l.width = std::max(width, 0.0);
    l.rowHeight = IconSize + 2 * RowPadding;
    l.appRowCount = std::max(appRowCount, 0);
    const double rowWidth = std::max(l.width - 2 * ListInset, 0.0);
    double y = ListInset;
    if (hasCurrent) {
        l.currentHeader = QRectF(ListInset, y, rowWidth, HeaderHeight);
        y += HeaderHeight;
        l.currentRow = QRectF(ListInset, y, rowWidth, l.rowHeight);
        // The remove button sits RowInset in from the current row's right edge, centred on it
        // vertically.
        l.removeButton = QRectF(l.currentRow->right() - RowInset - RemoveButtonSide,
                                l.currentRow->center().y() - RemoveButtonSide / 2, RemoveButtonSide, RemoveButtonSide);
        y += l.rowHeight + SectionGap;
    }
    l.appRowsTop = y;
    // The height includes the bottom inset below the last row.
    l.contentHeight = y + l.appRowCount * l.rowHeight + ListInset;
    return l;
}

QRectF KeymapAppPickerView::ListLayout::appRow(int index) const
{
    // Pure arithmetic, with no range check on index.
    return QRectF(ListInset, appRowsTop + index * rowHeight, std::max(width - 2 * ListInset, 0.0), rowHeight);
}

std::optional<int> KeymapAppPickerView::ListLayout::appRowAt(const QPointF& point) const
{
    // Above the app rows or outside the side insets there is no row, and a row height of zero is
    // refused before it could divide.
    if (rowHeight <= 0 || point.y() < appRowsTop || point.x() < ListInset || point.x() >= width - ListInset)
        return std::nullopt;
    // E.g. appRowsTop 90 and rows 40 high: y 175 gives int(85 / 40) = row 2.
    const int index = int((point.y() - appRowsTop) / rowHeight);
    if (index >= appRowCount)
        return std::nullopt;
    return index;
}

std::pair<int, int> KeymapAppPickerView::ListLayout::appRowsBetween(double top, double bottom) const
{
    if (rowHeight <= 0 || appRowCount == 0 || bottom <= appRowsTop)
        return {0, 0};
    // Half-open [first, last): from the row whose band holds top to the one that holds bottom,
    // both clamped to the row count, and last never below first.
    const int first = std::clamp(int((top - appRowsTop) / rowHeight), 0, appRowCount);
    const int last = std::clamp(int(std::ceil((bottom - appRowsTop) / rowHeight)), first, appRowCount);
    return {first, last};
}

QRectF KeymapAppPickerView::iconFrame(const QRectF& row)
{
    // The icon square sits RowInset from the row's left edge, centred vertically.
    return QRectF(row.left() + RowInset, row.center().y() - IconSize / 2, IconSize, IconSize);
}

QRectF KeymapAppPickerView::nameFrame(const QRectF& row, double trailing)
{
    const double left = row.left() + RowInset + IconSize + LabelSpacing;
    // The name begins after the icon and its spacing and ends RowInset plus trailing short of the
    // right edge; a row too narrow gives a width of zero.
    return QRectF(left, row.top(), std::max(row.right() - RowInset - trailing - left, 0.0), row.height());
}

KeymapAppPickerView::KeymapAppPickerView(quint16 keyCode, const Services& services,
                                         std::function<void()> onDismissOverlay, std::function<void()> onClose,
                                         QWidget* parent)
    : QWidget(parent),
      m_keyCode(keyCode),
      m_services(services),
      m_onDismissOverlay(std::move(onDismissOverlay)),
      m_onClose(std::move(onClose))
{
    // A fixed size, the Width and Height that layout() divides up.
    setFixedSize(Width, Height);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    const Layout l = layout();

    m_openButton = new OpenRowButton(this);
    m_openButton->setGeometry(l.openRow.toRect());
    // refresh keeps Open disabled while there is no current favourite.
    connect(m_openButton, &QAbstractButton::clicked, this, [this] { openCurrent(); });

    m_field = new IMETextField(services.application, services.scheduler, this);
    m_field->setGeometry(l.searchField.toRect());
    // Cancelling in the field closes the picker, when a close function was given.
    m_field->onCancel = [this] {
        if (m_onClose)
            m_onClose();
    };
    // Every change of what the field shows ranks again, a composition under way included.
    connect(m_field, &IMETextField::shownTextChanged, this, &KeymapAppPickerView::setSearchText);

    m_scroll = new QScrollArea(this);
    m_scroll->setGeometry(l.list.toRect());
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Not resizable: setContent sizes the list itself to its content height.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The keyboard goes to the list itself, not to the frame around it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The list reads the picker's rows and remove button directly.
    m_list = new List(*this, services.icons, *m_scroll);
    m_scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false);
    // Scrolling moves icon views onto the rows newly in sight.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_list, [this] { m_list->placeIcons(); });

    // Parented to the list so that it scrolls with the current row; refresh places and shows it.
    m_removeButton = new SymbolButton(QStringLiteral("xmark.circle.fill"), m_list);
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] { removeCurrent(); });

    // Tab passes the field, the list, the remove button and the open row in turn.
    setTabOrder(m_field, m_list);
    setTabOrder(m_list, m_removeButton);
    setTabOrder(m_removeButton, m_openButton);

    // A change of favourites ranks again; a change of apps also rebuilds the prepared catalog
    // first.
    connect(&services.model, &KeymapModel::favoriteAppIDsByKeyCodeChanged, this, &KeymapAppPickerView::refresh);
    connect(&services.appStore, &AppStore::appsChanged, this, [this] {
        prepareCatalog();
        refresh();
    });

    // Texts are set before the first refresh, and the catalog is prepared before refresh ranks it.
    retranslate();
    prepareCatalog();
    refresh();
}

KeymapAppPickerView::~KeymapAppPickerView() = default;

void KeymapAppPickerView::prepareCatalog()
{
    // The catalog is prepared once per change of the apps, so each keystroke only ranks.
    m_prepared = FuzzyMatcher::PreparedApps(m_services.appStore.apps());
}

std::optional<ApplicationItem> KeymapAppPickerView::currentFavorite() const
{
    // The model picks this key's favourite from the current app list.
    return m_services.model.favoriteApp(m_keyCode, m_services.appStore.apps());
}

QWidget* KeymapAppPickerView::listView() const
{
    return m_list;
}

const KeymapAppPickerView::ListLayout& KeymapAppPickerView::currentListLayout() const
{
    return m_list->layout();
}

void KeymapAppPickerView::setSearchText(const QString& text)
{
    // The same text again does nothing, so a repeated notification does not rebuild the list.
    if (text == m_searchText)
        return;
    m_searchText = text;
    refresh();
}

void KeymapAppPickerView::refresh()
{
    // The current favourite is read afresh on every refresh, so the Current section follows the
    // model.
    m_shownCurrent = currentFavorite();
    m_rows = m_prepared.sortedMatches(m_searchText);
    if (m_shownCurrent) {
        const QString id = m_shownCurrent->id;
        // The current app shows once, in its own section, not again among the matches.
        m_rows.removeIf([&](const ApplicationItem& app) { return app.id == id; });
    }
    m_openButton->setEnabled(m_shownCurrent.has_value());
    m_list->setContent(m_shownCurrent, int(m_rows.size()));
    const ListLayout& l = m_list->layout();
    // removeButton is set exactly when there is a current favourite, so m_shownCurrent holds a
    // value in this branch.
    if (l.removeButton) {
        m_removeButton->setGeometry(l.removeButton->toRect());
        // Said with the button: whose assignment it removes.
        m_removeButton->setAccessibleDescription(m_shownCurrent->name);
        m_removeButton->show();
    } else {
        m_removeButton->hide();
    }
    // The field gets its text back on every refresh, including those caused by the model or the
    // catalog, together with the token made at the latest show.
    m_field->setBoundText(m_searchText);
    m_field->setFocusToken(m_searchFocusToken);
}

void KeymapAppPickerView::openCurrent()
{
    const std::optional<ApplicationItem> current = currentFavorite();
    if (!current)
        return;
    // The dismiss function is copied before the call; an empty one is replaced by a no-op, so the
    // model always gets something it can call.
    const std::function<void()> dismiss = m_onDismissOverlay;
    m_services.model.open(
        *current, dismiss ? dismiss : [] {}, false);
}

void KeymapAppPickerView::removeCurrent()
{
    m_services.model.removeFavorite(m_keyCode); // refreshes through the model's change
}

void KeymapAppPickerView::choose(const ApplicationItem& app)
{
    const ApplicationItem chosen = app; // the row may go with the refresh the binding causes
    m_services.model.assignFavorite(chosen, m_keyCode);
    // onClose may delete this view, so nothing follows it.
    if (m_onClose)
        m_onClose();
}

void KeymapAppPickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show activates the application and makes a new focus token, and the refresh passes that
    // token to the field.
    m_services.application.activate(true);
    m_searchFocusToken = QUuid::createUuid();
    refresh();
}

void KeymapAppPickerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12);
    // Only the divider is painted here; everything else is child widgets.
    p.fillRect(layout().divider, line);
}

void KeymapAppPickerView::changeEvent(QEvent* event)
{
    // The texts follow a language change.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void KeymapAppPickerView::retranslate()
{
    m_openButton->setText(AppLocalization::localizedString(QStringLiteral("Open")));
    m_field->setPlaceholderText(AppLocalization::localizedString(QStringLiteral("Search apps")));
    const QString remove = AppLocalization::localizedString(QStringLiteral("Remove assignment"));
    m_removeButton->setToolTip(remove);
    m_removeButton->setAccessibleName(remove);
    update();
    // The list is repainted as well, since it draws the localized section header itself.
    m_list->update();
}

} // namespace quillora
