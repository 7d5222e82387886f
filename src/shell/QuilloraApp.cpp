/*
 * Wires the composition root to the program's standing interface. The menu-bar menu and the
 * commands reach AppState only through weak pointers. The stored "showMenuBarIcon" flag is the
 * reference: a change in the defaults re-reads it and pushes it to the settings store and the
 * status item. A language change refreshes the menus' locale, direction and titles. The destructor
 * detaches the platform's pointers before the owned objects are destroyed.
 */
#include "shell/QuilloraApp.h"

#include "base/Scheduler.h"
#include "base/UserDefaults.h"
#include "common/AppLocalization.h"
#include "common/MenuBarIcon.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapOverlayManager.h"
#include "platform/Application.h"
#include "platform/Platform.h"
#include "platform/StatusItem.h"
#include "shell/AppDelegate.h"
#include "shell/AppState.h"
#include "shell/QuilloraCommands.h"
#include "shell/QuilloraMenuBarMenu.h"

#include <QPointer>

namespace quillora {

namespace {

// The key that both the user defaults and the settings store hold for the menu-bar flag.
const QString kShowMenuBarIcon = QStringLiteral("showMenuBarIcon");

} // namespace

QuilloraApp::QuilloraApp(const ShellEnvironment& environment, QObject* parent)
    : QObject(parent),
      m_environment(environment)
{
    platform::Platform& platform = m_environment.platform;

    m_appDelegate = std::make_unique<AppDelegate>(*platform.application);
    m_localization = std::make_unique<AppLocalization>(m_environment.defaults);
    // KeyEquivalentMenu looks titles up through the shared instance, so it is set before any menu
    // is built.
    AppLocalization::setShared(m_localization.get());
    m_showMenuBarIcon = readShowMenuBarIcon();
    // Only this key matters here; a notification that leaves the value unchanged is dropped
    // further on.
    connect(&m_environment.defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == kShowMenuBarIcon)
            storedMenuBarFlagMayHaveChanged();
    });

    m_appState = std::make_unique<AppState>(m_environment, *m_localization);
    m_appDelegate->appState = m_appState.get();
    // The stored flag wins over the settings store.
    reconcileMenuBarFlag();

    // Whichever comes first, this or the delegate's launch callback, starts the program.
    QPointer<AppState> state(m_appState.get());
    // The weak pointer makes the queued start a no-op if the state is destroyed before the task
    // runs.
    m_environment.scheduler.post([state] {
        if (state)
            state->start();
    });

    // The menu callbacks do nothing once the state is gone.
    QPointer<AppState> weakState(m_appState.get());
    auto showOnboarding = [weakState] {
        if (weakState)
            weakState->showOnboarding();
    };
    auto showSettings = [weakState] {
        if (weakState)
            weakState->showSettings();
    };
    m_menuBarMenu = std::make_unique<QuilloraMenuBarMenu>(
        m_appState->settings(), m_appState->overlayManager(), m_appState->keymapOverlayManager(),
        m_appState->windowSwitcherOverlayManager(), *platform.processes, showOnboarding, showSettings);
    m_commands = std::make_unique<QuilloraCommands>(m_appState->settings(), m_appState->overlayManager(),
                                                    m_appState->keymapOverlayManager(),
                                                    m_appState->windowSwitcherOverlayManager(), showOnboarding);

    platform::StatusItem& statusItem = *platform.statusItem;
    statusItem.setIcon(MenuBarIcon::image(), true);
    statusItem.setAccessibilityLabel(QStringLiteral("Quillora"));
    statusItem.setMenu(m_menuBarMenu.get());
    // Writing false triggers valueChanged, which passes the flag to the settings store and removes
    // the item through updateScenes.
    connect(&statusItem, &platform::StatusItem::removedByUser, this,
            [this] { m_environment.defaults.setBool(kShowMenuBarIcon, false); });
    // Only logs: the item is still set up, and settings remain reachable by a link or a second
    // launch.
    if (!statusItem.isAvailable())
        qCInfo(lcShell,
               "This desktop shows no status items: the menu-bar icon is not visible. "
               "Open a quillora://settings link or start the program again to reach the settings.");
    platform.application->setMainMenu(m_commands.get());

    connect(m_localization.get(), &AppLocalization::languageChanged, this, &QuilloraApp::updateScenes);
    updateScenes();
}

QuilloraApp::~QuilloraApp()
{
    platform::Platform& platform = m_environment.platform;
    // The status item and application are not owned here, so they drop the menus this object is
    // about to destroy, and the delegate drops its state pointer.
    platform.statusItem->setMenu(nullptr);
    platform.application->setMainMenu(nullptr);
    m_appDelegate->appState = nullptr;
}

bool QuilloraApp::readShowMenuBarIcon() const
{
    // A missing or unreadable value counts as true.
    return m_environment.defaults.boolValue(kShowMenuBarIcon).value_or(true);
}

void QuilloraApp::storedMenuBarFlagMayHaveChanged()
{
    const bool stored = readShowMenuBarIcon();
    // Repeated notifications carrying the same value stop here, which also ends the echo when the
    // settings store writes the key back.
    if (stored == m_showMenuBarIcon)
        return;
    m_showMenuBarIcon = stored;
    reconcileMenuBarFlag();
    updateScenes();
}

void QuilloraApp::reconcileMenuBarFlag()
{
    // The settings store writes the same key while it is built: nothing to tell it before then.
    if (!m_appState)
        return;
    SettingsStore& settings = m_appState->settings();
    // Writing only on a difference avoids a needless store write and the notification it would
    // cause.
    if (settings.showMenuBarIcon() != m_showMenuBarIcon)
        settings.setShowMenuBarIcon(m_showMenuBarIcon);
}

QLocale QuilloraApp::sceneLocale() const
{
    const AppLanguage language = m_localization->language();
    // A chosen language gives its locale by name. The system language takes the system identifier
    // when there is one, else the current default locale.
    if (language != AppLanguage::System)
        return QLocale(toString(language));
    if (const auto identifier = AppLocalization::systemResourceIdentifier())
        return QLocale(*identifier);
    return QLocale();
}

void QuilloraApp::updateScenes()
{
    // A defaults change during AppState's construction can arrive before the menus exist; then
    // only the status item's insertion is updated.
    if (m_menuBarMenu) {
        const QLocale locale = sceneLocale();
        const Qt::LayoutDirection direction = m_localization->layoutDirection();
        // Both menus get the same locale and direction before they re-title.
        for (QMenu* menu : {static_cast<QMenu*>(m_menuBarMenu.get()), static_cast<QMenu*>(m_commands.get())}) {
            menu->setLocale(locale);
            menu->setLayoutDirection(direction);
        }
        m_menuBarMenu->refresh();
        m_commands->refresh();
    }
    // Runs on every update, including at start, so insertion always follows the stored flag.
    m_environment.platform.statusItem->setInserted(m_showMenuBarIcon);
}

} // namespace quillora
