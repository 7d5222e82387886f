#include "tabs/BrowserTabSwitcherHotkeyMonitor.h"

#include "base/Scheduler.h"
#include "input/GlobalInputSafety.h"
#include "input/HotKeyController.h"
#include "input/HotKeyError.h"
#include "input/SettingsStore.h"
#include "platform/Platform.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"

namespace quillora {

BrowserTabSwitcherHotkeyMonitor::BrowserTabSwitcherHotkeyMonitor(
    SettingsStore& settings, BrowserTabSwitcherOverlayManager* overlayManager, std::function<void()> onWillShow,
    GlobalInputSafety& safety, platform::Platform& platform, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_overlayManager(overlayManager),
      m_onWillShow(std::move(onWillShow)),
      m_safety(safety),
      m_platform(platform),
      m_scheduler(scheduler)
{ }

BrowserTabSwitcherHotkeyMonitor::~BrowserTabSwitcherHotkeyMonitor()
{
    stop();
}

bool BrowserTabSwitcherHotkeyMonitor::isUsable(const std::optional<HotKeyShortcut>& shortcut, bool gateIsOpen)
{
    return shortcut && gateIsOpen && shortcut->isValidKeyShortcut();
}

HotKeyController& BrowserTabSwitcherHotkeyMonitor::carbonHotKey()
{
    // One controller for the monitor's life; a stop and a start reuse it.
    if (!m_carbonHotKey) {
        QPointer<BrowserTabSwitcherHotkeyMonitor> self(this);
        m_carbonHotKey =
            std::make_unique<HotKeyController>(*m_platform.hotKeys, m_scheduler, 1, hotKeySignature, [self] {
                if (self)
                    self->handleHotKey();
            });
    }
    return *m_carbonHotKey;
}

bool BrowserTabSwitcherHotkeyMonitor::isHotKeyRegistered() const
{
    return m_carbonHotKey && m_carbonHotKey->isRegistered();
}

void BrowserTabSwitcherHotkeyMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    // All four recorders count: while any of them runs, the key must reach the recorder.
    const auto deliver = [this] { scheduleDelivery(); };
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::browserTabSwitcherShortcutChanged, this, deliver));
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::isRecordingBrowserTabSwitcherShortcutChanged, this, deliver));
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::isRecordingWindowSwitcherShortcutChanged, this, deliver));
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::isRecordingKeymapShortcutChanged, this, deliver));
    m_settingsConnections.push_back(
        connect(&m_settings, &SettingsStore::isRecordingLaunchpadShortcutChanged, this, deliver));
    scheduleDelivery();
}

void BrowserTabSwitcherHotkeyMonitor::scheduleDelivery()
{
    // Changes within one turn are applied together, with the values of the delivery's turn.
    if (m_deliveryPending)
        return;
    m_deliveryPending = true;
    QPointer<BrowserTabSwitcherHotkeyMonitor> self(this);
    m_scheduler.post([self] {
        if (!self)
            return;
        self->m_deliveryPending = false;
        if (self->m_started)
            self->update(self->m_settings.browserTabSwitcherShortcut(), self->m_settings.isRecordingHotkey());
    });
}

void BrowserTabSwitcherHotkeyMonitor::stop()
{
    for (const auto& connection : m_settingsConnections)
        disconnect(connection);
    m_settingsConnections.clear();
    m_started = false;
    unregisterHotKey();
    if (m_overlayManager) {
        m_overlayManager->cancel();
        m_overlayManager->stopMonitoring();
    }
}

void BrowserTabSwitcherHotkeyMonitor::unregisterHotKey()
{
    if (m_carbonHotKey)
        m_carbonHotKey->unregister();
}

void BrowserTabSwitcherHotkeyMonitor::update(const std::optional<HotKeyShortcut>& shortcut, bool isRecording)
{
    if (!isUsable(shortcut, m_safety.isEnabled())) {
        unregisterHotKey();
        if (m_overlayManager) {
            m_overlayManager->cancel();
            m_overlayManager->stopMonitoring();
        }
        return;
    }
    // The tab recency order, and the panel built ahead, are kept while the shortcut could open
    // the switcher, recording or not.
    if (m_overlayManager)
        m_overlayManager->startMonitoring();
    if (isRecording) {
        unregisterHotKey();
        return;
    }
    try {
        carbonHotKey().registerShortcut(*shortcut);
    } catch (const HotKeyError&) {
        // Taken by another application: the shortcut does nothing, the rest goes on.
    }
}

void BrowserTabSwitcherHotkeyMonitor::handleHotKey()
{
    if (!m_safety.isEnabled() || m_settings.isRecordingHotkey() || !m_overlayManager)
        return;
    if (m_overlayManager->isVisible()) {
        m_overlayManager->cancel();
        return;
    }
    if (m_onWillShow)
        m_onWillShow();
    // The other overlays' reactions may have shown it meanwhile, or ended the manager.
    if (m_overlayManager && !m_overlayManager->isVisible())
        m_overlayManager->show();
}

} // namespace quillora
