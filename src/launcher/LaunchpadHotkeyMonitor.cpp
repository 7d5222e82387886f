/*
 * Turns the launcher shortcut into showing and hiding the launcher. `start` subscribes to the
 * settings and applies the current shortcut at once; `setEnabled` either installs one mechanism or
 * tears both down. `installHotkey` registers a system hot key for a key shortcut, and falls back
 * to the event tap for a modifier-only shortcut or a failed registration. The tap's callback asks
 * `HotKeyToggleState` for a decision, maps it to pass or swallow, and posts any show or hide to a
 * later scheduler turn. `stop` undoes all of it and also runs in the destructor.
 */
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
      m_scheduler(scheduler),
      m_subscription(settings, scheduler),
      m_eventTap(
          *platform.eventTaps, scheduler, safety, QStringLiteral("Launcher"),
          [this](quint32 type, const EventTaps::Event& event) { return handleEvent(type, event); },
          [this] { installEventTap(); })
{
    // Decisions act on the key's press, not its release, which is why `handleEvent` passes
    // `heldKey` decisions through unhandled.
    m_hotkeyState.invokesOnKeyUp = false;
}

LaunchpadHotkeyMonitor::~LaunchpadHotkeyMonitor()
{
    stop();
}

HotKeyController& LaunchpadHotkeyMonitor::carbonHotKey()
{
    if (!m_carbonHotKey) {
        // The callback checks the guard, so a press arriving after this monitor is gone does
        // nothing. It also rechecks the gate and the recording flag at press time, since both can
        // change after registration.
        QPointer<LaunchpadHotkeyMonitor> self(this);
        // Created only when a key shortcut is first registered; a modifier-only shortcut never
        // creates a controller.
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
    // False when no controller has been created yet.
    return m_carbonHotKey && m_carbonHotKey->isRegistered();
}

bool LaunchpadHotkeyMonitor::gateIsOpen() const
{
    return m_safety.isEnabled();
}

void LaunchpadHotkeyMonitor::start()
{
    // Makes a second `start` a no-op while the subscription is active.
    if (m_subscription.isActive())
        return;
    // The shortcut and the four recorder flags, taken together and delivered on the main queue:
    // once for the current values, then after every change.
    m_subscription.subscribe([this] { deliverSettings(); }, &SettingsStore::launchpadShortcutChanged);

    // Without waiting for the first delivery.
    m_hotkeyState.setShortcut(m_settings.launchpadShortcut());
    // Applies the shortcut before the subscription's first delivery, looking only at the recording
    // flag; later deliveries go through `deliverSettings`.
    setEnabled(m_settings.launchpadShortcut().has_value() && !m_settings.isRecordingHotkey());
}

void LaunchpadHotkeyMonitor::deliverSettings()
{
    const auto shortcut = m_settings.launchpadShortcut();
    m_hotkeyState.setShortcut(shortcut);
    // On each delivery the toggle state gets the new shortcut and the mechanism is chosen again,
    // so a changed shortcut replaces what was installed.
    setEnabled(shortcut.has_value() && !ShortcutSettingsSubscription::recordingRemovesShortcuts(m_settings));
}

void LaunchpadHotkeyMonitor::stop()
{
    // The subscription is cancelled first, so no delivery can reinstall anything during teardown.
    m_subscription.cancel();
    unregisterHotKey();
    stopEventTap();
    m_eventTap.stopRetry();
}

void LaunchpadHotkeyMonitor::setEnabled(bool enabled)
{
    // Enabled while the gate is closed falls through to the teardown below.
    if (enabled && gateIsOpen()) {
        installHotkey();
        return;
    }
    unregisterHotKey();
    stopEventTap();
    // The pending permission retry is stopped too; otherwise it could install the tap later.
    m_eventTap.stopRetry();
}

void LaunchpadHotkeyMonitor::unregisterHotKey()
{
    if (m_carbonHotKey)
        m_carbonHotKey->unregister();
}

void LaunchpadHotkeyMonitor::installHotkey()
{
    // The recording flag is checked here as well, because `setEnabled` checks only the gate.
    if (!gateIsOpen() || m_settings.isRecordingHotkey())
        return;
    const auto shortcut = m_settings.launchpadShortcut();
    if (!shortcut)
        return;
    // Any tap and pending retry are cleared before choosing, so at most one mechanism stays
    // installed.
    stopEventTap();
    m_eventTap.stopRetry();
    // A modifier-only shortcut cannot be a hot key, so any earlier key registration is dropped and
    // the tap takes over.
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
    // The same guards are needed because this is also the retry callback given to `m_eventTap`,
    // which runs later, when the gate or recording state may have changed.
    if (!gateIsOpen() || m_settings.isRecordingHotkey())
        return;
    m_eventTap.install();
}

void LaunchpadHotkeyMonitor::stopEventTap()
{
    m_eventTap.remove();
    // Clears a partly seen press, so a reinstalled tap does not complete an old chord.
    m_hotkeyState.resetPress();
}

EventTaps::Verdict LaunchpadHotkeyMonitor::handleEvent(quint32 type, const EventTaps::Event& event)
{
    // While a shortcut is being recorded, every event goes through untouched.
    if (m_settings.isRecordingHotkey())
        return EventTaps::Verdict::pass;
    // Visibility picks between show and hide decisions; a missing overlay manager counts as
    // hidden.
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
    // Reached only for a kind not listed above.
    return EventTaps::Verdict::pass;
}

void LaunchpadHotkeyMonitor::dispatch(void (LaunchpadHotkeyMonitor::*action)())
{
    // The callback decides only; the panel is built and animated on a later turn.
    QPointer<LaunchpadHotkeyMonitor> self(this);
    // If the monitor is destroyed before this turn runs, the posted action is dropped.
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
    // With no overlay manager this calls `showLauncher`, which then only hides the Keymap.
    if (m_overlayManager && m_overlayManager->isVisible())
        hideLauncher();
    else
        showLauncher();
}

} // namespace quillora
