#pragma once

#include "common/SetupPermissionSnapshot.h"
#include "controls/KeyboardControlsHints.h"
#include "controls/KeyboardControlsMode.h"
#include "controls/KeyboardControlsOutlets.h"
#include "controls/SpotifyMediaRouter.h"
#include "controls/WindowFrameAnimator.h"
#include "controls/WindowGrid.h"
#include "platform/EventTaps.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace quillora {

class Clock;
class GlobalInputSafety;
class Scheduler;
class SettingsStore;
class SetupPermissionMonitor;

namespace platform {
struct Platform;
}

/// The keyboard controls: while Control, Control+Option, Option+Command or
/// Control+Option+Command is held, the keys I, J, K, L (and U, O, P for media) become brightness,
/// volume and media keys or move, resize and send the focused window to another display. One
/// session event tap sees key downs, key ups and modifier changes; it swallows the keys it
/// handles together with their key ups and keeps the hint card in step with the held modifiers.
///
/// The tap exists while the safety gate is open, Accessibility and Input Monitoring are granted
/// and window management or brightness and volume is switched on. A tap the system refuses is
/// tried again only when one of those next changes.
///
/// The tap's callback sees every key typed anywhere. It reads the settings and the gate and
/// nothing else, logs nothing and queues all work to the main thread through `outlets`. Main
/// thread only.
class KeyboardControlsMonitor : public QObject {
    Q_OBJECT
public:
    /// No tap, no subscriptions, no consumed keys; nothing runs until `start`. The window outlets
    /// start out on the monitor's own window moves (`adjust`, below), the media outlet on its
    /// media router and the hint outlets on its card (`hints`).
    KeyboardControlsMonitor(SettingsStore& settings, GlobalInputSafety& safety, platform::Platform& platform,
                            Scheduler& scheduler, const Clock& clock, QObject* parent = nullptr);
    /// Removes the tap: the tap holds this object unretained.
    ~KeyboardControlsMonitor() override;

    /// What the decisions drive; see `KeyboardControlsOutlets`.
    KeyboardControlsOutlets outlets;

    /// Follows the settings and `permissions`; each subscription delivers first on a later
    /// main-queue turn with the current values. Does nothing while subscribed or while the
    /// safety gate is closed.
    void start(SetupPermissionMonitor& permissions);
    /// Drops the subscriptions and removes the tap (hiding the card, forgetting the consumed keys
    /// and stopping any window animation). A later `start` subscribes again.
    void stop();

    bool isSubscribed() const { return !m_subscriptions.empty(); }
    bool hasEventTap() const { return m_tap != 0; }
    platform::EventTaps::TapRef eventTap() const { return m_tap; }
    /// Keys whose key down was swallowed and whose key up will be too.
    const QSet<quint64>& consumedKeys() const { return m_consumedKeys; }

    /// The hint card and its now-playing tracker, made on first use and kept.
    KeyboardControlsHints& hints();

    /// The window animation the window outlets drive.
    const WindowFrameAnimator& windowAnimator() const { return m_animator; }
    /// What the media outlet drives.
    SpotifyMediaRouter& mediaRouter() { return m_mediaRouter; }

private:
    /// Moves the front application's focused window one grid cell in `direction` on its
    /// display, resizes it by one cell, or sends it to the next display that way, animated from
    /// where it is. A key pressed while the window is still moving acts on where it is heading,
    /// so quick presses add up. Does nothing, silently, without Accessibility, a focused window
    /// with a frame, a display, or a display in that direction.
    void adjust(WindowGrid::Direction direction, bool resizing, bool betweenDisplays);
    void deliverNowPlaying(bool enabled);
    void deliverFeatures(bool windowManagement, bool volumeBrightness, const SetupPermissionSnapshot& snapshot);
    void update(bool enabled);
    void removeTap();
    platform::EventTaps::Verdict handle(quint32 type, const platform::EventTaps::Event& event);
    void queueHintUpdate(std::optional<KeyboardControlsMode> mode);
    void queueWindowAdjustment(WindowGrid::Direction direction, KeyboardControlsMode mode);
    void queueMediaAction(SystemMediaKey::Action action);
    void showHints(std::optional<KeyboardControlsMode> mode);
    void cancelWindowAnimation();
    /// Runs `action` on a later main-queue turn unless this object is gone by then.
    void post(std::function<void(KeyboardControlsMonitor&)> action);
    /// Like `post`, but dropped once the subscriptions it came from were cancelled.
    void deliver(std::function<void(KeyboardControlsMonitor&)> action);

    static platform::EventTaps::Verdict tapCallback(platform::EventTaps::TapRef tap, quint32 type,
                                                    const platform::EventTaps::Event& event, void* userInfo);

    SettingsStore& m_settings;
    GlobalInputSafety& m_safety;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;
    WindowFrameAnimator m_animator;
    SpotifyMediaRouter m_mediaRouter;

    std::vector<QMetaObject::Connection> m_subscriptions;
    /// The permissions as last delivered, combined with each change of the settings.
    SetupPermissionSnapshot m_latestSnapshot;
    /// Counts subscription rounds, so that a delivery queued before `stop` is dropped.
    quint64 m_subscriptionRound = 0;
    platform::EventTaps::TapRef m_tap = 0;
    QSet<quint64> m_consumedKeys;
    std::unique_ptr<KeyboardControlsHints> m_hints;
};

} // namespace quillora
