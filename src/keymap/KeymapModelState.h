#pragma once

#include "keymap/KeymapModel.h"
#include "windows/RunningApplicationState.h"

namespace quillora {

/// What the parts of the Keymap model share: the values the model publishes (each setter emits
/// the model's change signal only on a real change), the parts it owns, the hold under way and
/// the services it uses. Main thread only, like the model.
struct KeymapModelState {
    using Page = KeymapModel::Page;

    KeymapModelState(KeymapModel& model, AppStore& appStore, UserDefaults& defaults,
                     std::function<bool()> centerPointerOnSwitch, KeymapModel::OpenApplication openApplication,
                     const KeymapModel::Services& services);

    /// "No Active App", in the interface language.
    static QString noActiveAppName();
    KeyboardLayout buildLayout(KeyboardLegendStyle legendStyle) const;
    bool readCapsLock() const;
    /// Whether `application` is this program; see `KeymapModel::isQuillora`.
    bool isQuillora(const std::optional<platform::RunningApplication>& application) const;
    /// Whether `application` has quit by now (or its process is another program's).
    bool hasTerminated(const platform::RunningApplication& application) const;
    /// The keys that may carry a binding on the current keyboard, in the order they are offered.
    QList<quint16> availableShortcutKeyCodes() const;
    /// The favourite key of each of `apps`: application id → key code.
    QHash<QString, quint16> favoritePinnedBindings(const QList<ApplicationItem>& apps) const;

    // Publishing setters: each emits its signal only on a real change.
    void setMode(KeymapMode value);
    void setWindowsModeAvailable(bool value);
    void setLayout(KeyboardLayout value);
    void setActiveApplicationName(const QString& value);
    void setActiveApplication(const std::optional<ApplicationItem>& value);
    void setWindowsByKeyCode(const Page& value);
    void setWindowPageIndex(int value);
    void setWindowPages(const QList<Page>& value);
    void setHasHiddenWindowsForActiveApplication(bool value);
    void setAppsByKeyCode(const QHash<quint16, ApplicationItem>& value);
    void setFavoriteAppIDsByKeyCode(const QMap<quint16, QString>& value);
    void setRunningAppIDs(const QSet<QString>& value);
    void setHasAccessibilityAccess(bool value);
    void setCapsLockOn(bool value);
    void setAllowsModeAnimation(bool value);
    void setAppPickerPresented(bool value);
    void setShowsFullFavoriteKeyboard(bool value);

    KeymapModel& model;
    platform::Platform& platform;
    platform::Workspace& workspace;
    KeymapWindowProvider& windowProvider;
    PerformanceProfile& performanceProfile;
    NotificationCenter& notifications;
    ApplicationActivation& applicationActivation;
    Scheduler& scheduler;
    RunningApplicationState applications;

    // Published.
    KeymapMode mode = KeymapMode::windows;
    bool isWindowsModeAvailable = true;
    KeyboardLayout layout;
    QString activeApplicationName;
    std::optional<ApplicationItem> activeApplication;
    Page windowsByKeyCode;
    int windowPageIndex = 0;
    QList<Page> windowPages;
    bool hasHiddenWindowsForActiveApplication = false;
    QHash<quint16, ApplicationItem> appsByKeyCode;
    QMap<quint16, QString> favoriteAppIDsByKeyCode;
    QSet<QString> runningAppIDs;
    bool hasAccessibilityAccess = false;
    bool isCapsLockOn = false;
    bool allowsModeAnimation = false;
    bool isAppPickerPresented = false;
    bool showsFullFavoriteKeyboard = false;

    // Owned parts and plain fields.
    KeyPressStateStore keyPressStates;
    KeymapPreviewState previewState;
    KeymapWindowPreviewState windowPreviews;
    bool isPresented = false;
    bool windowPreviewsEnabled = true;
    AppStore& appStore;
    KeymapModel::OpenApplication openApplication;
    WindowShortcutBindingStore windowBindings;
    HiddenKeymapWindowStore hiddenWindowStore;
    RunningAppBindingStore runningAppBindings;
    FavoriteAppBindingStore favoriteBindings;
    std::function<bool()> centerPointerOnSwitch;
    std::optional<platform::RunningApplication> activeRunningApplication;
    QList<KeymapWindow> discoveredWindows;
    std::optional<platform::RunningApplication> lastExternalApplication;

    // The hold under way.
    KeymapModel::HoldTracking hold;
    WorkQueue directPreviewPrefetchQueue;
    WorkQueue previewRefreshQueue;
};

} // namespace quillora
