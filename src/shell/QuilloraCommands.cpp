/*
 * Builds the application menu's three commands, "Get Started…", "Show Window Switcher" and "Show
 * Keymap", and keeps their titles, key equivalents and enabled states in step with the settings.
 * The constructor adds the entries and wires their actions, then re-reads everything through
 * `refresh` whenever a relevant setting changes.
 */
#include "shell/QuilloraCommands.h"

#include "common/SetupCopy.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"
#include "switcher/WindowSwitcherOverlayManager.h"

#include <QAction>

namespace quillora {

QuilloraCommands::QuilloraCommands(SettingsStore& settings, OverlayManager& overlayManager,
                                   KeymapOverlayControl& keymap, WindowSwitcherOverlayManager& windowSwitcher,
                                   std::function<void()> onShowOnboarding, QWidget* parent)
    : KeyEquivalentMenu(QStringLiteral("Quillora"), parent),
      m_settings(settings),
      m_overlayManager(overlayManager),
      m_keymap(keymap),
      m_windowSwitcher(windowSwitcher),
      m_onShowOnboarding(std::move(onShowOnboarding))
{
    // Entries are added in the order of `Command` (getStarted, showWindowSwitcher, showKeymap), so
    // the indices `refresh` passes to `setEntry` land on these actions. The onboarding callback
    // may be empty, and then the entry does nothing.
    connect(addEntry(), &QAction::triggered, this, [this] {
        if (m_onShowOnboarding)
            m_onShowOnboarding();
    });
    // No screen is given, so the switcher opens on the screen under the pointer, moving forward.
    connect(addEntry(), &QAction::triggered, this,
            [this] { m_windowSwitcher.show(WindowSwitcherDirection::forward, std::nullopt); });
    // As the menu-bar menu's "Show Keymap": the launcher closes first.
    connect(addEntry(), &QAction::triggered, this, [this] {
        m_overlayManager.hide();
        m_keymap.show(std::nullopt, std::nullopt, std::nullopt);
    });

    // Any change to a shortcut or to the Keymap's enabled flag rebuilds all three entries at once.
    connect(&m_settings, &SettingsStore::windowSwitcherShortcutChanged, this, &QuilloraCommands::refresh);
    connect(&m_settings, &SettingsStore::keymapShortcutChanged, this, &QuilloraCommands::refresh);
    connect(&m_settings, &SettingsStore::keymapEnabledChanged, this, &QuilloraCommands::refresh);
    // Fills titles and key equivalents right away, since the entries are created without them.
    refresh();
}

void QuilloraCommands::refresh()
{
    // Get Started has no key equivalent and is always enabled.
    setEntry(static_cast<int>(Command::getStarted), rawValue(SetupCopy::getStartedCommand), std::nullopt, true);
    setEntry(static_cast<int>(Command::showWindowSwitcher), QStringLiteral("Show Window Switcher"),
             MenuKeyEquivalent::forShortcut(m_settings.windowSwitcherShortcut()), true);
    // Show Keymap is greyed out while the Keymap is turned off in the settings, even though its
    // shortcut still shows.
    setEntry(static_cast<int>(Command::showKeymap), QStringLiteral("Show Keymap"),
             MenuKeyEquivalent::forShortcut(m_settings.keymapShortcut()), m_settings.keymapEnabled());
}

} // namespace quillora
