/*
 * Simulates the status-area item and records its insertion and removal. When mirroring is on, it
 * also pushes icon, label, menu and visibility onto a host tray icon. Every setter funnels into
 * `updateHostTray`, which creates the tray lazily on first use and then syncs all state each time.
 */
#include "platform/sim/SimStatusItem.h"

#include "platform/sim/SimRecorder.h"
#include "platform/sim/StatusMenuPopup.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace quillora::sim {

SimStatusItem::SimStatusItem(SimRecorder& recorder, QObject* parent)
    : platform::StatusItem(parent),
      m_recorder(recorder)
{ }

SimStatusItem::~SimStatusItem() = default;

bool SimStatusItem::isAvailable() const
{
    // While mirroring, availability follows the real host tray and ignores `setAvailable`.
    if (m_mirrorsToHost)
        return QSystemTrayIcon::isSystemTrayAvailable();
    return m_available;
}

void SimStatusItem::setInserted(bool inserted)
{
    // Repeating the current state records nothing, so the log shows only real changes.
    if (m_inserted == inserted)
        return;
    m_inserted = inserted;
    m_recorder.record(inserted ? QStringLiteral("status-item inserted") : QStringLiteral("status-item removed"));
    updateHostTray();
}

void SimStatusItem::setIcon(const QIcon& icon, bool isTemplate)
{
    m_icon = icon;
    m_isTemplate = isTemplate;
    updateHostTray();
}

void SimStatusItem::setAccessibilityLabel(const QString& label)
{
    m_label = label;
    updateHostTray();
}

void SimStatusItem::setMenu(QMenu* menu)
{
    m_menu = menu;
    updateHostTray();
}

// Unlike `setInserted(false)`, this also emits `removedByUser`, and it does nothing when the item
// is not inserted.
void SimStatusItem::removeByUser()
{
    if (!m_inserted)
        return;
    m_inserted = false;
    m_recorder.record(QStringLiteral("status-item removed"));
    updateHostTray();
    Q_EMIT removedByUser();
}

void SimStatusItem::setMirrorsToHost(bool mirrors)
{
    m_mirrorsToHost = mirrors;
    if (!mirrors) {
        // The popup is dropped before the tray because its geometry callback holds the tray's raw
        // pointer.
        m_hostMenuPopup.reset();
        m_hostTray.reset();
    }
    updateHostTray();
}

void SimStatusItem::updateHostTray()
{
    if (!m_mirrorsToHost)
        return;
    if (!m_hostTray) {
        m_hostTray = std::make_unique<QSystemTrayIcon>();
        // The lambda captures the raw tray pointer, which stays valid as long as `m_hostTray` owns
        // it.
        m_hostMenuPopup = std::make_unique<StatusMenuPopup>([tray = m_hostTray.get()] { return tray->geometry(); });
        // Trays open the context menu on a right click only, and at the pointer; the status item
        // opens it on any click, under the icon.
        connect(m_hostTray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_hostMenuPopup->toggle();
            else if (reason == QSystemTrayIcon::Context)
                m_hostMenuPopup->placeUnderIcon();
        });
    }
    // Setting the context menu as well keeps the tray's own right-click path pointing at the
    // current menu.
    m_hostMenuPopup->setMenu(m_menu);
    m_hostTray->setIcon(m_icon);
    m_hostTray->setToolTip(m_label);
    m_hostTray->setContextMenu(m_menu);
    // The host icon is shown only while the simulated item is inserted.
    m_hostTray->setVisible(m_inserted);
}

} // namespace quillora::sim
