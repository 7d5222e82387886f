/*
 * Holds the state shared by the Keymap model's parts and the setters of its published fields. The
 * constructor reads the platform services: it builds the keyboard in the modern legend style,
 * reads Accessibility trust and Caps Lock, and creates the thumbnail cache with a capture closure
 * over the window provider. It substitutes a workspace opener when no `openApplication` is given,
 * builds the four binding stores over the same defaults and two preview queues, and finally loads
 * the favourites. Every setter compares first, assigns, then emits the model's signal, so
 * listeners read the new value and nothing fires on an unchanged value. Application records
 * compare field by field, not by id.
 */
#include "keymap/KeymapModelState.h"

#include "common/AppLocalization.h"
#include "common/KeyboardPhysicalLayout.h"
#include "input/KeyEventCodes.h"
#include "keymap/KeymapShortcutKeys.h"
#include "platform/EventTaps.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "windows/KeymapWindowProvider.h"

#include <utility>

namespace quillora {

namespace {

// `==` of application records looks at the id alone; a renamed or moved bundle is a change the
// views must hear of.
bool identical(const std::optional<ApplicationItem>& a, const std::optional<ApplicationItem>& b)
{
    // Two empty values are identical and an empty one never matches a present one; two present
    // records go through `isIdenticalTo`, so a renamed bundle with the same id still counts as a
    // change.
    return a.has_value() == b.has_value() && (!a || a->isIdenticalTo(*b));
}

bool identical(const QHash<quint16, ApplicationItem>& a, const QHash<quint16, ApplicationItem>& b)
{
    // With equal sizes, finding every key of `a` in `b` proves that the key sets are equal, so `b`
    // needs no second pass.
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd() || !other->isIdenticalTo(it.value()))
            return false;
    }
    return true;
}

// Assigns only when the value differs and reports whether it did; the setters emit only on true,
// after the assignment.
template <typename T>
bool update(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

KeymapModelState::KeymapModelState(KeymapModel& model, AppStore& appStore, UserDefaults& defaults,
                                   std::function<bool()> centerPointerOnSwitch,
                                   KeymapModel::OpenApplication openApplication, const KeymapModel::Services& services)
    : model(model),
      platform(services.platform),
      workspace(*services.platform.workspace),
      windowProvider(services.windowProvider),
      performanceProfile(services.performanceProfile),
      notifications(services.notifications),
      applicationActivation(services.applicationActivation),
      scheduler(services.scheduler),
      applications(*services.platform.workspace),
      layout(buildLayout(KeyboardLegendStyle::modern)),
      activeApplicationName(noActiveAppName()),
      hasAccessibilityAccess(services.platform.permissions->isAccessibilityTrusted()),
      isCapsLockOn(readCapsLock()),
      windowPreviews(
          KeymapModel::windowPreviewRefreshInterval,
          [provider = &services.windowProvider](quint32 windowID, const QSizeF& maximumSize) {
              // Keeps a pointer to the provider, which the services promise outlives the model.
              return provider->previewImage(windowID, maximumSize);
          },
          services.scheduler, services.clock, services.previewQueueMode),
      appStore(appStore),
      openApplication(openApplication
                          ? std::move(openApplication)
                          : KeymapModel::OpenApplication(
                                [workspace = services.platform.workspace, scheduler = &services.scheduler](
                                    const ApplicationItem& app, KeymapModel::OpenApplicationCompletion completion) {
                                    // Used only when the caller passed an empty opener; it
                                    // captures the platform's workspace and the scheduler, which
                                    // outlive the model.
                                    KeymapModel::openApplicationThroughWorkspace(*workspace, *scheduler, app,
                                                                                 std::move(completion));
                                })),
      windowBindings(defaults),
      hiddenWindowStore(defaults),
      runningAppBindings(defaults),
      favoriteBindings(defaults),
      centerPointerOnSwitch(std::move(centerPointerOnSwitch)),
      // A new key's prefetch need not wait for an older one's capture, hence two at a time.
      directPreviewPrefetchQueue(QString::fromLatin1(KeymapModel::directPreviewPrefetchQueueLabel), 2,
                                 services.scheduler, services.previewQueueMode),
      previewRefreshQueue(QString::fromLatin1(KeymapModel::previewRefreshQueueLabel), 1, services.scheduler,
                          services.previewQueueMode)
{
    // Assigned directly rather than through `setFavoriteAppIDsByKeyCode`, so construction emits no
    // change signal for it.
    favoriteAppIDsByKeyCode = favoriteBindings.load();
}

QString KeymapModelState::noActiveAppName()
{
    // Looked up again on each call, so the text follows the current localization.
    return AppLocalization::localizedString(QStringLiteral("No Active App"));
}

KeyboardLayout KeymapModelState::buildLayout(KeyboardLegendStyle legendStyle) const
{
    platform::InputSources& inputSources = *platform.inputSources;
    // The physical layout comes from the current input sources, which also supply the key legends.
    return KeyboardLayout(currentKeyboardPhysicalLayout(inputSources), legendStyle, inputSources);
}

bool KeymapModelState::readCapsLock() const
{
    // Caps Lock is a single modifier bit of the current flags; any other modifier held leaves the
    // result unchanged.
    return (platform.eventTaps->currentModifierFlags() & ModifierFlag::capsLock) != 0;
}

bool KeymapModelState::isQuillora(const std::optional<platform::RunningApplication>& application) const
{
    // An absent record is never this program.
    if (!application)
        return false;
    const platform::RunningApplication self = workspace.currentApplication();
    // Either match is enough: a record with another process id but the same bundle identifier,
    // such as a second instance, still counts as this program.
    return application->processID == self.processID || application->bundleIdentifier == self.bundleIdentifier;
}

bool KeymapModelState::hasTerminated(const platform::RunningApplication& application) const
{
    if (application.isTerminated)
        return true;
    // The record is a copy taken when it was seen; the workspace knows whether it still runs.
    // A process id taken over by another program counts as the old one gone.
    const std::optional<platform::RunningApplication> now = workspace.runningApplication(application.processID);
    // For example, a record for pid 500 with bundle X, where the workspace now shows pid 500
    // running bundle Y, counts as terminated.
    return !now || now->isTerminated || now->bundleIdentifier != application.bundleIdentifier
        || now->bundlePath != application.bundlePath;
}

QList<quint16> KeymapModelState::availableShortcutKeyCodes() const
{
    // The offered keys depend on the layout held now, so they change after `setLayout`.
    return KeymapShortcutKeys::availableShortcutKeyCodes(layout);
}

QHash<QString, quint16> KeymapModelState::favoritePinnedBindings(const QList<ApplicationItem>& apps) const
{
    return KeymapShortcutKeys::favoritePinnedBindings(apps, favoriteAppIDsByKeyCode);
}

// Published fields ----------------------------------------------------------------------------

void KeymapModelState::setMode(KeymapMode value)
{
    // Returning early here keeps both signals silent for an unchanged mode. `modeWillChange` fires
    // while `mode` still holds the old value, which is the only setter that signals before it
    // assigns.
    if (value == mode)
        return;
    Q_EMIT model.modeWillChange(value);
    mode = value;
    Q_EMIT model.modeChanged(value);
}

void KeymapModelState::setWindowsModeAvailable(bool value)
{
    if (update(isWindowsModeAvailable, value))
        Q_EMIT model.isWindowsModeAvailableChanged(value);
}

void KeymapModelState::setLayout(KeyboardLayout value)
{
    // Comparing before the move keeps the layout untouched, and silent, when it is equal.
    if (layout == value)
        return;
    layout = std::move(value);
    Q_EMIT model.layoutChanged();
}

void KeymapModelState::setActiveApplicationName(const QString& value)
{
    if (update(activeApplicationName, value))
        Q_EMIT model.activeApplicationNameChanged(value);
}

void KeymapModelState::setActiveApplication(const std::optional<ApplicationItem>& value)
{
    // Goes through `identical` because `==` on application records compares the id alone.
    if (identical(activeApplication, value))
        return;
    activeApplication = value;
    Q_EMIT model.activeApplicationChanged();
}

void KeymapModelState::setWindowsByKeyCode(const Page& value)
{
    if (update(windowsByKeyCode, value))
        Q_EMIT model.windowsByKeyCodeChanged();
}

void KeymapModelState::setWindowPageIndex(int value)
{
    // Stores the index as given; keeping it within `windowPages` is left to the callers.
    if (update(windowPageIndex, value))
        Q_EMIT model.windowPageIndexChanged(value);
}

void KeymapModelState::setWindowPages(const QList<Page>& value)
{
    if (update(windowPages, value))
        Q_EMIT model.windowPagesChanged();
}

void KeymapModelState::setHasHiddenWindowsForActiveApplication(bool value)
{
    if (update(hasHiddenWindowsForActiveApplication, value))
        Q_EMIT model.hasHiddenWindowsForActiveApplicationChanged(value);
}

void KeymapModelState::setAppsByKeyCode(const QHash<quint16, ApplicationItem>& value)
{
    // Uses the same per-record comparison as `setActiveApplication`, so a renamed application
    // behind an unchanged key still notifies.
    if (identical(appsByKeyCode, value))
        return;
    appsByKeyCode = value;
    Q_EMIT model.appsByKeyCodeChanged();
}

void KeymapModelState::setFavoriteAppIDsByKeyCode(const QMap<quint16, QString>& value)
{
    // A QMap compares keys and values, so rebinding a key to another id counts as a change.
    if (update(favoriteAppIDsByKeyCode, value))
        Q_EMIT model.favoriteAppIDsByKeyCodeChanged();
}

void KeymapModelState::setRunningAppIDs(const QSet<QString>& value)
{
    if (update(runningAppIDs, value))
        Q_EMIT model.runningAppIDsChanged();
}

void KeymapModelState::setHasAccessibilityAccess(bool value)
{
    if (update(hasAccessibilityAccess, value))
        Q_EMIT model.hasAccessibilityAccessChanged(value);
}

void KeymapModelState::setCapsLockOn(bool value)
{
    if (update(isCapsLockOn, value))
        Q_EMIT model.isCapsLockOnChanged(value);
}

void KeymapModelState::setAllowsModeAnimation(bool value)
{
    if (update(allowsModeAnimation, value))
        Q_EMIT model.allowsModeAnimationChanged(value);
}

void KeymapModelState::setAppPickerPresented(bool value)
{
    if (update(isAppPickerPresented, value))
        Q_EMIT model.isAppPickerPresentedChanged(value);
}

void KeymapModelState::setShowsFullFavoriteKeyboard(bool value)
{
    // Set by the views through the model's property writer; it emits only when the flag actually
    // flips.
    if (update(showsFullFavoriteKeyboard, value))
        Q_EMIT model.showsFullFavoriteKeyboardChanged(value);
}

} // namespace quillora
