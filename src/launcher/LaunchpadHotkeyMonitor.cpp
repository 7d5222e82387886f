#include "launcher/LaunchpadHotkeyMonitor.h"

#include "input/GlobalInputSafety.h"
#include "input/HotKeyController.h"
#include "input/HotKeyError.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayManager.h"
#include "platform/Platform.h"

namespace quillora {

using platform::EventTaps;

LaunchpadHotkeyMonitor::LaunchpadHotkeyMonitor(SettingsStore& settings, OverlayManager* overlayManager,
                                               GlobalInputSafety& safety, platform::Platform& platform,
                                               Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_overlayManager(overlayManager),
      m_safety(safety),
      m_platform(platform),
      m_scheduler(scheduler)
{
    m_hotkeyState.invokesOnKeyUp = false;
}

LaunchpadHotkeyMonitor::~LaunchpadHotkeyMonitor()
{
    stop();
}

HotKeyController& LaunchpadHotkeyMonitor::carbonHotKey()
{
    if (!m_carbonHotKey) {
        QPointer<LaunchpadHotkeyMonitor> self(this);
        m_carbonHotKey =
            std::make_unique<HotKeyController>(*m_platform.hotKeys, m_scheduler, 1, hotKeySignature, [self] {
                if (self && self->gateIsOpen() && !self->m_settings.isRecordingHotkey())
                    self->toggleOverlay();
            });
    }
    return *m_carbonHotKey;
}

bool LaunchpadHotkeyMonitor::isHotKeyRegistered() const
{
    return m_carbonHotKey && m_carbonHotKey->isRegistered();
}

bool LaunchpadHotkeyMonitor::gateIsOpen() const
{
    return m_safety.isEnabled();
}

void LaunchpadHotkeyMonitor::start()
{
    if (m_started)
        return;
    m_started = true;

    // The shortcut and the four recorder flags, taken together and delivered on the main queue:
    // once for the current values, then after every change.
    auto deliver = [this] {
        QPointer<LaunchpadHotkeyMonitor> self(this);
        m_scheduler.post([self] {
            if (self && self->m_started)
                self->deliverSettings();
        });
    };
    m_settingsConnections.push_back(connect(&m_settings, &SettingsStore::launchpadShortcutChanged, this, deliver));
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::isRecordingLaunchpadShortcutChanged, this, deliver));
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::isRecordingKeymapShortcutChanged, this, deliver));
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::isRecordingWindowSwitcherShortcutChanged, this, deliver));
    // The tab switcher's recorder too: installing is refused while any recording runs, so the end
    // of that one must bring the tap and hot key back.
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::isRecordingBrowserTabSwitcherShortcutChanged, this, deliver));
    deliver();

    // Without waiting for the first delivery.
    m_hotkeyState.setShortcut(m_settings.launchpadShortcut());
    setEnabled(m_settings.launchpadShortcut().has_value() && !m_settings.isRecordingHotkey());
}

void LaunchpadHotkeyMonitor::deliverSettings()
{
    const auto shortcut = m_settings.launchpadShortcut();
    m_hotkeyState.setShortcut(shortcut);
    // The tab switcher's recorder is not among these: recording it leaves the launcher's hot key
    // or tap in place (their handlers then ignore everything).
    const bool recording = m_settings.isRecordingLaunchpadShortcut() || m_settings.isRecordingKeymapShortcut()
        || m_settings.isRecordingWindowSwitcherShortcut();
    setEnabled(shortcut.has_value() && !recording);
}

void LaunchpadHotkeyMonitor::stop()
{
    for (const auto& connection : m_settingsConnections)
        disconnect(connection);
    m_settingsConnections.clear();
    m_started = false;
    unregisterHotKey();
    stopEventTap();
    stopPermissionRetry();
}

void LaunchpadHotkeyMonitor::setEnabled(bool enabled)
{
    if (enabled && gateIsOpen()) {
        installHotkey();
        return;
    }
    unregisterHotKey();
    stopEventTap();
    stopPermissionRetry();
}

void LaunchpadHotkeyMonitor::unregisterHotKey()
{
    if (m_carbonHotKey)
        m_carbonHotKey->unregister();
}

void LaunchpadHotkeyMonitor::installHotkey()
{
    if (!gateIsOpen() || m_settings.isRecordingHotkey())
        return;
    const auto shortcut = m_settings.launchpadShortcut();
    if (!shortcut)
        return;
    stopEventTap();
    stopPermissionRetry();
    if (shortcut->isModifierOnly()) {
        unregisterHotKey();
        installEventTap();
        return;
    }
    try {
        carbonHotKey().registerShortcut(*shortcut);
    } catch (const HotKeyError&) {
        // Taken by another application, or refused: the tap watches the key instead.
        installEventTap();
    }
}

void LaunchpadHotkeyMonitor::installEventTap()
{
    if (!gateIsOpen() || m_eventTap != 0 || m_settings.isRecordingHotkey())
        return;
    const EventTaps::TapRef tap = m_platform.eventTaps->createTap(
        EventTaps::Location::session, EventTaps::Placement::headInsert, EventTaps::Options::defaultTap,
        EventTaps::keyboardMask, &LaunchpadHotkeyMonitor::tapCallback, this);
    if (tap == 0) {
        // Accessibility or Input Monitoring is not granted (yet).
        schedulePermissionRetry();
        return;
    }
    m_eventTap = tap;
    m_platform.eventTaps->enableTap(tap);
    stopPermissionRetry();
}

void LaunchpadHotkeyMonitor::schedulePermissionRetry()
{
    if (m_permissionRetryTimer.isValid())
        return;
    QPointer<LaunchpadHotkeyMonitor> self(this);
    m_permissionRetryTimer = m_scheduler.repeating(permissionRetryInterval, [self] {
        if (self)
            self->installEventTap();
    });
}

void LaunchpadHotkeyMonitor::stopPermissionRetry()
{
    m_permissionRetryTimer.cancel();
    m_permissionRetryTimer = {};
}

void LaunchpadHotkeyMonitor::stopEventTap()
{
    if (m_eventTap != 0) {
        m_platform.eventTaps->disableTap(m_eventTap);
        m_platform.eventTaps->removeTap(m_eventTap);
        m_eventTap = 0;
    }
    m_hotkeyState.resetPress();
}

EventTaps::Verdict LaunchpadHotkeyMonitor::tapCallback(EventTaps::TapRef, quint32 type, const EventTaps::Event& event,
                                                       void* userInfo)
{
    auto* monitor = static_cast<LaunchpadHotkeyMonitor*>(userInfo);
    if (!monitor)
        return EventTaps::Verdict::pass;
    return monitor->handleEvent(type, event);
}

EventTaps::Verdict LaunchpadHotkeyMonitor::handleEvent(quint32 type, const EventTaps::Event& event)
{
    if (type == EventTaps::tapDisabledByTimeout || type == EventTaps::tapDisabledByUserInput) {
        m_safety.trip(type, QStringLiteral("Launcher"));
        return EventTaps::Verdict::pass;
    }
    if (!gateIsOpen() || m_settings.isRecordingHotkey())
        return EventTaps::Verdict::pass;
    const bool visible = m_overlayManager && m_overlayManager->isVisible();
    const auto decision = m_hotkeyState.handle(type, event.keyCode, event.flags, visible);
    using Kind = HotKeyToggleState::Decision::Kind;
    switch (decision.kind) {
    case Kind::pass:
    case Kind::prepareAndPass:
    case Kind::heldKey: // not with this state: it acts on key down
        return EventTaps::Verdict::pass;
    case Kind::consume:
    case Kind::prepareAndConsume:
        return EventTaps::Verdict::swallow;
    case Kind::showAndConsume:
        dispatch(&LaunchpadHotkeyMonitor::showLauncher);
        return EventTaps::Verdict::swallow;
    case Kind::showAndPass:
        dispatch(&LaunchpadHotkeyMonitor::showLauncher);
        return EventTaps::Verdict::pass;
    case Kind::hideAndConsume:
        dispatch(&LaunchpadHotkeyMonitor::hideLauncher);
        return EventTaps::Verdict::swallow;
    case Kind::hideAndPass:
        dispatch(&LaunchpadHotkeyMonitor::hideLauncher);
        return EventTaps::Verdict::pass;
    }
    return EventTaps::Verdict::pass;
}

void LaunchpadHotkeyMonitor::dispatch(void (LaunchpadHotkeyMonitor::*action)())
{
    // The callback decides only; the panel is built and animated on a later turn.
    QPointer<LaunchpadHotkeyMonitor> self(this);
    m_scheduler.post([self, action] {
        if (self)
            (self.data()->*action)();
    });
}

void LaunchpadHotkeyMonitor::showLauncher()
{
    if (hideKeymap)
        hideKeymap();
    if (m_overlayManager)
        m_overlayManager->show();
}

void LaunchpadHotkeyMonitor::hideLauncher()
{
    if (m_overlayManager)
        m_overlayManager->hide();
}

void LaunchpadHotkeyMonitor::toggleOverlay()
{
    if (m_overlayManager && m_overlayManager->isVisible())
        hideLauncher();
    else
        showLauncher();
}

} // namespace quillora
