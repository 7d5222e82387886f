#pragma once

#include "shell/KeyEquivalentMenu.h"

#include <functional>

namespace quillora {

class KeymapOverlayControl;
class OverlayManager;
class SettingsStore;
class WindowSwitcherOverlayManager;

/// The application menu: the commands the program adds after the application's information
/// group, shown while it is a regular application: "Get Started…", "Show Window Switcher" and
/// "Show Keymap", with the enabled states and key equivalents of the same entries in the
/// menu-bar menu.
class QuilloraCommands : public KeyEquivalentMenu {
    Q_OBJECT
public:
    enum class Command { getStarted, showWindowSwitcher, showKeymap };

    QuilloraCommands(SettingsStore& settings, OverlayManager& overlayManager, KeymapOverlayControl& keymap,
                     WindowSwitcherOverlayManager& windowSwitcher, std::function<void()> onShowOnboarding,
                     QWidget* parent = nullptr);

    QAction* action(Command command) const { return entryAction(static_cast<int>(command)); }
    std::optional<MenuKeyEquivalent> keyEquivalent(Command command) const
    {
        return entryKeyEquivalent(static_cast<int>(command));
    }

    /// Re-reads titles, enabled states and key equivalents.
    void refresh();

private:
    SettingsStore& m_settings;
    OverlayManager& m_overlayManager;
    KeymapOverlayControl& m_keymap;
    WindowSwitcherOverlayManager& m_windowSwitcher;
    std::function<void()> m_onShowOnboarding;
};

} // namespace quillora
