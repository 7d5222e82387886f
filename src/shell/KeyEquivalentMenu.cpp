#include "shell/KeyEquivalentMenu.h"

#include "common/AppLocalization.h"

#include <QAction>

namespace quillora {

KeyEquivalentMenu::KeyEquivalentMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{ }

QAction* KeyEquivalentMenu::addEntry()
{
    QAction* action = addAction(QString());
    m_entries.append(action);
    m_keyEquivalents.append(std::nullopt);
    return action;
}

void KeyEquivalentMenu::setEntry(int index, const QString& englishTitle,
                                 const std::optional<MenuKeyEquivalent>& keyEquivalent, bool enabled)
{
    QAction* action = m_entries.value(index);
    if (!action)
        return;
    m_keyEquivalents[index] = keyEquivalent;
    // An ampersand in a translated title is text, not a mnemonic marker.
    QString text = AppLocalization::localizedString(englishTitle);
    text.replace(u'&', QStringLiteral("&&"));
    // The menu draws the text after a tab in its shortcut column. The keys are shown rather than
    // registered as Qt shortcuts: they are the desktop-wide shortcuts, which the shortcut
    // monitors handle.
    if (keyEquivalent)
        text += u'\t' + keyEquivalent->displayText();
    action->setText(text);
    action->setEnabled(enabled);
}

} // namespace quillora
