#pragma once

#include "base/WorkQueue.h"
#include "keymap/KeymapOverlayControl.h"

#include <memory>
#include <optional>

namespace quillora {

class AppIconCache;
class AppLocalization;
class AppStore;
class ApplicationActivation;
class Clock;
class KeymapModel;
class KeymapRootView;
class KeymapWindowController;
class KeymapWindowProvider;
class NotificationCenter;
class PerformanceProfile;
class Scheduler;
class SettingsStore;
class UpdateController;

namespace platform {
struct Platform;
}

/// The owner of the Keymap panel and its one public face. It owns the model for the whole run,
/// builds the panel on first use, warms it off screen ahead of the first showing, prepares a
/// presentation at the moment the shortcut goes down for the application then in front (so
/// that the showing only has to put the panel on screen), shows and hides the panel with its
/// timings in the performance profile, opens the favourite of a key pressed while the shortcut
/// is held, and gets out of the way of the system's screen-capture prompt.
///
/// `isVisible` is published on every assignment (also one that leaves it as it was). Warming,
/// preparing and showing do nothing while the Keymap is switched off in the settings. Main
/// thread only.
class KeymapOverlayManager : public KeymapOverlayControl {
    Q_OBJECT
    // Changes are announced by `KeymapOverlayControl::isVisibleChanged`; moc cannot name a
    // base class's signal with an argument as the property's notifier.
    Q_PROPERTY(bool isVisible READ isVisible)
public:
    struct Services {
        platform::Platform& platform;
        Scheduler& scheduler;
        const Clock& clock;
        NotificationCenter& notifications;
        AppIconCache& icons;
        KeymapWindowProvider& windowProvider;
        ApplicationActivation& applicationActivation;
        PerformanceProfile& performanceProfile;
        /// How the model's thumbnail and held-preview queues run; tests run them by hand.
        WorkQueue::Mode previewQueueMode = WorkQueue::Mode::Threads;
    };

    /// Builds the model over the catalog and the settings' user defaults; the panel is built on
    /// first use.
    KeymapOverlayManager(SettingsStore& settings, AppStore& appStore, UpdateController& updateController,
                         AppLocalization& localization, const Services& services, QObject* parent = nullptr);
    ~KeymapOverlayManager() override;

    bool isVisible() const override { return m_isVisible; }

    KeymapModel& model() const { return *m_model; }
    bool isWarmed() const { return m_isWarmed; }
    bool hasPreparedShow() const { return m_hasPreparedShow; }
    /// The process the prepared presentation was made for; none without a target.
    std::optional<platform::ProcessID> preparedTargetProcessIdentifier() const
    {
        return m_preparedTargetProcessIdentifier;
    }

    /// Builds the panel, prepares it with no target, lays it out hidden at the size of the
    /// screen a showing would use and fills the caches its first drawing copies, then asks for
    /// the icons it will show: all at once. Only while the Keymap is on, hidden and not
    /// prepared; each such call does it again, drawing again only what changed since.
    void warm();

    /// Warms as `warm` does, in steps of bounded cost: the first now, each next one on a later
    /// turn of the main queue, so that the thread answers in between. Each step checks again
    /// that the Keymap is on, hidden and not prepared, and ends the warm otherwise; another warm
    /// (in steps or at once) ends it too.
    void warmInSteps();

    /// Prepares the presentation for `targetApplication` (none: the application in front) while
    /// the Keymap is on and hidden, warming first when it never was.
    void prepareForShow(const std::optional<platform::RunningApplication>& targetApplication) override;

    /// Presents the panel on `screen` (none: the screen under the pointer, else the main one).
    /// A presentation prepared for the same process (or both without a target) is used as it
    /// is unless `initialMode` is given; otherwise the model is prepared again and the mode
    /// selected. Either way the prepared state is gone afterwards.
    void show(const std::optional<platform::Screen>& screen,
              const std::optional<platform::RunningApplication>& targetApplication,
              std::optional<KeymapMode> initialMode) override;

    /// Drops the prepared state and the thumbnails; a visible panel is also hidden and its
    /// session ended as "dismissed".
    void hide() override;

    /// Hides as `hide` does, visible or not, ending the session as "screen_capture_prompt", so
    /// that the system's prompt is not covered by the panel.
    void hideForScreenCaptureSystemPrompt();

    /// Opens the favourite bound to `keyCode`: hides the Keymap, then brings the application
    /// forward or launches it (centring the pointer when the setting asks). False when the key
    /// has no favourite.
    bool openFavoriteApp(quint16 keyCode) override;

    /// Asks the icon cache for every icon the panel will show: the running applications, the
    /// windows' applications, the active application and the favourites.
    void prefetchVisibleIcons();

    /// How long the panel lets a key's release wait for the press that would make it half of a
    /// repeat (`PhysicalKeyState`); until set, what the window system needs.
    void setKeyReleaseSettleTime(double seconds);

    /// The panel, when it has been built.
    KeymapWindowController* existingWindowController() const { return m_windowController.get(); }
    /// The panel, built on first use.
    KeymapWindowController& windowController();
    /// The root view, when the panel has been built.
    KeymapRootView* rootView() const { return m_rootView; }

private:
    enum class WarmStep { views, model, layout, caches, icons, done };
    bool canWarm() const;
    /// Runs `step`; the step to run next.
    WarmStep runWarmStep(WarmStep step);
    /// Runs `step` of the warm in steps `run` on the next turn, and the rest after it.
    void continueWarm(quint64 run, WarmStep step, int cacheSteps);

    bool handleKeyCode(quint16 keyCode);
    bool handleKeyUp(quint16 keyCode);
    void setIsVisible(bool visible);
    void recordStage(const QString& stage, double since) const;
    /// The steps of hiding; `always` skips the visibility test.
    void hide(bool always, const QString& reason);

    SettingsStore& m_settings;
    AppStore& m_appStore;
    UpdateController& m_updateController;
    AppLocalization& m_localization;
    Services m_services;
    std::unique_ptr<KeymapModel> m_model;
    bool m_isVisible = false;
    bool m_isWarmed = false;
    // Which warm in steps may go on: every warm takes the next number.
    quint64 m_warmRun = 0;
    bool m_hasPreparedShow = false;
    std::optional<platform::ProcessID> m_preparedTargetProcessIdentifier;
    std::optional<double> m_keyReleaseSettleTime;
    KeymapRootView* m_rootView = nullptr;
    std::unique_ptr<KeymapWindowController> m_windowController;
};

} // namespace quillora
