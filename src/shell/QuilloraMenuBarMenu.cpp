/*
 * Builds the menu-bar extra's menu: show and hide pairs for the window switcher, the Keymap and
 * the launcher, then the tour, the settings window and Quit. The constructor adds each action in
 * the order of `Entry`, so the index each `addEntry` call produces matches the one `set` later
 * writes to. It subscribes to the shortcut settings, the Keymap's enabled flag and the three
 * overlays' visibility, and each signal reruns `refresh`. That keeps key equivalents and the
 * enabled state of every Hide entry current.
 */
#include "shell/QuilloraMenuBarMenu.h"

#include "common/SetupCopy.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"
#include "platform/Processes.h"
#include "switcher/WindowSwitcherOverlayManager.h"

#include <QAction>

namespace quillora {

QuilloraMenuBarMenu::QuilloraMenuBarMenu(SettingsStore& settings, OverlayManager& overlayManager,
                                         KeymapOverlayControl& keymap, WindowSwitcherOverlayManager& windowSwitcher,
                                         platform::Processes& processes, std::function<void()> onShowOnboarding,
                                         std::function<void()> onShowSettings, QWidget* parent)
    : KeyEquivalentMenu(QString(), parent),
      m_settings(settings),
      m_overlayManager(overlayManager),
      m_keymap(keymap),
      m_windowSwitcher(windowSwitcher),
      m_processes(processes),
      m_onShowOnboarding(std::move(onShowOnboarding)),
      m_onShowSettings(std::move(onShowSettings))
{
    // The window switcher moving forward, on the screen under the pointer.
    connect(addEntry(), &QAction::triggered, this,
            [this] { m_windowSwitcher.show(WindowSwitcherDirection::forward, std::nullopt); });
    // Hide Window Switcher cancels the switcher rather than committing a choice.
    connect(addEntry(), &QAction::triggered, this, [this] { m_windowSwitcher.cancel(); });
    // The dividers go between the pairs; the entry order around them has to stay in step with
    // `Entry`, or `refresh` will title and enable the wrong actions.
    addSeparator();
    // The Keymap for the application in front, on the screen under the pointer; the launcher
    // closes first.
    connect(addEntry(), &QAction::triggered, this, [this] {
        m_overlayManager.hide();
        m_keymap.show(std::nullopt, std::nullopt, std::nullopt);
    });
    // Only closes the Keymap; the launcher is left as it is.
    connect(addEntry(), &QAction::triggered, this, [this] { m_keymap.hide(); });
    addSeparator();
    // The launcher on the screen under the pointer.
    connect(addEntry(), &QAction::triggered, this, [this] { m_overlayManager.show(); });
    // Hide Launchpad closes the launcher overlay that Show Launchpad opened.
    connect(addEntry(), &QAction::triggered, this, [this] { m_overlayManager.hide(); });
    addSeparator();
    // Both callbacks are optional; an empty one makes its entry a no-op while it stays enabled.
    connect(addEntry(), &QAction::triggered, this, [this] {
        if (m_onShowOnboarding)
            m_onShowOnboarding();
    });
    connect(addEntry(), &QAction::triggered, this, [this] {
        if (m_onShowSettings)
            m_onShowSettings();
    });
    addSeparator();
    // Quit ends the current application through the platform's process services.
    connect(addEntry(), &QAction::triggered, this, [this] { m_processes.terminateCurrentApplication(); });

    // Shortcut changes refresh the key equivalents shown on the three Show entries.
    connect(&m_settings, &SettingsStore::windowSwitcherShortcutChanged, this, &QuilloraMenuBarMenu::refresh);
    connect(&m_settings, &SettingsStore::keymapShortcutChanged, this, &QuilloraMenuBarMenu::refresh);
    connect(&m_settings, &SettingsStore::launchpadShortcutChanged, this, &QuilloraMenuBarMenu::refresh);
    // The enabled flag decides whether Show Keymap can be chosen.
    connect(&m_settings, &SettingsStore::keymapEnabledChanged, this, &QuilloraMenuBarMenu::refresh);
    // The visibility signals keep each Hide entry enabled only while its overlay is on screen.
    connect(&m_overlayManager, &OverlayManager::isVisibleChanged, this, &QuilloraMenuBarMenu::refresh);
    connect(&m_windowSwitcher, &WindowSwitcherOverlayManager::isVisibleChanged, this, &QuilloraMenuBarMenu::refresh);
    connect(&m_keymap, &KeymapOverlayControl::isVisibleChanged, this, &QuilloraMenuBarMenu::refresh);
    // Gives the freshly added entries their titles and states before the menu is first shown.
    refresh();
}

// Rewrites every entry on each call, so it does not matter which signal triggered it. Show entries
// carry the configured shortcut as key equivalent and, apart from Show Keymap, are always enabled.
// Hide entries have no key equivalent and follow live visibility; for example, with the launcher
// closed, Hide Launchpad is disabled.
void QuilloraMenuBarMenu::refresh()
{
    set(Entry::showWindowSwitcher, QStringLiteral("Show Window Switcher"),
        MenuKeyEquivalent::forShortcut(m_settings.windowSwitcherShortcut()), true);
    set(Entry::hideWindowSwitcher, QStringLiteral("Hide Window Switcher"), std::nullopt, m_windowSwitcher.isVisible());
    set(Entry::showKeymap, QStringLiteral("Show Keymap"), MenuKeyEquivalent::forShortcut(m_settings.keymapShortcut()),
        m_settings.keymapEnabled());
    set(Entry::hideKeymap, QStringLiteral("Hide Keymap"), std::nullopt, m_keymap.isVisible());
    set(Entry::showLaunchpad, QStringLiteral("Show Launchpad"),
        MenuKeyEquivalent::forShortcut(m_settings.launchpadShortcut()), true);
    set(Entry::hideLaunchpad, QStringLiteral("Hide Launchpad"), std::nullopt, m_overlayManager.isVisible());
    set(Entry::getStarted, rawValue(SetupCopy::getStartedCommand), std::nullopt, true);
    set(Entry::settings, QStringLiteral("Settings…"), std::nullopt, true);
    set(Entry::quit, QStringLiteral("Quit"), std::nullopt, true);
}

} // namespace quillora
