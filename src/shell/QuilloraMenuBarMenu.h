#pragma once

#include "shell/KeyEquivalentMenu.h"

#include <functional>

namespace quillora {

class KeymapOverlayControl;
class OverlayManager;
class SettingsStore;
class WindowSwitcherOverlayManager;

namespace platform {
class Processes;
}

/// The menu of the menu-bar extra: show and hide entries for the window switcher, the Keymap
/// and the launcher, the tour, the settings window and Quit. Titles, enabled states and key
/// equivalents follow the observed settings and overlays; `refresh` re-reads them all.
class QuilloraMenuBarMenu : public KeyEquivalentMenu {
    Q_OBJECT
public:
    /// Top to bottom; dividers sit between the pairs and before Quit.
    enum class Entry {
        showWindowSwitcher,
        hideWindowSwitcher,
        showKeymap,
        hideKeymap,
        showLaunchpad,
        hideLaunchpad,
        getStarted,
        settings,
        quit,
    };

    QuilloraMenuBarMenu(SettingsStore& settings, OverlayManager& overlayManager, KeymapOverlayControl& keymap,
                        WindowSwitcherOverlayManager& windowSwitcher, platform::Processes& processes,
                        std::function<void()> onShowOnboarding, std::function<void()> onShowSettings,
                        QWidget* parent = nullptr);

    QAction* action(Entry entry) const { return entryAction(static_cast<int>(entry)); }
    /// The key equivalent the entry shows, if any.
    std::optional<MenuKeyEquivalent> keyEquivalent(Entry entry) const
    {
        return entryKeyEquivalent(static_cast<int>(entry));
    }

    /// Re-reads titles (in the interface language), enabled states and key equivalents.
    void refresh();

private:
    void set(Entry entry, const QString& englishTitle, const std::optional<MenuKeyEquivalent>& keyEquivalent,
             bool enabled)
    {
        setEntry(static_cast<int>(entry), englishTitle, keyEquivalent, enabled);
    }

    SettingsStore& m_settings;
    OverlayManager& m_overlayManager;
    KeymapOverlayControl& m_keymap;
    WindowSwitcherOverlayManager& m_windowSwitcher;
    platform::Processes& m_processes;
    std::function<void()> m_onShowOnboarding;
    std::function<void()> m_onShowSettings;
};

} // namespace quillora
