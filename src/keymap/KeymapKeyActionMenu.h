#pragma once

#include "keymap/KeymapPopoverStyle.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>

namespace quillora {

class KeymapPopoverButton;

/// The menu in the popover of a right-clicked key: the key's window title or application name as
/// the heading, a divider, then "Open", "Hide" (only with a hide action) and "Quit" (only with a
/// quit action, in red), each a borderless button across the whole width that calls its action.
/// The heading is outside text, drawn as written; the entries are shown in the interface
/// language. Nothing here acts by itself: the owner decides what each action does (and may
/// destroy the menu from within one). 200 points wide. Main thread only.
class KeymapKeyActionMenu : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    enum class Entry { Open, Hide, Quit };

    struct EntryLayout {
        Entry entry = Entry::Open;
        /// The entry's text in the interface language.
        QString text;
        QString symbol;
        bool destructive = false;
        /// The whole button: the full width, its label with padding 12 and 9 around it.
        QRectF rect;

        bool operator==(const EntryLayout&) const = default;
    };

    /// Where everything goes, in the menu's coordinates (points).
    struct Layout {
        QSizeF size;
        KeymapPopoverStyle::Heading heading;
        QRectF dividerRect;
        QList<EntryLayout> entries;

        bool operator==(const Layout&) const = default;
    };

    static constexpr double Width = 200;
    static constexpr double EntryVerticalPadding = 9;

    static Layout layout(const QString& title, bool withHide, bool withQuit);

    /// `onHide` and `onQuit` may be empty: their entries are then left out.
    KeymapKeyActionMenu(const QString& title, Action onOpen, Action onHide = {}, Action onQuit = {},
                        QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const Layout& currentLayout() const { return m_layout; }
    /// The entries' buttons, in the layout's order.
    const QList<KeymapPopoverButton*>& buttons() const { return m_buttons; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    Layout m_layout;
    QList<KeymapPopoverButton*> m_buttons;
};

} // namespace quillora
