#pragma once

#include "shell/ShellEnvironment.h"

#include <QLocale>
#include <QObject>

#include <memory>

namespace quillora {

class AppDelegate;
class AppLocalization;
class AppState;
class QuilloraCommands;
class QuilloraMenuBarMenu;

/// The application entry: builds the one composition root and the program's standing
/// interface, the menu-bar extra with its menu and the application menu's commands. The
/// Screen Recording probe ("--check-screen-recording") is answered before this object is made
/// (by the program's `main`), so a probe run builds none of it.
///
/// The menu-bar extra is bound to the user-defaults key "showMenuBarIcon" in both directions:
/// it is inserted exactly while the key reads true (true when missing), and removing it from
/// the status area writes false. The settings store keeps the same key and is told when the
/// key changes under it. A language change re-titles the menus.
///
/// Main thread only.
class QuilloraApp : public QObject {
    Q_OBJECT
public:
    /// In this order: the delegate, the interface language and the stored menu-bar flag; the
    /// root (and the delegate's weak reference to it); the settings store takes the stored
    /// menu-bar flag when it differs; `start` is queued; then the menu-bar extra and the commands.
    explicit QuilloraApp(const ShellEnvironment& environment, QObject* parent = nullptr);
    ~QuilloraApp() override;

    AppDelegate& appDelegate() const { return *m_appDelegate; }
    AppState& appState() const { return *m_appState; }
    AppLocalization& localization() const { return *m_localization; }
    QuilloraMenuBarMenu& menuBarMenu() const { return *m_menuBarMenu; }
    QuilloraCommands& commands() const { return *m_commands; }

    /// The menu-bar flag as stored under "showMenuBarIcon" (true when missing or unreadable).
    bool showMenuBarIcon() const { return m_showMenuBarIcon; }

    /// The locale of the menu-bar extra and the commands: with the system language, the system
    /// localization's identifier (else the current locale); otherwise the chosen language's.
    QLocale sceneLocale() const;

private:
    bool readShowMenuBarIcon() const;
    void storedMenuBarFlagMayHaveChanged();
    void reconcileMenuBarFlag();
    void updateScenes();

    ShellEnvironment m_environment;
    std::unique_ptr<AppDelegate> m_appDelegate;
    std::unique_ptr<AppLocalization> m_localization;
    bool m_showMenuBarIcon = true;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<QuilloraMenuBarMenu> m_menuBarMenu;
    std::unique_ptr<QuilloraCommands> m_commands;
};

} // namespace quillora
