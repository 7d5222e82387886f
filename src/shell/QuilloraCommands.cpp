#include "shell/QuilloraCommands.h"

#include "common/SetupCopy.h"
#include "input/SettingsStore.h"
#include "switcher/WindowSwitcherOverlayManager.h"

#include <QAction>

namespace quillora {

QuilloraCommands::QuilloraCommands(SettingsStore& settings, WindowSwitcherOverlayManager& windowSwitcher,
                                   std::function<void()> onShowOnboarding, QWidget* parent)
    : KeyEquivalentMenu(QStringLiteral("Quillora"), parent),
      m_settings(settings),
      m_windowSwitcher(windowSwitcher),
      m_onShowOnboarding(std::move(onShowOnboarding))
{
    connect(addEntry(), &QAction::triggered, this, [this] {
        if (m_onShowOnboarding)
            m_onShowOnboarding();
    });
    connect(addEntry(), &QAction::triggered, this,
            [this] { m_windowSwitcher.show(WindowSwitcherDirection::forward, std::nullopt); });
    addEntry(); // Show Keymap: wired with the Keymap

    connect(&m_settings, &SettingsStore::windowSwitcherShortcutChanged, this, &QuilloraCommands::refresh);
    connect(&m_settings, &SettingsStore::keymapShortcutChanged, this, &QuilloraCommands::refresh);
    connect(&m_settings, &SettingsStore::keymapEnabledChanged, this, &QuilloraCommands::refresh);
    refresh();
}

void QuilloraCommands::refresh()
{
    // Until the Keymap exists there is nothing of its to show.
    const bool hasKeymap = false;

    setEntry(static_cast<int>(Command::getStarted), rawValue(SetupCopy::getStartedCommand), std::nullopt, true);
    setEntry(static_cast<int>(Command::showWindowSwitcher), QStringLiteral("Show Window Switcher"),
             MenuKeyEquivalent::forShortcut(m_settings.windowSwitcherShortcut()), true);
    setEntry(static_cast<int>(Command::showKeymap), QStringLiteral("Show Keymap"),
             MenuKeyEquivalent::forShortcut(m_settings.keymapShortcut()), hasKeymap && m_settings.keymapEnabled());
}

} // namespace quillora
