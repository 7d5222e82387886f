#pragma once

#include "common/SetupCopy.h"
#include "input/SettingsStore.h"

#include <QWidget>

#include <functional>

class QLabel;
class QSpacerItem;

namespace quillora {

/// One row of the tour's shortcut cards: a symbol in the accent colour, a label, and at the
/// trailing edge the shortcut as keycap symbols on a soft pill (spoken in words), or a plain
/// "Set Up" while the shortcut is not set. `refresh` reads the shortcut again and re-renders the
/// texts; the owner calls it whenever the setting or the language changes. Main thread.
class OnboardingShortcutRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 18;
    static constexpr int spacing = 14;
    static constexpr int symbolBoxWidth = 30;
    static constexpr qreal symbolPointSize = 22;
    static constexpr int keysPointSize = 16;
    static constexpr int keysHorizontalMargin = 12;
    static constexpr int keysVerticalMargin = 7;
    static constexpr qreal keysCornerRadius = 7;
    static constexpr qreal keysFillOpacity = 0.06;
    static constexpr qreal keysOutlineOpacity = 0.09;

    OnboardingShortcutRow(SetupCopy label, const QString& symbolName, std::function<SettingsStore::Shortcut()> shortcut,
                          QWidget* parent = nullptr);

    void refresh();

    QString symbolName() const { return m_symbolName; }
    QLabel* titleLabel() const { return m_title; }
    /// The shortcut's keycap symbols joined by single spaces; hidden while the shortcut is unset.
    QLabel* keysLabel() const { return m_keys; }
    /// "Set Up"; shown while the shortcut is unset.
    QLabel* setUpLabel() const { return m_setUp; }
    /// The symbol's box in the row's coordinates (painted by the row, no element of its own).
    QRect symbolRect() const;

    /// The text a shortcut shows as: its keycap symbols joined by single spaces.
    static QString keysText(const HotKeyShortcut& shortcut);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    SetupCopy m_label;
    QString m_symbolName;
    std::function<SettingsStore::Shortcut()> m_shortcut;
    QSpacerItem* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_keys = nullptr;
    QLabel* m_setUp = nullptr;
};

} // namespace quillora
