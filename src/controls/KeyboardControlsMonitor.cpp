#include "controls/KeyboardControlsMonitor.h"

#include "base/Scheduler.h"
#include "common/SetupPermissionMonitor.h"
#include "controls/SystemMediaKey.h"
#include "controls/WindowDisplayLayout.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "platform/Accessibility.h"
#include "platform/Displays.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QPointer>

#include <cmath>

namespace quillora {

using platform::EventTaps;

namespace {

// The name the tap gives the safety gate when the system switches it off.
const QString& safetySource()
{
    static const QString source = QStringLiteral("KeyboardControls");
    return source;
}

bool repeatsWhileHeld(SystemMediaKey::Action action)
{
    using Action = SystemMediaKey::Action;
    return action == Action::brighter || action == Action::dimmer || action == Action::louder
        || action == Action::quieter;
}

} // namespace

KeyboardControlsMonitor::KeyboardControlsMonitor(SettingsStore& settings, GlobalInputSafety& safety,
                                                 platform::Platform& platform, Scheduler& scheduler, const Clock& clock,
                                                 QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_safety(safety),
      m_platform(platform),
      m_scheduler(scheduler),
      m_animator(*platform.accessibility, *platform.workspace, scheduler, clock),
      m_mediaRouter(platform, scheduler)
{
    outlets.adjust = [this](WindowGrid::Direction direction, bool resizing, bool betweenDisplays) {
        adjust(direction, resizing, betweenDisplays);
    };
    outlets.cancelWindowAnimation = [this] { m_animator.cancel(); };
    outlets.post = [this](SystemMediaKey::Action action) { m_mediaRouter.post(action); };
    outlets.showHints = [this](std::optional<KeyboardControlsMode> mode) { hints().show(mode); };
    outlets.setNowPlayingEnabled = [this](bool enabled) { hints().nowPlaying().setEnabled(enabled); };
}

KeyboardControlsHints& KeyboardControlsMonitor::hints()
{
    if (!m_hints)
        m_hints = std::make_unique<KeyboardControlsHints>(m_settings, m_platform);
    return *m_hints;
}

KeyboardControlsMonitor::~KeyboardControlsMonitor()
{
    for (const auto& subscription : m_subscriptions)
        disconnect(subscription);
    m_subscriptions.clear();
    // The tap would otherwise call into freed memory with the next key.
    removeTap();
}

void KeyboardControlsMonitor::post(std::function<void(KeyboardControlsMonitor&)> action)
{
    QPointer<KeyboardControlsMonitor> self(this);
    m_scheduler.post([self, action = std::move(action)] {
        if (self)
            action(*self);
    });
}

void KeyboardControlsMonitor::deliver(std::function<void(KeyboardControlsMonitor&)> action)
{
    const quint64 round = m_subscriptionRound;
    post([round, action = std::move(action)](KeyboardControlsMonitor& monitor) {
        if (monitor.isSubscribed() && monitor.m_subscriptionRound == round)
            action(monitor);
    });
}

// Subscriptions.

void KeyboardControlsMonitor::start(SetupPermissionMonitor& permissions)
{
    if (isSubscribed() || !m_safety.isEnabled())
        return;

    // The now-playing label is followed only while the media keys and the card are both on.
    auto nowPlaying = [this](bool volumeBrightness, bool hints) {
        deliver([enabled = volumeBrightness && hints](KeyboardControlsMonitor& monitor) {
            monitor.deliverNowPlaying(enabled);
        });
    };
    m_subscriptions.push_back(
        connect(&m_settings, &SettingsStore::volumeBrightnessEnabledChanged, this,
                [this, nowPlaying](bool enabled) { nowPlaying(enabled, m_settings.showKeyboardControlHints()); }));
    m_subscriptions.push_back(
        connect(&m_settings, &SettingsStore::showKeyboardControlHintsChanged, this,
                [this, nowPlaying](bool enabled) { nowPlaying(m_settings.volumeBrightnessEnabled(), enabled); }));

    // Any change of the settings hides the card; the next modifier change shows it again.
    m_subscriptions.push_back(connect(&m_settings, &SettingsStore::willChange, this, [this] {
        deliver([](KeyboardControlsMonitor& monitor) { monitor.showHints(std::nullopt); });
    }));

    // The tap follows the two features and the permissions. Each delivery carries the values of
    // the moment it was made, the changed one as delivered.
    auto features = [this](bool windowManagement, bool volumeBrightness, const SetupPermissionSnapshot& snapshot) {
        deliver([=](KeyboardControlsMonitor& monitor) {
            monitor.deliverFeatures(windowManagement, volumeBrightness, snapshot);
        });
    };
    m_latestSnapshot = permissions.snapshot();
    m_subscriptions.push_back(
        connect(&m_settings, &SettingsStore::windowManagementEnabledChanged, this, [this, features](bool enabled) {
            features(enabled, m_settings.volumeBrightnessEnabled(), m_latestSnapshot);
        }));
    m_subscriptions.push_back(
        connect(&m_settings, &SettingsStore::volumeBrightnessEnabledChanged, this, [this, features](bool enabled) {
            features(m_settings.windowManagementEnabled(), enabled, m_latestSnapshot);
        }));
    m_subscriptions.push_back(connect(&permissions, &SetupPermissionMonitor::snapshotChanged, this,
                                      [this, features](const SetupPermissionSnapshot& snapshot) {
                                          m_latestSnapshot = snapshot;
                                          features(m_settings.windowManagementEnabled(),
                                                   m_settings.volumeBrightnessEnabled(), snapshot);
                                      }));

    // The current values, on a later turn like every delivery.
    nowPlaying(m_settings.volumeBrightnessEnabled(), m_settings.showKeyboardControlHints());
    features(m_settings.windowManagementEnabled(), m_settings.volumeBrightnessEnabled(), m_latestSnapshot);
}

void KeyboardControlsMonitor::stop()
{
    for (const auto& subscription : m_subscriptions)
        disconnect(subscription);
    m_subscriptions.clear();
    ++m_subscriptionRound;
    update(false);
}

void KeyboardControlsMonitor::deliverNowPlaying(bool enabled)
{
    if (outlets.setNowPlayingEnabled)
        outlets.setNowPlayingEnabled(enabled);
}

void KeyboardControlsMonitor::deliverFeatures(bool windowManagement, bool volumeBrightness,
                                              const SetupPermissionSnapshot& snapshot)
{
    if (!windowManagement)
        cancelWindowAnimation();
    // Screen Recording plays no part.
    update(snapshot.accessibility && snapshot.inputMonitoring && (windowManagement || volumeBrightness));
}

// The tap.

void KeyboardControlsMonitor::update(bool enabled)
{
    if (enabled && m_safety.isEnabled()) {
        if (m_tap != 0)
            return;
        const EventTaps::TapRef tap = m_platform.eventTaps->createTap(
            EventTaps::Location::session, EventTaps::Placement::headInsert, EventTaps::Options::defaultTap,
            EventTaps::keyboardMask, &KeyboardControlsMonitor::tapCallback, this);
        // A refusal is left alone: the next change of the permissions or the features tries again.
        if (tap == 0)
            return;
        m_tap = tap;
        m_platform.eventTaps->enableTap(tap);
        return;
    }
    showHints(std::nullopt);
    removeTap();
    m_consumedKeys.clear();
    cancelWindowAnimation();
}

void KeyboardControlsMonitor::removeTap()
{
    if (m_tap == 0)
        return;
    m_platform.eventTaps->disableTap(m_tap);
    m_platform.eventTaps->removeTap(m_tap);
    m_tap = 0;
}

EventTaps::Verdict KeyboardControlsMonitor::tapCallback(EventTaps::TapRef, quint32 type, const EventTaps::Event& event,
                                                        void* userInfo)
{
    auto* monitor = static_cast<KeyboardControlsMonitor*>(userInfo);
    if (!monitor)
        return EventTaps::Verdict::pass;
    return monitor->handle(type, event);
}

EventTaps::Verdict KeyboardControlsMonitor::handle(quint32 type, const EventTaps::Event& event)
{
    using Verdict = EventTaps::Verdict;
    if (type == EventTaps::tapDisabledByTimeout || type == EventTaps::tapDisabledByUserInput) {
        m_safety.trip(type, safetySource());
        return Verdict::pass;
    }
    if (!m_safety.isEnabled())
        return Verdict::pass;

    const quint64 keyCode = event.keyCode;
    // The key up of a swallowed key down is swallowed too, whatever is held by now, so that the
    // front application never sees a key up without its key down.
    if (type == EventTaps::keyUp && m_consumedKeys.remove(keyCode))
        return Verdict::swallow;

    const std::optional<KeyboardControlsMode> mode = keyboardControlsMode(event.flags);
    if (type == EventTaps::keyDown || type == EventTaps::flagsChanged)
        queueHintUpdate(mode);
    if (type != EventTaps::keyDown)
        return Verdict::pass;
    if (m_settings.isRecordingHotkey())
        return Verdict::pass;

    if (mode == KeyboardControlsMode::media && m_settings.volumeBrightnessEnabled()) {
        if (const auto action = SystemMediaKey::action(keyCode)) {
            m_consumedKeys.insert(keyCode);
            // Brightness and volume repeat while held; a track key acts once per press.
            if (repeatsWhileHeld(*action) || !event.isAutorepeat)
                queueMediaAction(*action);
            return Verdict::swallow;
        }
    }

    if (!m_settings.windowManagementEnabled() || !mode || *mode == KeyboardControlsMode::media)
        return Verdict::pass;
    const auto direction = WindowGrid::direction(keyCode);
    if (!direction)
        return Verdict::pass;
    m_consumedKeys.insert(keyCode);
    // Every repeat moves or resizes once more.
    queueWindowAdjustment(*direction, *mode);
    return Verdict::swallow;
}

// Work queued by the tap.

void KeyboardControlsMonitor::queueHintUpdate(std::optional<KeyboardControlsMode> mode)
{
    post([mode](KeyboardControlsMonitor& monitor) {
        const SettingsStore& settings = monitor.m_settings;
        const bool featureOn = mode == KeyboardControlsMode::media ? settings.volumeBrightnessEnabled()
                                                                   : settings.windowManagementEnabled();
        // Letting go of the modifiers (no mode) hides the card.
        const bool show = mode && monitor.hasEventTap() && featureOn && settings.showKeyboardControlHints()
            && !settings.isRecordingHotkey();
        monitor.showHints(show ? mode : std::nullopt);
    });
}

void KeyboardControlsMonitor::queueWindowAdjustment(WindowGrid::Direction direction, KeyboardControlsMode mode)
{
    post([direction, mode](KeyboardControlsMonitor& monitor) {
        if (!monitor.m_safety.isEnabled() || !monitor.m_settings.windowManagementEnabled() || !monitor.outlets.adjust)
            return;
        monitor.outlets.adjust(direction, mode == KeyboardControlsMode::resize, mode == KeyboardControlsMode::displays);
    });
}

void KeyboardControlsMonitor::queueMediaAction(SystemMediaKey::Action action)
{
    post([action](KeyboardControlsMonitor& monitor) {
        if (monitor.outlets.post)
            monitor.outlets.post(action);
    });
}

void KeyboardControlsMonitor::showHints(std::optional<KeyboardControlsMode> mode)
{
    if (outlets.showHints)
        outlets.showHints(mode);
}

void KeyboardControlsMonitor::cancelWindowAnimation()
{
    if (outlets.cancelWindowAnimation)
        outlets.cancelWindowAnimation();
}

// Window moves.

namespace {

// The frame of a window as its application reports it: a position and a positive size.
std::optional<QRectF> readFrame(platform::Accessibility& accessibility, const platform::AccessibilityElement& window)
{
    QVariant position;
    QVariant size;
    if (accessibility.copyAttributeValue(window, QStringLiteral("AXPosition"), &position)
            != platform::AccessibilityError::Success
        || position.typeId() != QMetaType::QPointF)
        return std::nullopt;
    if (accessibility.copyAttributeValue(window, QStringLiteral("AXSize"), &size)
            != platform::AccessibilityError::Success
        || size.typeId() != QMetaType::QSizeF)
        return std::nullopt;
    const QRectF frame(position.toPointF(), size.toSizeF());
    // Also refuses what is not a number: no grid step could be taken from it.
    if (!(frame.width() > 0 && frame.height() > 0) || !std::isfinite(frame.x()) || !std::isfinite(frame.y())
        || !std::isfinite(frame.width()) || !std::isfinite(frame.height()))
        return std::nullopt;
    return frame;
}

double intersectionArea(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    return common.isEmpty() ? 0.0 : common.width() * common.height();
}

} // namespace

void KeyboardControlsMonitor::adjust(WindowGrid::Direction direction, bool resizing, bool betweenDisplays)
{
    if (!m_safety.isEnabled() || !m_platform.permissions->isAccessibilityTrusted())
        return;
    platform::Accessibility& accessibility = *m_platform.accessibility;
    const auto front = m_platform.workspace->frontmostApplication();
    if (!front)
        return;
    // The key was pressed in this application: it answers at once or the press is lost, rather
    // than holding up the main thread.
    const platform::AccessibilityElement application = accessibility.createApplication(front->processID);
    accessibility.setMessagingTimeout(application, 0.2f);

    QVariant focused;
    if (accessibility.copyAttributeValue(application, QStringLiteral("AXFocusedWindow"), &focused)
            != platform::AccessibilityError::Success
        || focused.typeId() != qMetaTypeId<platform::AccessibilityElement>())
        return;
    const auto window = focused.value<platform::AccessibilityElement>();
    if (window.isNull())
        return;
    const std::optional<QRectF> current = readFrame(accessibility, window);
    if (!current)
        return;

    QList<QRectF> visibleFrames;
    for (const platform::Screen& screen : m_platform.displays->screens())
        visibleFrames.append(screen.visibleFrame);
    if (visibleFrames.isEmpty())
        return;

    // A press during an animation acts on where the window is heading.
    QRectF base = *current;
    if (m_animator.window() && m_animator.target() && *m_animator.window() == window) {
        base.moveTopLeft(m_animator.target()->topLeft());
        if (resizing)
            base.setSize(m_animator.target()->size());
    }

    // The window's display is the one it overlaps most; the earlier one on ties.
    QRectF screen = visibleFrames.first();
    double largest = intersectionArea(base, screen);
    for (const QRectF& candidate : visibleFrames) {
        const double area = intersectionArea(base, candidate);
        if (area > largest) {
            screen = candidate;
            largest = area;
        }
    }

    QRectF target;
    if (betweenDisplays) {
        const auto destination = WindowDisplayLayout::destination(screen, visibleFrames, direction);
        if (!destination)
            return;
        target = WindowDisplayLayout::frame(base, screen, *destination);
    } else {
        target = WindowGrid::frame(base, screen, direction, resizing);
    }
    // From where the window is now, so that an interrupted animation carries on without a jump.
    m_animator.animate(window, *current, target, resizing);
}

} // namespace quillora
