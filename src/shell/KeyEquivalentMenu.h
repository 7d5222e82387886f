#pragma once

#include "shell/MenuKeyEquivalent.h"

#include <QList>
#include <QMenu>

#include <optional>

namespace quillora {

/// A menu of entries with localized titles and optional key equivalents, which the menu shows
/// in its shortcut column. The entries are numbered in the order they were added.
class KeyEquivalentMenu : public QMenu {
    Q_OBJECT
public:
    explicit KeyEquivalentMenu(const QString& title, QWidget* parent = nullptr);

    QAction* entryAction(int index) const { return m_entries.value(index); }
    std::optional<MenuKeyEquivalent> entryKeyEquivalent(int index) const { return m_keyEquivalents.value(index); }

protected:
    /// Adds an entry at the end of the menu; returns its action.
    QAction* addEntry();
    /// Shows the English title in the interface language with the key equivalent, if any.
    void setEntry(int index, const QString& englishTitle, const std::optional<MenuKeyEquivalent>& keyEquivalent,
                  bool enabled);

private:
    QList<QAction*> m_entries;
    QList<std::optional<MenuKeyEquivalent>> m_keyEquivalents;
};

} // namespace quillora
