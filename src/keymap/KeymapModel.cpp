/*
 * KeymapModel is a front for the Keymap's logic. It owns one KeymapModelState and the parts that
 * work on it, builds each part with references to the state and to the parts made before it, and
 * forwards every call either to the part that handles it or to the state. The constructor notes
 * the application in front now and follows later activations through the workspace's signal. The
 * destructor ends that connection and cancels the hold timers before the state and parts are
 * destroyed.
 */
#include "keymap/KeymapModel.h"

#include "keymap/KeymapFavorites.h"
#include "keymap/KeymapHoldAndTap.h"
#include "keymap/KeymapJumps.h"
#include "keymap/KeymapModelState.h"
#include "keymap/KeymapModes.h"
#include "keymap/KeymapPresentation.h"
#include "keymap/KeymapRunningApps.h"
#include "keymap/KeymapWindowPages.h"
#include "platform/Workspace.h"

namespace quillora {

// Each part is handed references to the state and to the parts listed before it, so those must
// exist when it is made; for example, KeymapHoldAndTap takes favourites and jumps, and the modes
// and the presentation take hold-and-tap, window pages and running apps.
KeymapModel::KeymapModel(AppStore& appStore, UserDefaults& defaults, std::function<bool()> centerPointerOnSwitch,
                         OpenApplication openApplication, const Services& services, QObject* parent)
    : QObject(parent),
      m_state(std::make_unique<KeymapModelState>(*this, appStore, defaults, std::move(centerPointerOnSwitch),
                                                 std::move(openApplication), services)),
      m_runningApps(std::make_unique<KeymapRunningApps>(*m_state)),
      m_favorites(std::make_unique<KeymapFavorites>(*m_state, *m_runningApps)),
      m_jumps(std::make_unique<KeymapJumps>(*m_state, *m_favorites)),
      m_holdAndTap(std::make_unique<KeymapHoldAndTap>(*m_state, *m_favorites, *m_jumps)),
      m_windowPages(std::make_unique<KeymapWindowPages>(*m_state, *m_holdAndTap)),
      m_modes(std::make_unique<KeymapModes>(*m_state, *m_holdAndTap, *m_windowPages, *m_runningApps)),
      m_presentation(std::make_unique<KeymapPresentation>(*m_state, *m_holdAndTap, *m_windowPages, *m_runningApps))
{
    // The application in front at construction is noted at once, without waiting for the first
    // activation signal; with none in front, nothing is noted.
    const std::optional<platform::RunningApplication> front = m_state->workspace.frontmostApplication();
    if (front)
        m_presentation->noteActivation(*front);

    // The connection's context ends it with the model, so the observer never outlives it.
    connect(&m_state->workspace, &platform::Workspace::didActivateApplication, this,
            [this](const platform::RunningApplication& application) { m_presentation->noteActivation(application); });
}

KeymapModel::~KeymapModel()
{
    // The observer goes first: nothing reaches the parts while they are taken down.
    disconnect(&m_state->workspace, nullptr, this, nullptr);
    // The pending preview refresh and hold work item are cancelled here, in the body, while the
    // parts they would reach still exist.
    m_state->hold.previewRefreshTimer.cancel();
    m_state->hold.holdPreviewWorkItem.cancel();
}

// Published and owned ------------------------------------------------------------------------

KeymapMode KeymapModel::mode() const { return m_state->mode; }
// These reads return references into m_state, valid as long as the model lives.
bool KeymapModel::isWindowsModeAvailable() const { return m_state->isWindowsModeAvailable; }
const KeyboardLayout& KeymapModel::layout() const { return m_state->layout; }
const QString& KeymapModel::activeApplicationName() const { return m_state->activeApplicationName; }
const std::optional<ApplicationItem>& KeymapModel::activeApplication() const { return m_state->activeApplication; }
const KeymapModel::Page& KeymapModel::windowsByKeyCode() const { return m_state->windowsByKeyCode; }
int KeymapModel::windowPageIndex() const { return m_state->windowPageIndex; }
const QList<KeymapModel::Page>& KeymapModel::windowPages() const { return m_state->windowPages; }
bool KeymapModel::hasHiddenWindowsForActiveApplication() const
{
    return m_state->hasHiddenWindowsForActiveApplication;
}
const QHash<quint16, ApplicationItem>& KeymapModel::appsByKeyCode() const { return m_state->appsByKeyCode; }
const QMap<quint16, QString>& KeymapModel::favoriteAppIDsByKeyCode() const
{
    return m_state->favoriteAppIDsByKeyCode;
}
const QSet<QString>& KeymapModel::runningAppIDs() const { return m_state->runningAppIDs; }
bool KeymapModel::hasAccessibilityAccess() const { return m_state->hasAccessibilityAccess; }
bool KeymapModel::isCapsLockOn() const { return m_state->isCapsLockOn; }
// Setters on the model go through the state's own setters, where the state may react; setPresented
// and setWindowPreviewsEnabled below assign the fields directly.
void KeymapModel::setCapsLockOn(bool on) { m_state->setCapsLockOn(on); }
bool KeymapModel::allowsModeAnimation() const { return m_state->allowsModeAnimation; }
void KeymapModel::setAllowsModeAnimation(bool allows) { m_state->setAllowsModeAnimation(allows); }
bool KeymapModel::isAppPickerPresented() const { return m_state->isAppPickerPresented; }
void KeymapModel::setAppPickerPresented(bool presented) { m_state->setAppPickerPresented(presented); }
bool KeymapModel::showsFullFavoriteKeyboard() const { return m_state->showsFullFavoriteKeyboard; }
void KeymapModel::setShowsFullFavoriteKeyboard(bool shows) { m_state->setShowsFullFavoriteKeyboard(shows); }

// The stores are handed out as mutable references owned by the state; callers change them in
// place.
KeyPressStateStore& KeymapModel::keyPressStates() { return m_state->keyPressStates; }
KeymapPreviewState& KeymapModel::previewState() { return m_state->previewState; }
KeymapWindowPreviewState& KeymapModel::windowPreviews() { return m_state->windowPreviews; }
WindowShortcutBindingStore& KeymapModel::windowBindings() { return m_state->windowBindings; }
HiddenKeymapWindowStore& KeymapModel::hiddenWindowStore() { return m_state->hiddenWindowStore; }
RunningAppBindingStore& KeymapModel::runningAppBindings() { return m_state->runningAppBindings; }
FavoriteAppBindingStore& KeymapModel::favoriteBindings() { return m_state->favoriteBindings; }
// The state holds the application store by reference, so it comes back mutable even from a const
// model.
AppStore& KeymapModel::appStore() const { return m_state->appStore; }

bool KeymapModel::isPresented() const { return m_state->isPresented; }
void KeymapModel::setPresented(bool presented) { m_state->isPresented = presented; }
bool KeymapModel::windowPreviewsEnabled() const { return m_state->windowPreviewsEnabled; }
void KeymapModel::setWindowPreviewsEnabled(bool enabled) { m_state->windowPreviewsEnabled = enabled; }
const KeymapModel::OpenApplication& KeymapModel::openApplication() const { return m_state->openApplication; }
const std::function<bool()>& KeymapModel::centerPointerOnSwitch() const { return m_state->centerPointerOnSwitch; }
const std::optional<platform::RunningApplication>& KeymapModel::activeRunningApplication() const
{
    return m_state->activeRunningApplication;
}
const QList<KeymapWindow>& KeymapModel::discoveredWindows() const { return m_state->discoveredWindows; }
const std::optional<platform::RunningApplication>& KeymapModel::lastExternalApplication() const
{
    return m_state->lastExternalApplication;
}
// Hold tracking is offered both read-only and mutable; the mutable one lets callers change the
// state's timers and work items.
const KeymapModel::HoldTracking& KeymapModel::holdTracking() const { return m_state->hold; }
KeymapModel::HoldTracking& KeymapModel::holdTracking() { return m_state->hold; }
WorkQueue& KeymapModel::directPreviewPrefetchQueue() { return m_state->directPreviewPrefetchQueue; }
WorkQueue& KeymapModel::previewRefreshQueue() { return m_state->previewRefreshQueue; }

// Presentation ---------------------------------------------------------------------------------

void KeymapModel::prepareForPresentation(KeyboardLegendStyle legendStyle,
                                         const std::optional<platform::RunningApplication>& targetApplication)
{
    // Presentation setup and accessibility requests are handled by KeymapPresentation.
    m_presentation->prepareForPresentation(legendStyle, targetApplication);
}

void KeymapModel::requestAccessibilityAccess() { m_presentation->requestAccessibilityAccess(); }
bool KeymapModel::isQuillora(const std::optional<platform::RunningApplication>& application) const
{
    // The state itself judges whether an application is Quillora.
    return m_state->isQuillora(application);
}

// Modes ----------------------------------------------------------------------------------------

KeymapMode KeymapModel::nextMode() const { return m_modes->nextMode(); }
// Mode order, the menu's modes and mode changes are handled by KeymapModes.
QList<KeymapMode> KeymapModel::menuModes() const { return m_modes->menuModes(); }
void KeymapModel::toggleMode() { m_modes->toggleMode(); }
void KeymapModel::selectMode(KeymapMode mode) { m_modes->selectMode(mode); }

// Window pages and hidden windows ----------------------------------------------------------------

int KeymapModel::windowCount() const { return m_windowPages->windowCount(); }
// Returns what the window pages report for the step.
bool KeymapModel::moveWindowPage(int step) { return m_windowPages->moveWindowPage(step); }
void KeymapModel::refreshWindowPreviewsIfPresented() { m_windowPages->refreshWindowPreviewsIfPresented(); }
// Hiding, restoring and assigning windows are all handled by the window pages.
void KeymapModel::hideFromKeymap(const KeymapWindow& window) { m_windowPages->hideFromKeymap(window); }
void KeymapModel::restoreHiddenWindowsForActiveApplication()
{
    m_windowPages->restoreHiddenWindowsForActiveApplication();
}
void KeymapModel::assignVisibleWindows(const ApplicationItem& application, std::optional<quint32> activeWindowID)
{
    m_windowPages->assignVisibleWindows(application, activeWindowID);
}
void KeymapModel::setWindowPages(const QList<Page>& pages) { m_windowPages->setWindowPages(pages); }

// Running applications -------------------------------------------------------------------------

void KeymapModel::refreshRunningAppIDs() { m_runningApps->refreshRunningAppIDs(); }
// Running applications and their bindings are refreshed by KeymapRunningApps; the free shortcut
// keys and pinned favourite bindings below are computed by the state.
void KeymapModel::refreshRunningAppsBindings() { m_runningApps->refreshRunningAppsBindings(); }
QList<quint16> KeymapModel::availableShortcutKeyCodes() const { return m_state->availableShortcutKeyCodes(); }
QHash<QString, quint16> KeymapModel::favoritePinnedBindings(const QList<ApplicationItem>& apps) const
{
    return m_state->favoritePinnedBindings(apps);
}

// Jumps ----------------------------------------------------------------------------------------

bool KeymapModel::performShortcut(quint16 keyCode, const QList<ApplicationItem>& apps, const Dismiss& dismiss)
{
    // Shortcuts, activation, opening and quitting go to KeymapJumps, with the caller's dismiss
    // passed through.
    return m_jumps->performShortcut(keyCode, apps, dismiss);
}
void KeymapModel::activate(const KeymapWindow& window, const Dismiss& dismiss) { m_jumps->activate(window, dismiss); }
void KeymapModel::open(const ApplicationItem& app, const Dismiss& dismiss, bool launchImmediately)
{
    m_jumps->open(app, dismiss, launchImmediately);
}
void KeymapModel::quitActiveApplication(const Dismiss& dismiss) { m_jumps->quitActiveApplication(dismiss); }
void KeymapModel::quit(const ApplicationItem& app, const Dismiss& dismiss) { m_jumps->quit(app, dismiss); }
std::optional<platform::RunningApplication> KeymapModel::runningApplication(const ApplicationItem& app) const
{
    return m_jumps->runningApplication(app);
}
void KeymapModel::openApplicationThroughWorkspace(platform::Workspace& workspace, Scheduler& scheduler,
                                                  const ApplicationItem& app, OpenApplicationCompletion completion)
{
    // Uses nothing of this model: the workspace and scheduler come from the caller.
    KeymapJumps::openApplicationThroughWorkspace(workspace, scheduler, app, std::move(completion));
}

// Hold and tap ---------------------------------------------------------------------------------

void KeymapModel::cancelHoldTracking() { m_holdAndTap->cancelHoldTracking(); }
bool KeymapModel::beginHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps)
{
    // Begin, resolve and the key's up or down notices all go to KeymapHoldAndTap, which keeps its
    // tracking in the state's hold.
    return m_holdAndTap->beginHoldOrTap(keyCode, apps);
}
bool KeymapModel::resolveHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps, const Dismiss& dismiss)
{
    return m_holdAndTap->resolveHoldOrTap(keyCode, apps, dismiss);
}
void KeymapModel::holdKeyMayBeUp(quint16 keyCode) { m_holdAndTap->holdKeyMayBeUp(keyCode); }
void KeymapModel::holdKeyIsStillDown(quint16 keyCode) { m_holdAndTap->holdKeyIsStillDown(keyCode); }
bool KeymapModel::isHolding(quint16 keyCode) const { return m_holdAndTap->isHolding(keyCode); }
bool KeymapModel::beginHeldPreview(quint16 keyCode, const QList<ApplicationItem>& apps)
{
    // The held preview is started by hold-and-tap, for the key and the applications given.
    return m_holdAndTap->beginHeldPreview(keyCode, apps);
}

// Favourites -----------------------------------------------------------------------------------

std::optional<ApplicationItem> KeymapModel::favoriteApp(quint16 keyCode, const QList<ApplicationItem>& apps) const
{
    // Looking up, assigning and removing favourites go to KeymapFavorites.
    return m_favorites->favoriteApp(keyCode, apps);
}
bool KeymapModel::isFavoriteRunning(const ApplicationItem& app) const { return m_favorites->isFavoriteRunning(app); }
void KeymapModel::assignFavorite(const ApplicationItem& app, quint16 keyCode)
{
    m_favorites->assignFavorite(app, keyCode);
}
// Removing is by key code.
void KeymapModel::removeFavorite(quint16 keyCode) { m_favorites->removeFavorite(keyCode); }

} // namespace quillora
