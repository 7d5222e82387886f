#pragma once

#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "catalog/ApplicationItem.h"
#include "common/KeyboardLayout.h"
#include "common/KeyboardLegendStyle.h"
#include "common/KeymapMode.h"
#include "keymap/FavoriteAppBindingStore.h"
#include "keymap/HiddenKeymapWindowStore.h"
#include "keymap/KeyPressStateStore.h"
#include "keymap/KeymapPreviewState.h"
#include "keymap/KeymapWindowPreviewState.h"
#include "keymap/RunningAppBindingStore.h"
#include "keymap/WindowShortcutBindingStore.h"
#include "platform/Types.h"
#include "windows/KeymapWindow.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class AppStore;
class ApplicationActivation;
class KeymapFavorites;
class KeymapHoldAndTap;
class KeymapJumps;
class KeymapModes;
class KeymapPresentation;
class KeymapRunningApps;
class KeymapWindowPages;
class KeymapWindowProvider;
struct KeymapModelState;
class NotificationCenter;
class PerformanceProfile;
class UserDefaults;

namespace platform {
struct Platform;
class Workspace;
} // namespace platform

/// The state behind the Keymap panel: the mode, the keyboard drawn, the application the panel is
/// about with its windows spread over pages of keys, the key of every running application, the
/// favourites, and the flags the panel's views read and write.
///
/// `prepareForPresentation` rebuilds everything for the application that was in front before
/// every showing; afterwards switching modes and pages only re-publishes what was computed then,
/// except that entering apps mode chooses the running applications' keys again.
///
/// Each published field has one change signal, emitted after the field holds the new value and
/// only when it changed. Main thread only.
///
/// The model is a thin entry: each call goes to one part (presentation, window pages, modes,
/// running applications, jumps, hold and tap, favourites), and the parts share one state.
class KeymapModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillora::KeymapMode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool isWindowsModeAvailable READ isWindowsModeAvailable NOTIFY isWindowsModeAvailableChanged)
    Q_PROPERTY(QString activeApplicationName READ activeApplicationName NOTIFY activeApplicationNameChanged)
    Q_PROPERTY(int windowPageIndex READ windowPageIndex NOTIFY windowPageIndexChanged)
    Q_PROPERTY(bool hasHiddenWindowsForActiveApplication READ hasHiddenWindowsForActiveApplication NOTIFY
                   hasHiddenWindowsForActiveApplicationChanged)
    Q_PROPERTY(bool hasAccessibilityAccess READ hasAccessibilityAccess NOTIFY hasAccessibilityAccessChanged)
    Q_PROPERTY(bool isCapsLockOn READ isCapsLockOn NOTIFY isCapsLockOnChanged)
    Q_PROPERTY(bool allowsModeAnimation READ allowsModeAnimation WRITE setAllowsModeAnimation NOTIFY
                   allowsModeAnimationChanged)
    Q_PROPERTY(bool isAppPickerPresented READ isAppPickerPresented WRITE setAppPickerPresented NOTIFY
                   isAppPickerPresentedChanged)
    Q_PROPERTY(bool showsFullFavoriteKeyboard READ showsFullFavoriteKeyboard WRITE setShowsFullFavoriteKeyboard NOTIFY
                   showsFullFavoriteKeyboardChanged)

public:
    /// Receives the running application an opening brought forward or launched, or nothing.
    using OpenApplicationCompletion = std::function<void(std::optional<platform::RunningApplication>)>;
    /// Opens an application: brings a running one to the front, launches one that is not running.
    /// The completion is called once, on the main thread.
    using OpenApplication = std::function<void(const ApplicationItem&, OpenApplicationCompletion)>;
    /// Hides the panel; given by whoever starts a jump.
    using Dismiss = std::function<void()>;
    /// One page of windows: the key each window stands on.
    using Page = WindowShortcutBindingStore::Page;

    /// Seconds a window thumbnail is shown again without a new capture.
    static constexpr double windowPreviewRefreshInterval = 2.0;
    /// Seconds between dismissing the panel and acting, so that the panel is gone before another
    /// application comes forward.
    static constexpr double jumpDelay = 0.04;
    /// Seconds a key is held before its preview shows; a release before that is a tap.
    static constexpr double holdThreshold = 0.32;
    /// Every image of the held preview is shrunk to fit this size.
    static constexpr QSizeF heldPreviewMaximumSize{1360, 840};
    /// Seconds from showing a held preview to its first recapture, and between recaptures.
    static constexpr double previewRefreshDelay = 0.16;
    static constexpr double previewRefreshInterval = 0.12;
    static constexpr const char* directPreviewPrefetchQueueLabel = "Quillora.Keymap.HeldPreviewPrefetch";
    static constexpr const char* previewRefreshQueueLabel = "Quillora.Keymap.HeldPreviewRefresh";

    /// What the model uses of the rest of the program; every reference outlives the model.
    struct Services {
        platform::Platform& platform;
        KeymapWindowProvider& windowProvider;
        /// Brings running applications forward (the immediate opening of a favourite).
        ApplicationActivation& applicationActivation;
        /// The process's Keymap session recorder (mode changes are counted there).
        PerformanceProfile& performanceProfile;
        /// The process's notification center (the permission request is posted there).
        NotificationCenter& notifications;
        Scheduler& scheduler;
        const Clock& clock;
        /// How the thumbnail and held-preview queues run; tests run them by hand.
        WorkQueue::Mode previewQueueMode = WorkQueue::Mode::Threads;
    };

    /// The result of one direct-preview prefetch of a held key.
    struct DirectPreviewSnapshot {
        quint16 keyCode = 0;
        quint32 windowID = 0;
        /// None when the capture failed.
        std::optional<QImage> image;
    };

    /// Where a key held on the panel stands: the pending reveal of its preview, the preview's
    /// refresh, and the prefetch of its window image. `cancelHoldTracking` drops all of it.
    struct HoldTracking {
        /// The pending reveal of the held preview.
        ScheduledHandle holdPreviewWorkItem;
        /// The key being held, not yet revealed.
        std::optional<quint16> pendingHoldKeyCode;
        /// The key whose held preview shows.
        std::optional<quint16> revealedHoldKeyCode;
        /// The refresh of the held preview's image.
        ScheduledHandle previewRefreshTimer;
        /// The refresh's capture under way, if any: fires meanwhile are skipped, so that captures
        /// never pile up. It ends with the refresh, which drops its result.
        std::optional<CancellationToken> previewRefreshCapture;
        /// A prefetch result counts only while this still has the value its prefetch began with.
        int directPreviewPrefetchGeneration = 0;
        bool directPreviewPrefetchIsRunning = false;
        std::optional<DirectPreviewSnapshot> prefetchedDirectPreview;
        /// A held preview waiting for its prefetch.
        std::optional<quint16> awaitingDirectPreviewKeyCode;
        /// The held key was reported up, and the report may yet prove half of a repeat.
        bool releaseIsUncertain = false;
        /// The preview came due while the release was uncertain: it shows once the key is known
        /// to be still down.
        bool revealIsDue = false;
        /// The catalog the due preview was scheduled with.
        QList<ApplicationItem> revealApps;
    };

    /// Builds the keyboard for the attached keyboard in the modern style, reads Accessibility
    /// trust, Caps Lock and the favourites, remembers the frontmost application (unless it is
    /// this program or has quit) and from then on every application that becomes active.
    /// `defaults` holds the four binding stores. An empty `openApplication` opens through the
    /// workspace (`openApplicationThroughWorkspace`).
    KeymapModel(AppStore& appStore, UserDefaults& defaults, std::function<bool()> centerPointerOnSwitch,
                OpenApplication openApplication, const Services& services, QObject* parent = nullptr);
    /// Stops observing the workspace and the held preview's refresh.
    ~KeymapModel() override;

    KeymapModel(const KeymapModel&) = delete;
    KeymapModel& operator=(const KeymapModel&) = delete;

    // Published.

    KeymapMode mode() const;
    /// At least two windows of the active application have keys.
    bool isWindowsModeAvailable() const;
    const KeyboardLayout& layout() const;
    const QString& activeApplicationName() const;
    const std::optional<ApplicationItem>& activeApplication() const;
    /// The windows of the current page by key.
    const Page& windowsByKeyCode() const;
    int windowPageIndex() const;
    const QList<Page>& windowPages() const;
    /// The user hid at least one window of the active application (stored, open or not).
    bool hasHiddenWindowsForActiveApplication() const;
    const QHash<quint16, ApplicationItem>& appsByKeyCode() const;
    const QMap<quint16, QString>& favoriteAppIDsByKeyCode() const;
    /// Bundle identifiers and catalog ids of the running regular applications.
    const QSet<QString>& runningAppIDs() const;
    bool hasAccessibilityAccess() const;
    bool isCapsLockOn() const;
    /// Written by the panel, which follows the Caps Lock key while it shows.
    void setCapsLockOn(bool on);
    bool allowsModeAnimation() const;
    void setAllowsModeAnimation(bool allows);
    /// A popover of the board is open; the panel's key handling then lets keys through.
    bool isAppPickerPresented() const;
    void setAppPickerPresented(bool presented);
    bool showsFullFavoriteKeyboard() const;
    void setShowsFullFavoriteKeyboard(bool shows);

    // Owned parts.

    KeyPressStateStore& keyPressStates();
    KeymapPreviewState& previewState();
    KeymapWindowPreviewState& windowPreviews();
    WindowShortcutBindingStore& windowBindings();
    HiddenKeymapWindowStore& hiddenWindowStore();
    RunningAppBindingStore& runningAppBindings();
    FavoriteAppBindingStore& favoriteBindings();
    AppStore& appStore() const;

    // Plain fields.

    /// The panel is on screen; written by the panel's owner.
    bool isPresented() const;
    void setPresented(bool presented);
    /// Thumbnails are wanted (the setting "showKeymapWindowPreviews"); the writer then calls
    /// `refreshWindowPreviewsIfPresented`.
    bool windowPreviewsEnabled() const;
    void setWindowPreviewsEnabled(bool enabled);
    /// Called just before the system's screen-capture prompt may appear; none by default. It may
    /// hide the panel and so drop the hold that asked.
    std::function<void()> onScreenCaptureSystemPrompt;
    const OpenApplication& openApplication() const;
    /// Whether to centre the pointer on a window or application brought forward.
    const std::function<bool()>& centerPointerOnSwitch() const;
    /// The running instance of the active application; set exactly when the last preparation
    /// found a target.
    const std::optional<platform::RunningApplication>& activeRunningApplication() const;
    /// The active application's windows as the last preparation listed them, hidden ones too.
    const QList<KeymapWindow>& discoveredWindows() const;
    /// The application most recently activated other than this program.
    const std::optional<platform::RunningApplication>& lastExternalApplication() const;
    const HoldTracking& holdTracking() const;
    HoldTracking& holdTracking();

    // Presentation.

    /// Rebuilds everything the panel shows: the keyboard in `legendStyle`, the favourites, trust
    /// and Caps Lock, and for the target application (`targetApplication` unless it has quit or
    /// is this program; else the frontmost application unless it is this program; else the last
    /// one activated) its name, its windows in pages and the running applications' keys. The
    /// mode starts at windows when at least two windows have keys, else at apps; without a
    /// target the panel is about no application ("No Active App") in apps mode.
    void prepareForPresentation(KeyboardLegendStyle legendStyle,
                                const std::optional<platform::RunningApplication>& targetApplication);

    /// Drops every hold, preview-refresh and prefetch state and clears the held-key display.
    void cancelHoldTracking();

    // Modes.

    /// Where Space goes: windows → apps → favorites → windows (apps when windows mode is not
    /// available); zen leads back the same way and is never entered.
    KeymapMode nextMode() const;
    /// The modes the mode menu offers: windows (when available), apps, favorites, zen.
    QList<KeymapMode> menuModes() const;
    void toggleMode();
    /// Switches to `mode` when the menu offers it and it is not the current one.
    void selectMode(KeymapMode mode);

    // Window pages.

    /// The windows over all pages.
    int windowCount() const;
    /// Turns the page by `step`, clamped to the first and last page. Whether the arrow is
    /// consumed: false outside windows mode and with fewer than two pages, else true (also at
    /// either end).
    bool moveWindowPage(int step);
    /// Shows the thumbnails of the current page while the panel is presented in windows mode
    /// with thumbnails wanted; cancels them otherwise.
    void refreshWindowPreviewsIfPresented();

    // Hiding windows.

    /// Hides a window of the active application from the Keymap and assigns the keys again; a
    /// window of another application changes nothing. Leaves windows mode when no window is left.
    void hideFromKeymap(const KeymapWindow& window);
    /// Shows every hidden window of the active application again.
    void restoreHiddenWindowsForActiveApplication();

    /// Reads Accessibility trust again and asks the shell to guide the user to that permission.
    void requestAccessibilityAccess();

    // Steps of the above, also used by the jumps and the hold logic.

    void refreshRunningAppIDs();
    /// The running applications' keys: the regular applications other than this program in the
    /// workspace's order, each catalog id once, the active application first.
    void refreshRunningAppsBindings();
    /// The visible windows of the last listing (hidden ones left out) on pages of keys.
    void assignVisibleWindows(const ApplicationItem& application, std::optional<quint32> activeWindowID);
    /// Installs `pages`, keeping the page index when that page still exists, else the last page.
    void setWindowPages(const QList<Page>& pages);

    /// The keys that may carry a binding on the current keyboard, in the order they are offered.
    QList<quint16> availableShortcutKeyCodes() const;
    /// The favourite key of each of `apps`: application id → key code.
    QHash<QString, quint16> favoritePinnedBindings(const QList<ApplicationItem>& apps) const;

    /// Whether `application` is this program: the same process, or the same bundle identifier
    /// (two applications without one count as the same). False for none.
    bool isQuillora(const std::optional<platform::RunningApplication>& application) const;

    // Jumps and per-key actions. Each captures what it needs, calls `dismiss` at once and acts
    // `jumpDelay` later on the main thread with what it captured, even when the model has been
    // prepared again meanwhile.

    /// Acts on a key in the current mode: raises its window (windows), opens its application
    /// (apps) or its favourite found in `apps` (favorites). False when the key stands for nothing
    /// in this mode, and always in zen; `dismiss` is then not called and the panel stays.
    bool performShortcut(quint16 keyCode, const QList<ApplicationItem>& apps, const Dismiss& dismiss);
    /// Raises `window` of the active application (16 attempts), centring the pointer on it when
    /// the setting asks. Nothing after the dismissal without an active application or when it
    /// has quit by then.
    void activate(const KeymapWindow& window, const Dismiss& dismiss);
    /// Opens `app` through `openApplication` after the delay. `launchImmediately`: at once, and a
    /// running instance is activated directly (launched through `openApplication` only when
    /// none runs or activation fails). With the setting on, the pointer is centred on the front
    /// window of the application brought forward.
    void open(const ApplicationItem& app, const Dismiss& dismiss, bool launchImmediately);
    /// Asks the active application to quit (an ordinary quit request).
    void quitActiveApplication(const Dismiss& dismiss);
    /// Asks the running instance of `app` to quit; only dismisses when none runs.
    void quit(const ApplicationItem& app, const Dismiss& dismiss);
    /// The first running, not terminated instance of `app`, whatever its activation policy: its
    /// bundle identifier equals the item's bundle identifier (else its id) or its id; without
    /// one, its resolved bundle path equals the item's.
    std::optional<platform::RunningApplication> runningApplication(const ApplicationItem& app) const;
    /// Opens the bundle of `app` with activation; `completion` gets the application the workspace
    /// brought forward or launched (none on failure), on the main thread whichever thread the
    /// workspace answers on.
    static void openApplicationThroughWorkspace(platform::Workspace& workspace, Scheduler& scheduler,
                                                const ApplicationItem& app, OpenApplicationCompletion completion);

    // Hold and tap. A key down starts a hold: released within `holdThreshold` it is a tap (a
    // jump), held longer it shows the held preview, whose window image is captured ahead at
    // key-down and recaptured while the key stays down. `apps` is the catalog's list.

    /// A key went down. Ends any earlier hold or preview; when the key stands for something in
    /// this mode, tracks it, prefetches its window image and schedules its preview. Whether the
    /// key stands for something (the panel then consumes the key-down); false for every key in
    /// zen.
    bool beginHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps);
    /// A key came up. Ends the preview when it had begun (true); performs the key's jump when
    /// it had not (its result); otherwise only clears a preview of this key still shown (false).
    bool resolveHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps, const Dismiss& dismiss);
    /// The held key was reported up, but the report may be half of a repeat: until it is known
    /// (`holdKeyIsStillDown`, or `resolveHoldOrTap` for a real release) its preview does not
    /// begin, so that a release before the threshold stays a tap however late it is confirmed.
    void holdKeyMayBeUp(quint16 keyCode);
    /// The held key is down after all: a preview that came due meanwhile begins now.
    void holdKeyIsStillDown(quint16 keyCode);
    /// A hold of `keyCode` is tracked: pending or with its preview begun.
    bool isHolding(quint16 keyCode) const;
    /// Shows the held preview of the key: its window, or its application with "Running" while it
    /// runs, with the prefetched image and a refresh of it. Waits without showing anything when
    /// the image of the window is not prefetched yet. Asks once per process for screen-capture
    /// access. Whether the preview began (shown or waiting); false when the key stands for
    /// nothing or the access prompt dropped the hold.
    bool beginHeldPreview(quint16 keyCode, const QList<ApplicationItem>& apps);
    /// Where the held key's window image is captured ahead, and recaptured while it shows.
    WorkQueue& directPreviewPrefetchQueue();
    WorkQueue& previewRefreshQueue();

    // Favourites.

    /// The item of `apps` whose id is the one bound to the key (exact text), or none.
    std::optional<ApplicationItem> favoriteApp(quint16 keyCode, const QList<ApplicationItem>& apps) const;
    /// Whether `app` runs: its id or bundle identifier is among `runningAppIDs`.
    bool isFavoriteRunning(const ApplicationItem& app) const;
    /// Binds `app` to the key (replacing what it held; an application may hold several keys) and
    /// saves the favourites; in apps mode the running applications' keys are chosen again.
    void assignFavorite(const ApplicationItem& app, quint16 keyCode);
    /// Removes the key's favourite, if any, and saves as `assignFavorite` does.
    void removeFavorite(quint16 keyCode);

Q_SIGNALS:
    /// Just before `mode` becomes `next`, while everything still shows the old mode (views that
    /// animate the change take their picture of it here).
    void modeWillChange(quillora::KeymapMode next);
    void modeChanged(quillora::KeymapMode mode);
    void isWindowsModeAvailableChanged(bool available);
    void layoutChanged();
    void activeApplicationNameChanged(const QString& name);
    void activeApplicationChanged();
    void windowsByKeyCodeChanged();
    void windowPageIndexChanged(int index);
    void windowPagesChanged();
    void hasHiddenWindowsForActiveApplicationChanged(bool hasHidden);
    void appsByKeyCodeChanged();
    void favoriteAppIDsByKeyCodeChanged();
    void runningAppIDsChanged();
    void hasAccessibilityAccessChanged(bool hasAccess);
    void isCapsLockOnChanged(bool on);
    void allowsModeAnimationChanged(bool allows);
    void isAppPickerPresentedChanged(bool presented);
    void showsFullFavoriteKeyboardChanged(bool shows);

private:
    // Each part is made after the parts it uses, and so goes before them.
    std::unique_ptr<KeymapModelState> m_state;
    std::unique_ptr<KeymapRunningApps> m_runningApps;
    std::unique_ptr<KeymapFavorites> m_favorites;
    std::unique_ptr<KeymapJumps> m_jumps;
    std::unique_ptr<KeymapHoldAndTap> m_holdAndTap;
    std::unique_ptr<KeymapWindowPages> m_windowPages;
    std::unique_ptr<KeymapModes> m_modes;
    std::unique_ptr<KeymapPresentation> m_presentation;
};

} // namespace quillora
