/*
 * Routes the Keymap shortcut from two channels, a session event tap and, for shortcuts with a key,
 * a registered system hot key, into a HotKeyToggleState whose decisions become preparing, showing
 * or hiding the panel, or opening a favourite. start follows the Keymap's switch and shortcut
 * settings and applies them at once; setEnabled then either builds both channels through
 * installHotkey or tears them down. handleEvent and handleCarbonHotKey feed the state, and handle
 * turns each Decision into a verdict for the tap plus work posted on the scheduler. A generation
 * counter lets any later show, hide, favourite or new preparation void a preparation still queued.
 */
#include "keymap/KeymapHotkeyMonitor.h"

#include "input/GlobalInputSafety.h"
#include "input/HotKeyError.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

namespace quillora {

using platform::EventTaps;
using Kind = HotKeyToggleState::Decision::Kind;

// The tap's callbacks capture this directly; the second one goes through installEventTap, which
// checks the gate, the settings and whether a tap is already installed each time it runs.
KeymapHotkeyMonitor::KeymapHotkeyMonitor(SettingsStore& settings, KeymapOverlayControl* overlayManager,
                                         OverlayManager* launchpadOverlayManager, GlobalInputSafety& safety,
                                         platform::Platform& platform, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_overlayManager(overlayManager),
      m_launchpadOverlayManager(launchpadOverlayManager),
      m_safety(safety),
      m_platform(platform),
      m_scheduler(scheduler),
      m_subscription(settings, scheduler),
      m_eventTap(
          *platform.eventTaps, scheduler, safety, QStringLiteral("Keymap"),
          [this](quint32 type, const EventTaps::Event& event) { return handleEvent(type, event); },
          [this] { installEventTap(); })
{
    // The Keymap acts on the release and prepares on the press, for the monitor's whole life.
    m_hotkeyState.shortcut = SettingsStore::defaultKeymapShortcut();
    m_hotkeyState.invokesOnKeyUp = true;
}

KeymapHotkeyMonitor::~KeymapHotkeyMonitor()
{
    // Cancels the subscription, the hot key, the tap, its retry and any queued preparation before
    // the members they call back into are destroyed.
    stop();
}

HotKeyController& KeymapHotkeyMonitor::carbonHotKey()
{
    // Built on the first shortcut that has a key; its callback holds a QPointer, so a phase
    // delivered after the monitor is gone is dropped.
    if (!m_carbonHotKey) {
        QPointer<KeymapHotkeyMonitor> self(this);
        m_carbonHotKey =
            std::make_unique<HotKeyController>(*m_platform.hotKeys, m_scheduler, HotKeyController::registrationID,
                                               hotKeySignature, [self](HotKeyController::Phase phase) {
                                                   if (self)
                                                       self->handleCarbonHotKey(phase);
                                               });
    }
    return *m_carbonHotKey;
}

bool KeymapHotkeyMonitor::gateIsOpen() const
{
    return m_safety.isEnabled();
}

bool KeymapHotkeyMonitor::acceptsInput() const
{
    // Recording is excluded so that the keys typed into a shortcut recorder never show, hide or
    // open anything.
    return m_settings.keymapEnabled() && !m_settings.isRecordingHotkey();
}

bool KeymapHotkeyMonitor::isOverlayVisible() const
{
    return m_overlayManager && m_overlayManager->isVisible();
}

void KeymapHotkeyMonitor::start()
{
    // A second start would add a second subscription, so it returns here.
    if (m_subscription.isActive())
        return;
    // On each change of the switch or the shortcut, the state's shortcut is reread and both
    // channels rebuilt; in this callback recording is judged through recordingRemovesShortcuts.
    m_subscription.subscribe(
        [this] {
            resetShortcut();
            setEnabled(m_settings.keymapEnabled() && m_settings.keymapShortcut().has_value()
                       && !ShortcutSettingsSubscription::recordingRemovesShortcuts(m_settings));
        },
        &SettingsStore::keymapEnabledChanged, &SettingsStore::keymapShortcutChanged);

    // Without waiting for the first delivery.
    resetShortcut();
    // The first pass judges recording with isRecordingHotkey directly.
    setEnabled(m_settings.keymapEnabled() && m_settings.keymapShortcut().has_value()
               && !m_settings.isRecordingHotkey());
}

void KeymapHotkeyMonitor::stop()
{
    // The subscription goes first so that no settings change can reinstall a channel while the
    // rest is being removed.
    m_subscription.cancel();
    cancelPendingOverlayPreparation();
    unregisterHotKey();
    stopEventTap();
    m_eventTap.stopRetry();
}

void KeymapHotkeyMonitor::resetShortcut()
{
    m_hotkeyState.setShortcut(m_settings.keymapShortcut());
}

void KeymapHotkeyMonitor::setEnabled(bool enabled)
{
    // Every enable or disable drops a queued preparation, so one made for the old shortcut or
    // state never runs.
    cancelPendingOverlayPreparation();
    if (enabled && gateIsOpen()) {
        installHotkey();
        return;
    }
    // Unlike stop, turning the Keymap off here also hides the panel if it is up.
    if (m_overlayManager)
        m_overlayManager->hide();
    unregisterHotKey();
    stopEventTap();
    m_eventTap.stopRetry();
}

void KeymapHotkeyMonitor::unregisterHotKey()
{
    if (m_carbonHotKey)
        m_carbonHotKey->unregister();
}

void KeymapHotkeyMonitor::installHotkey()
{
    if (!gateIsOpen() || !acceptsInput())
        return;
    const auto shortcut = m_settings.keymapShortcut();
    if (!shortcut)
        return;
    // Both channels are removed before anything is installed, and stopEventTap also clears the
    // Carbon flags and the press state, so a changed shortcut starts from no press at all.
    stopEventTap();
    m_eventTap.stopRetry();
    // A modifier-only shortcut cannot be a hot key, so only the tap handles it and an old
    // registration is removed.
    if (shortcut->isModifierOnly()) {
        unregisterHotKey();
        m_usesCarbonHotKey = false;
    } else {
        try {
            carbonHotKey().registerShortcut(*shortcut);
            m_usesCarbonHotKey = true;
        } catch (const HotKeyError&) {
            // Taken by another application, or refused: the tap handles the shortcut alone.
            m_usesCarbonHotKey = false;
        }
    }
    // Always: the tap sees the keys pressed while the shortcut is held, and in Carbon mode
    // whether the shortcut's key is still down.
    installEventTap();
}

void KeymapHotkeyMonitor::installEventTap()
{
    // Returns when a tap is already installed, so installHotkey and the retry callback can both
    // call this without making a second tap.
    if (!gateIsOpen() || m_eventTap.isInstalled() || !acceptsInput())
        return;
    m_eventTap.install();
}

void KeymapHotkeyMonitor::stopEventTap()
{
    m_eventTap.remove();
    m_usesCarbonHotKey = false;
    m_carbonPrimaryKeyIsDown = false;
    m_hotkeyState.resetPress();
}

EventTaps::Verdict KeymapHotkeyMonitor::handleEvent(quint32 type, const EventTaps::Event& event)
{
    // The tap has passed the tap-disabled notices on and lets everything through while the gate
    // is closed. No key seen here is ever logged.
    if (!acceptsInput())
        return EventTaps::Verdict::pass;
    const std::optional<HotKeyShortcut>& shortcut = m_hotkeyState.shortcut;
    // In Carbon mode only events for the shortcut's own key are diverted here; every other key,
    // including keys pressed while the shortcut is held, goes to the state's handle below.
    if (m_usesCarbonHotKey && shortcut && event.keyCode == shortcut->keyCode) {
        if (type == EventTaps::keyDown) {
            // The hot key acts on the press; the tap only notes that the key is down.
            m_carbonPrimaryKeyIsDown = true;
            return EventTaps::Verdict::pass;
        }
        if (type == EventTaps::keyUp) {
            m_carbonPrimaryKeyIsDown = false;
            // The key coming up ends a press the hot key's release left open, exactly as that
            // release would have with the key already up.
            return handle(
                m_hotkeyState.handleCarbonPhase(HotKeyController::Phase::released, false, isOverlayVisible()));
        }
        // Any other event type carrying the shortcut's key code passes untouched.
        return EventTaps::Verdict::pass;
    }
    return handle(m_hotkeyState.handle(type, event.keyCode, event.flags, isOverlayVisible()));
}

void KeymapHotkeyMonitor::handleCarbonHotKey(HotKeyController::Phase phase)
{
    // The hot key does not pass through the tap, so its callback checks the gate and the settings
    // itself.
    if (!gateIsOpen() || !acceptsInput())
        return;
    handle(m_hotkeyState.handleCarbonPhase(phase, m_carbonPrimaryKeyIsDown, isOverlayVisible()));
}

EventTaps::Verdict KeymapHotkeyMonitor::handle(HotKeyToggleState::Decision decision)
{
    // The verdict follows the decision's consumes(); only heldKey decides its own answer below.
    const EventTaps::Verdict verdict = decision.consumes() ? EventTaps::Verdict::swallow : EventTaps::Verdict::pass;
    switch (decision.kind) {
    case Kind::pass:
    case Kind::consume:
        break;
    case Kind::prepareAndConsume:
    case Kind::prepareAndPass:
        prepareOverlayForShow();
        break;
    case Kind::showAndConsume:
    case Kind::showAndPass:
        queueShow();
        break;
    case Kind::hideAndConsume:
    case Kind::hideAndPass:
        queueHide();
        break;
    case Kind::heldKey:
        // A key without a favourite, or no Keymap at all, reaches the front application.
        if (!m_overlayManager || !m_overlayManager->openFavoriteApp(decision.keyCode))
            return EventTaps::Verdict::pass;
        // A favourite has been opened instead of the panel, so a queued preparation is dropped and
        // the key recorded with the state.
        cancelPendingOverlayPreparation();
        m_hotkeyState.recordHeldAction(decision.keyCode);
        return EventTaps::Verdict::swallow;
    }
    return verdict;
}

void KeymapHotkeyMonitor::queueShow()
{
    cancelPendingOverlayPreparation();
    // The application in front when the shortcut was released, not when the show runs.
    const std::optional<platform::RunningApplication> target = m_platform.workspace->frontmostApplication();
    QPointer<KeymapHotkeyMonitor> self(this);
    m_scheduler.post([self, target] {
        // The gate is checked again at run time because it may have closed since the decision was
        // made.
        if (!self || !self->gateIsOpen())
            return;
        // The launchpad overlay is hidden first so the two panels are never up together.
        if (self->m_launchpadOverlayManager)
            self->m_launchpadOverlayManager->hide();
        if (self->m_overlayManager)
            self->m_overlayManager->show(std::nullopt, target, std::nullopt);
    });
}

void KeymapHotkeyMonitor::queueHide()
{
    cancelPendingOverlayPreparation();
    QPointer<KeymapHotkeyMonitor> self(this);
    m_scheduler.post([self] {
        if (self && self->gateIsOpen() && self->m_overlayManager)
            self->m_overlayManager->hide();
    });
}

void KeymapHotkeyMonitor::prepareOverlayForShow()
{
    cancelPendingOverlayPreparation();
    // For example, with the counter at 4 this preparation carries 5; any cancel raises it to 6, so
    // if the queued callback still runs it sees 6 ≠ 5 and returns.
    const qint64 generation = ++m_overlayPreparationGeneration;
    const std::optional<platform::RunningApplication> target = m_platform.workspace->frontmostApplication();
    QPointer<KeymapHotkeyMonitor> self(this);
    // postAfter returns the handle kept for cancellation and for hasPendingOverlayPreparation.
    m_pendingOverlayPreparation = m_scheduler.postAfter(0, [self, generation, target] {
        if (!self || self->m_overlayPreparationGeneration != generation)
            return;
        // Cleared before preparing, so hasPendingOverlayPreparation reads false from here on.
        self->m_pendingOverlayPreparation = {};
        if (self->m_overlayManager)
            self->m_overlayManager->prepareForShow(target);
    });
}

void KeymapHotkeyMonitor::cancelPendingOverlayPreparation()
{
    // Raising the generation voids a callback even if cancelling its handle does not stop it; the
    // handle is then cancelled and reset.
    ++m_overlayPreparationGeneration;
    m_pendingOverlayPreparation.cancel();
    m_pendingOverlayPreparation = {};
}

} // namespace quillora
