#pragma once

#include "common/AppLanguage.h"
#include "common/KeyboardFinish.h"
#include "common/KeyboardLegendStyle.h"
#include "input/HotKeyShortcut.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace quillora {

class OnboardingProgress;
class UserDefaults;

/// The user's settings: the single holder every feature is handed at construction (no feature
/// reads these keys from the user defaults itself). Each setting is loaded once, when the store
/// is built, with its default or fallback in place of a missing or unusable value, and every
/// assignment of any setting writes all 32 back, so the first start leaves every key with the
/// value in use. Beside the settings it holds the shortcut-recorder flags (never saved) and the
/// tour's progress. Main thread only, except the reads listed below.
///
/// Reads from any thread: the trackpad's recognizers read some settings on their own queues on
/// every frame, so `isTouchCountAllowed`, `enablePinchIn`, `enablePinchOut`, `pinchThreshold`,
/// `debounceInterval`, `keymapEnabled`, `enableKeymapSwipe`, `isRecordingHotkey`,
/// `enableWindowSwitcherSwipe` and the five `windowSwitcherSwipe…` values may be read on any
/// thread. They come from atomic copies the store refreshes whenever it stores a value (and once
/// loaded), before any signal; a change reaches a reader's next read. Each value stands alone:
/// two reads may straddle a change. Everything else, writes included, stays on the main thread.
///
/// Signals: `willChange` just before a new value is stored, then the setting's own signal with
/// the new value once it is stored and saved. Assigning the current value again saves but
/// announces nothing.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enableFourFinger READ enableFourFinger WRITE setEnableFourFinger NOTIFY enableFourFingerChanged)
    Q_PROPERTY(bool enableFiveFinger READ enableFiveFinger WRITE setEnableFiveFinger NOTIFY enableFiveFingerChanged)
    Q_PROPERTY(bool enablePinchIn READ enablePinchIn WRITE setEnablePinchIn NOTIFY enablePinchInChanged)
    Q_PROPERTY(bool enablePinchOut READ enablePinchOut WRITE setEnablePinchOut NOTIFY enablePinchOutChanged)
    Q_PROPERTY(double pinchThreshold READ pinchThreshold WRITE setPinchThreshold NOTIFY pinchThresholdChanged)
    Q_PROPERTY(double debounceInterval READ debounceInterval WRITE setDebounceInterval NOTIFY debounceIntervalChanged)
    Q_PROPERTY(
        double animationDuration READ animationDuration WRITE setAnimationDuration NOTIFY animationDurationChanged)
    Q_PROPERTY(bool volumeBrightnessEnabled READ volumeBrightnessEnabled WRITE setVolumeBrightnessEnabled NOTIFY
                   volumeBrightnessEnabledChanged)
    Q_PROPERTY(bool windowManagementEnabled READ windowManagementEnabled WRITE setWindowManagementEnabled NOTIFY
                   windowManagementEnabledChanged)
    Q_PROPERTY(bool showKeyboardControlHints READ showKeyboardControlHints WRITE setShowKeyboardControlHints NOTIFY
                   showKeyboardControlHintsChanged)
    Q_PROPERTY(bool keymapEnabled READ keymapEnabled WRITE setKeymapEnabled NOTIFY keymapEnabledChanged)
    Q_PROPERTY(bool enableKeymapSwipe READ enableKeymapSwipe WRITE setEnableKeymapSwipe NOTIFY enableKeymapSwipeChanged)
    Q_PROPERTY(quillora::SettingsStore::Shortcut keymapShortcut READ keymapShortcut WRITE setKeymapShortcut NOTIFY
                   keymapShortcutChanged)
    Q_PROPERTY(quillora::SettingsStore::Shortcut launchpadShortcut READ launchpadShortcut WRITE setLaunchpadShortcut
                   NOTIFY launchpadShortcutChanged)
    Q_PROPERTY(quillora::SettingsStore::Shortcut windowSwitcherShortcut READ windowSwitcherShortcut WRITE
                   setWindowSwitcherShortcut NOTIFY windowSwitcherShortcutChanged)
    Q_PROPERTY(quillora::SettingsStore::Shortcut browserTabSwitcherShortcut READ browserTabSwitcherShortcut WRITE
                   setBrowserTabSwitcherShortcut NOTIFY browserTabSwitcherShortcutChanged)
    Q_PROPERTY(bool browserTabBackgroundCapture READ browserTabBackgroundCapture WRITE setBrowserTabBackgroundCapture
                   NOTIFY browserTabBackgroundCaptureChanged)
    Q_PROPERTY(bool browserTabWebPreviews READ browserTabWebPreviews WRITE setBrowserTabWebPreviews NOTIFY
                   browserTabWebPreviewsChanged)
    Q_PROPERTY(bool enableWindowSwitcherSwipe READ enableWindowSwitcherSwipe WRITE setEnableWindowSwitcherSwipe NOTIFY
                   enableWindowSwitcherSwipeChanged)
    Q_PROPERTY(double windowSwitcherSwipeBuiltInDetectionArea READ windowSwitcherSwipeBuiltInDetectionArea WRITE
                   setWindowSwitcherSwipeBuiltInDetectionArea NOTIFY windowSwitcherSwipeBuiltInDetectionAreaChanged)
    Q_PROPERTY(double windowSwitcherSwipeExternalDetectionArea READ windowSwitcherSwipeExternalDetectionArea WRITE
                   setWindowSwitcherSwipeExternalDetectionArea NOTIFY windowSwitcherSwipeExternalDetectionAreaChanged)
    Q_PROPERTY(double windowSwitcherSwipeToleranceDuration READ windowSwitcherSwipeToleranceDuration WRITE
                   setWindowSwitcherSwipeToleranceDuration NOTIFY windowSwitcherSwipeToleranceDurationChanged)
    Q_PROPERTY(double windowSwitcherSwipeTriggerOffsetThreshold READ windowSwitcherSwipeTriggerOffsetThreshold WRITE
                   setWindowSwitcherSwipeTriggerOffsetThreshold NOTIFY windowSwitcherSwipeTriggerOffsetThresholdChanged)
    Q_PROPERTY(double windowSwitcherSwipeStepWidth READ windowSwitcherSwipeStepWidth WRITE
                   setWindowSwitcherSwipeStepWidth NOTIFY windowSwitcherSwipeStepWidthChanged)
    Q_PROPERTY(bool centerPointerOnSwitch READ centerPointerOnSwitch WRITE setCenterPointerOnSwitch NOTIFY
                   centerPointerOnSwitchChanged)
    Q_PROPERTY(bool showKeymapWindowPreviews READ showKeymapWindowPreviews WRITE setShowKeymapWindowPreviews NOTIFY
                   showKeymapWindowPreviewsChanged)
    Q_PROPERTY(quillora::KeyboardFinish keyboardFinish READ keyboardFinish WRITE setKeyboardFinish NOTIFY
                   keyboardFinishChanged)
    Q_PROPERTY(bool transparentKeyboardFrame READ transparentKeyboardFrame WRITE setTransparentKeyboardFrame NOTIFY
                   transparentKeyboardFrameChanged)
    Q_PROPERTY(quillora::KeyboardLegendStyle keyboardLegendStyle READ keyboardLegendStyle WRITE setKeyboardLegendStyle
                   NOTIFY keyboardLegendStyleChanged)
    Q_PROPERTY(bool runAtLogin READ runAtLogin WRITE setRunAtLogin NOTIFY runAtLoginChanged)
    Q_PROPERTY(bool showMenuBarIcon READ showMenuBarIcon WRITE setShowMenuBarIcon NOTIFY showMenuBarIconChanged)
    Q_PROPERTY(quillora::AppLanguage language READ language WRITE setLanguage NOTIFY languageChanged)

    Q_PROPERTY(bool isRecordingKeymapShortcut READ isRecordingKeymapShortcut WRITE setIsRecordingKeymapShortcut NOTIFY
                   isRecordingKeymapShortcutChanged)
    Q_PROPERTY(bool isRecordingLaunchpadShortcut READ isRecordingLaunchpadShortcut WRITE setIsRecordingLaunchpadShortcut
                   NOTIFY isRecordingLaunchpadShortcutChanged)
    Q_PROPERTY(bool isRecordingWindowSwitcherShortcut READ isRecordingWindowSwitcherShortcut WRITE
                   setIsRecordingWindowSwitcherShortcut NOTIFY isRecordingWindowSwitcherShortcutChanged)
    Q_PROPERTY(bool isRecordingBrowserTabSwitcherShortcut READ isRecordingBrowserTabSwitcherShortcut WRITE
                   setIsRecordingBrowserTabSwitcherShortcut NOTIFY isRecordingBrowserTabSwitcherShortcutChanged)
    Q_PROPERTY(bool isRecordingHotkey READ isRecordingHotkey NOTIFY isRecordingHotkeyChanged)

public:
    /// A shortcut setting: none means the feature has no shortcut.
    using Shortcut = std::optional<HotKeyShortcut>;

    /// Loads every setting from `defaults` (kept for the store's life) and writes them all back
    /// once. Never fails, whatever `defaults` holds.
    explicit SettingsStore(UserDefaults& defaults, QObject* parent = nullptr);
    ~SettingsStore() override;

    UserDefaults& defaults() const { return m_defaults; }

    /// The tour's progress, created on the same user defaults before any setting is read.
    OnboardingProgress& onboardingProgress() const { return *m_onboardingProgress; }

    /// The hand-over of a newly assigned language to the interface localization, called after
    /// the settings were saved, on every assignment of `language`. The composition root wires it
    /// only for the store on the standard user defaults; any other store leaves the interface
    /// language alone.
    std::function<void(AppLanguage)> onLanguageChange;

    /// Writes all 32 settings to the user defaults in one go. Runs after every assignment.
    void save();

    /// The 32 keys, in the order they are loaded.
    static QStringList persistedKeys();

    /// The shortcut used when none usable is stored.
    static Shortcut defaultKeymapShortcut();
    static Shortcut defaultLaunchpadShortcut();
    static Shortcut defaultWindowSwitcherShortcut();
    static Shortcut defaultBrowserTabSwitcherShortcut();

    /// Whether a pinch with `touchCount` fingers may toggle the launcher: four and five fingers
    /// follow their settings, any other count never does. Any thread.
    bool isTouchCountAllowed(int touchCount) const;

    /// True while any shortcut recorder is active; global input ignores its shortcuts then. Any
    /// thread.
    bool isRecordingHotkey() const;

    bool enableFourFinger() const { return m_enableFourFinger; }
    bool enableFiveFinger() const { return m_enableFiveFinger; }
    bool enablePinchIn() const { return m_shared.enablePinchIn.load(std::memory_order_relaxed); }
    bool enablePinchOut() const { return m_shared.enablePinchOut.load(std::memory_order_relaxed); }
    double pinchThreshold() const { return m_shared.pinchThreshold.load(std::memory_order_relaxed); }
    double debounceInterval() const { return m_shared.debounceInterval.load(std::memory_order_relaxed); }
    double animationDuration() const { return m_animationDuration; }
    bool volumeBrightnessEnabled() const { return m_volumeBrightnessEnabled; }
    bool windowManagementEnabled() const { return m_windowManagementEnabled; }
    bool showKeyboardControlHints() const { return m_showKeyboardControlHints; }
    bool keymapEnabled() const { return m_shared.keymapEnabled.load(std::memory_order_relaxed); }
    bool enableKeymapSwipe() const { return m_shared.enableKeymapSwipe.load(std::memory_order_relaxed); }
    Shortcut keymapShortcut() const { return m_keymapShortcut; }
    Shortcut launchpadShortcut() const { return m_launchpadShortcut; }
    Shortcut windowSwitcherShortcut() const { return m_windowSwitcherShortcut; }
    Shortcut browserTabSwitcherShortcut() const { return m_browserTabSwitcherShortcut; }
    bool browserTabBackgroundCapture() const { return m_browserTabBackgroundCapture; }
    bool browserTabWebPreviews() const { return m_browserTabWebPreviews; }
    bool enableWindowSwitcherSwipe() const
    {
        return m_shared.enableWindowSwitcherSwipe.load(std::memory_order_relaxed);
    }
    double windowSwitcherSwipeBuiltInDetectionArea() const
    {
        return m_shared.windowSwitcherSwipeBuiltInDetectionArea.load(std::memory_order_relaxed);
    }
    double windowSwitcherSwipeExternalDetectionArea() const
    {
        return m_shared.windowSwitcherSwipeExternalDetectionArea.load(std::memory_order_relaxed);
    }
    double windowSwitcherSwipeToleranceDuration() const
    {
        return m_shared.windowSwitcherSwipeToleranceDuration.load(std::memory_order_relaxed);
    }
    double windowSwitcherSwipeTriggerOffsetThreshold() const
    {
        return m_shared.windowSwitcherSwipeTriggerOffsetThreshold.load(std::memory_order_relaxed);
    }
    double windowSwitcherSwipeStepWidth() const
    {
        return m_shared.windowSwitcherSwipeStepWidth.load(std::memory_order_relaxed);
    }
    bool centerPointerOnSwitch() const { return m_centerPointerOnSwitch; }
    bool showKeymapWindowPreviews() const { return m_showKeymapWindowPreviews; }
    KeyboardFinish keyboardFinish() const { return m_keyboardFinish; }
    bool transparentKeyboardFrame() const { return m_transparentKeyboardFrame; }
    KeyboardLegendStyle keyboardLegendStyle() const { return m_keyboardLegendStyle; }
    bool runAtLogin() const { return m_runAtLogin; }
    bool showMenuBarIcon() const { return m_showMenuBarIcon; }
    AppLanguage language() const { return m_language; }

    void setEnableFourFinger(bool value);
    void setEnableFiveFinger(bool value);
    void setEnablePinchIn(bool value);
    void setEnablePinchOut(bool value);
    void setPinchThreshold(double value);
    void setDebounceInterval(double value);
    void setAnimationDuration(double value);
    void setVolumeBrightnessEnabled(bool value);
    void setWindowManagementEnabled(bool value);
    void setShowKeyboardControlHints(bool value);
    void setKeymapEnabled(bool value);
    void setEnableKeymapSwipe(bool value);
    void setKeymapShortcut(const Shortcut& value);
    void setLaunchpadShortcut(const Shortcut& value);
    void setWindowSwitcherShortcut(const Shortcut& value);
    void setBrowserTabSwitcherShortcut(const Shortcut& value);
    void setBrowserTabBackgroundCapture(bool value);
    void setBrowserTabWebPreviews(bool value);
    void setEnableWindowSwitcherSwipe(bool value);
    void setWindowSwitcherSwipeBuiltInDetectionArea(double value);
    void setWindowSwitcherSwipeExternalDetectionArea(double value);
    void setWindowSwitcherSwipeToleranceDuration(double value);
    void setWindowSwitcherSwipeTriggerOffsetThreshold(double value);
    void setWindowSwitcherSwipeStepWidth(double value);
    void setCenterPointerOnSwitch(bool value);
    void setShowKeymapWindowPreviews(bool value);
    void setKeyboardFinish(KeyboardFinish value);
    void setTransparentKeyboardFrame(bool value);
    void setKeyboardLegendStyle(KeyboardLegendStyle value);
    void setRunAtLogin(bool value);
    void setShowMenuBarIcon(bool value);
    /// Saves like every setting, then hands the language to `onLanguageChange`.
    void setLanguage(AppLanguage value);

    bool isRecordingKeymapShortcut() const { return m_isRecordingKeymapShortcut; }
    bool isRecordingLaunchpadShortcut() const { return m_isRecordingLaunchpadShortcut; }
    bool isRecordingWindowSwitcherShortcut() const { return m_isRecordingWindowSwitcherShortcut; }
    bool isRecordingBrowserTabSwitcherShortcut() const { return m_isRecordingBrowserTabSwitcherShortcut; }
    /// The recorder flags are never saved.
    void setIsRecordingKeymapShortcut(bool value);
    void setIsRecordingLaunchpadShortcut(bool value);
    void setIsRecordingWindowSwitcherShortcut(bool value);
    void setIsRecordingBrowserTabSwitcherShortcut(bool value);

Q_SIGNALS:
    /// Some setting or flag is about to take a new value.
    void willChange();

    void enableFourFingerChanged(bool value);
    void enableFiveFingerChanged(bool value);
    void enablePinchInChanged(bool value);
    void enablePinchOutChanged(bool value);
    void pinchThresholdChanged(double value);
    void debounceIntervalChanged(double value);
    void animationDurationChanged(double value);
    void volumeBrightnessEnabledChanged(bool value);
    void windowManagementEnabledChanged(bool value);
    void showKeyboardControlHintsChanged(bool value);
    void keymapEnabledChanged(bool value);
    void enableKeymapSwipeChanged(bool value);
    void keymapShortcutChanged(const quillora::SettingsStore::Shortcut& value);
    void launchpadShortcutChanged(const quillora::SettingsStore::Shortcut& value);
    void windowSwitcherShortcutChanged(const quillora::SettingsStore::Shortcut& value);
    void browserTabSwitcherShortcutChanged(const quillora::SettingsStore::Shortcut& value);
    void browserTabBackgroundCaptureChanged(bool value);
    void browserTabWebPreviewsChanged(bool value);
    void enableWindowSwitcherSwipeChanged(bool value);
    void windowSwitcherSwipeBuiltInDetectionAreaChanged(double value);
    void windowSwitcherSwipeExternalDetectionAreaChanged(double value);
    void windowSwitcherSwipeToleranceDurationChanged(double value);
    void windowSwitcherSwipeTriggerOffsetThresholdChanged(double value);
    void windowSwitcherSwipeStepWidthChanged(double value);
    void centerPointerOnSwitchChanged(bool value);
    void showKeymapWindowPreviewsChanged(bool value);
    void keyboardFinishChanged(quillora::KeyboardFinish value);
    void transparentKeyboardFrameChanged(bool value);
    void keyboardLegendStyleChanged(quillora::KeyboardLegendStyle value);
    void runAtLoginChanged(bool value);
    void showMenuBarIconChanged(bool value);
    void languageChanged(quillora::AppLanguage value);

    void isRecordingKeymapShortcutChanged(bool value);
    void isRecordingLaunchpadShortcutChanged(bool value);
    void isRecordingWindowSwitcherShortcutChanged(bool value);
    void isRecordingBrowserTabSwitcherShortcutChanged(bool value);
    void isRecordingHotkeyChanged(bool value);

private:
    struct Fields;

    /// Stores `value` (announcing it when it differs) and saves every setting.
    template <typename T, typename Argument>
    void assign(T& field, const T& value, void (SettingsStore::*changed)(Argument));
    void assignRecorderFlag(bool& flag, bool value, void (SettingsStore::*changed)(bool));
    /// Refreshes the copies read off the main thread from the fields.
    void publishSharedReads();

    UserDefaults& m_defaults;
    OnboardingProgress* m_onboardingProgress = nullptr;

    bool m_enableFourFinger = false;
    bool m_enableFiveFinger = false;
    bool m_enablePinchIn = true;
    bool m_enablePinchOut = true;
    double m_pinchThreshold = 0.092;
    double m_debounceInterval = 0.35;
    double m_animationDuration = 0.22;
    bool m_volumeBrightnessEnabled = false;
    bool m_windowManagementEnabled = false;
    bool m_showKeyboardControlHints = true;
    bool m_keymapEnabled = true;
    bool m_enableKeymapSwipe = true;
    Shortcut m_keymapShortcut;
    Shortcut m_launchpadShortcut;
    Shortcut m_windowSwitcherShortcut;
    Shortcut m_browserTabSwitcherShortcut;
    bool m_browserTabBackgroundCapture = true;
    bool m_browserTabWebPreviews = true;
    bool m_enableWindowSwitcherSwipe = true;
    double m_windowSwitcherSwipeBuiltInDetectionArea = 0.03;
    double m_windowSwitcherSwipeExternalDetectionArea = 0.06;
    double m_windowSwitcherSwipeToleranceDuration = 0.5;
    double m_windowSwitcherSwipeTriggerOffsetThreshold = 0.065;
    double m_windowSwitcherSwipeStepWidth = 0.095;
    bool m_centerPointerOnSwitch = false;
    bool m_showKeymapWindowPreviews = true;
    KeyboardFinish m_keyboardFinish = KeyboardFinish::automatic;
    bool m_transparentKeyboardFrame = false;
    KeyboardLegendStyle m_keyboardLegendStyle = KeyboardLegendStyle::modern;
    bool m_runAtLogin = true;
    bool m_showMenuBarIcon = true;
    AppLanguage m_language = AppLanguage::System;

    bool m_isRecordingKeymapShortcut = false;
    bool m_isRecordingLaunchpadShortcut = false;
    bool m_isRecordingWindowSwitcherShortcut = false;
    bool m_isRecordingBrowserTabSwitcherShortcut = false;

    // The copies behind the reads allowed on any thread (see the class comment).
    struct SharedReads {
        std::atomic<bool> enableFourFinger{false};
        std::atomic<bool> enableFiveFinger{false};
        std::atomic<bool> enablePinchIn{false};
        std::atomic<bool> enablePinchOut{false};
        std::atomic<double> pinchThreshold{0};
        std::atomic<double> debounceInterval{0};
        std::atomic<bool> keymapEnabled{false};
        std::atomic<bool> enableKeymapSwipe{false};
        std::atomic<bool> isRecordingHotkey{false};
        std::atomic<bool> enableWindowSwitcherSwipe{false};
        std::atomic<double> windowSwitcherSwipeBuiltInDetectionArea{0};
        std::atomic<double> windowSwitcherSwipeExternalDetectionArea{0};
        std::atomic<double> windowSwitcherSwipeToleranceDuration{0};
        std::atomic<double> windowSwitcherSwipeTriggerOffsetThreshold{0};
        std::atomic<double> windowSwitcherSwipeStepWidth{0};
    };
    SharedReads m_shared;
};

} // namespace quillora
