#pragma once

#include "common/KeymapMode.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillora {

class KeymapPopoverButton;

/// The content of the Keymap's mode menu: one row per mode offered, the current one with a
/// checkmark at its trailing edge, and, when the active application has windows hidden from the
/// Keymap, a divider and "Show Hidden Windows". Every row is a borderless button across the
/// whole width. Nothing here acts by itself: the owner decides what choosing does (and may
/// destroy the menu from within). Texts are in the interface language. Main thread only.
class KeymapModeMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr double MinimumWidth = 168;
    static constexpr double Inset = 6;
    static constexpr double Spacing = 2;
    static constexpr double RowHorizontalPadding = 10;
    static constexpr double RowVerticalPadding = 7;
    /// The least room between a mode's title and the checkmark.
    static constexpr double CheckmarkSpacing = 12;
    static constexpr double CheckmarkSize = 13;
    static constexpr double DividerPadding = 3;
    /// The rows' texts (and the eye of "Show Hidden Windows") are medium, as menu rows are.
    static constexpr QFont::Weight RowWeight = QFont::Medium;

    struct Row {
        KeymapMode mode = KeymapMode::apps;
        QString title;
        QRectF rect;
        /// Only on the current mode's row.
        std::optional<QRectF> checkmark;

        bool operator==(const Row&) const = default;
    };

    /// Where everything goes, in the menu's coordinates, left to right.
    struct Layout {
        QSizeF size;
        QList<Row> rows;
        std::optional<QRectF> divider;
        std::optional<QRectF> hiddenWindows;

        bool operator==(const Layout&) const = default;
    };

    static Layout layout(const QList<KeymapMode>& modes, KeymapMode current, bool offersHiddenWindows);

    KeymapModeMenu(const QList<KeymapMode>& modes, KeymapMode current, bool offersHiddenWindows,
                   std::function<void(KeymapMode)> onSelect, std::function<void()> onShowHiddenWindows,
                   QWidget* parent = nullptr);

    const Layout& currentLayout() const { return m_layout; }
    /// The modes' buttons, in the layout's order.
    const QList<KeymapPopoverButton*>& modeButtons() const { return m_modeButtons; }
    /// None without hidden windows.
    KeymapPopoverButton* hiddenWindowsButton() const { return m_hiddenWindowsButton; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Layout m_layout;
    QList<KeymapPopoverButton*> m_modeButtons;
    KeymapPopoverButton* m_hiddenWindowsButton = nullptr;
};

} // namespace quillora
