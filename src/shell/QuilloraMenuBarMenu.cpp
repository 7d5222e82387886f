#include "shell/QuilloraMenuBarMenu.h"

#include "common/SetupCopy.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayManager.h"
#include "platform/Processes.h"

#include <QAction>

namespace quillora {

QuilloraMenuBarMenu::QuilloraMenuBarMenu(SettingsStore& settings, OverlayManager& overlayManager,
                                         platform::Processes& processes, std::function<void()> onShowOnboarding,
                                         std::function<void()> onShowSettings, QWidget* parent)
    : KeyEquivalentMenu(QString(), parent),
      m_settings(settings),
      m_overlayManager(overlayManager),
      m_processes(processes),
      m_onShowOnboarding(std::move(onShowOnboarding)),
      m_onShowSettings(std::move(onShowSettings))
{
    addEntry(); // Show Window Switcher
    addEntry(); // Hide Window Switcher
    addSeparator();
    addEntry(); // Show Keymap
    addEntry(); // Hide Keymap
    addSeparator();
    // The launcher on the screen under the pointer.
    connect(addEntry(), &QAction::triggered, this, [this] { m_overlayManager.show(); });
    connect(addEntry(), &QAction::triggered, this, [this] { m_overlayManager.hide(); });
    addSeparator();
    connect(addEntry(), &QAction::triggered, this, [this] {
        if (m_onShowOnboarding)
            m_onShowOnboarding();
    });
    connect(addEntry(), &QAction::triggered, this, [this] {
        if (m_onShowSettings)
            m_onShowSettings();
    });
    addSeparator();
    connect(addEntry(), &QAction::triggered, this, [this] { m_processes.terminateCurrentApplication(); });
    // The window switcher's and the Keymap's entries are wired with their overlay managers.

    connect(&m_settings, &SettingsStore::windowSwitcherShortcutChanged, this, &QuilloraMenuBarMenu::refresh);
    connect(&m_settings, &SettingsStore::keymapShortcutChanged, this, &QuilloraMenuBarMenu::refresh);
    connect(&m_settings, &SettingsStore::launchpadShortcutChanged, this, &QuilloraMenuBarMenu::refresh);
    connect(&m_settings, &SettingsStore::keymapEnabledChanged, this, &QuilloraMenuBarMenu::refresh);
    connect(&m_overlayManager, &OverlayManager::isVisibleChanged, this, &QuilloraMenuBarMenu::refresh);
    refresh();
}

void QuilloraMenuBarMenu::refresh()
{
    // Until the window switcher and the Keymap exist there is nothing of theirs to show or hide.
    const bool hasWindowSwitcher = false;
    const bool hasKeymap = false;

    set(Entry::showWindowSwitcher, QStringLiteral("Show Window Switcher"),
        MenuKeyEquivalent::forShortcut(m_settings.windowSwitcherShortcut()), hasWindowSwitcher);
    set(Entry::hideWindowSwitcher, QStringLiteral("Hide Window Switcher"), std::nullopt, false);
    set(Entry::showKeymap, QStringLiteral("Show Keymap"), MenuKeyEquivalent::forShortcut(m_settings.keymapShortcut()),
        hasKeymap && m_settings.keymapEnabled());
    set(Entry::hideKeymap, QStringLiteral("Hide Keymap"), std::nullopt, false);
    set(Entry::showLaunchpad, QStringLiteral("Show Launchpad"),
        MenuKeyEquivalent::forShortcut(m_settings.launchpadShortcut()), true);
    set(Entry::hideLaunchpad, QStringLiteral("Hide Launchpad"), std::nullopt, m_overlayManager.isVisible());
    set(Entry::getStarted, rawValue(SetupCopy::getStartedCommand), std::nullopt, true);
    set(Entry::settings, QStringLiteral("Settings…"), std::nullopt, true);
    set(Entry::quit, QStringLiteral("Quit"), std::nullopt, true);
}

} // namespace quillora
