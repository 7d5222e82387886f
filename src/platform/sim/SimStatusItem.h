#pragma once

#include "platform/StatusItem.h"

#include <QPointer>

#include <memory>

class QSystemTrayIcon;

namespace quillora::sim {

class SimRecorder;
class StatusMenuPopup;

/// The program's status item on the simulated desktop. Records "status-item inserted" and
/// "status-item removed" when that changes. Tests open the menu it holds and choose entries.
///
/// For the demo it can mirror itself as a tray icon of the host desktop: a click opens the menu
/// under the icon and a second click closes it. It is then available only where the host has a
/// tray.
class SimStatusItem final : public platform::StatusItem {
    Q_OBJECT
public:
    explicit SimStatusItem(SimRecorder& recorder, QObject* parent = nullptr);
    ~SimStatusItem() override;

    bool isAvailable() const override;
    void setInserted(bool inserted) override;
    bool isInserted() const override { return m_inserted; }
    void setIcon(const QIcon& icon, bool isTemplate) override;
    void setAccessibilityLabel(const QString& label) override;
    void setMenu(QMenu* menu) override;

    // Scenario API.
    QMenu* menu() const { return m_menu; }
    QIcon icon() const { return m_icon; }
    bool isTemplate() const { return m_isTemplate; }
    QString accessibilityLabel() const { return m_label; }
    /// Whether the desktop has a status area (default true).
    void setAvailable(bool available) { m_available = available; }
    /// The user drags the item out of the status area.
    void removeByUser();
    /// Also show the item as a tray icon of the host desktop (the demo).
    void setMirrorsToHost(bool mirrors);

private:
    void updateHostTray();

    SimRecorder& m_recorder;
    bool m_available = true;
    bool m_inserted = false;
    QIcon m_icon;
    bool m_isTemplate = false;
    QString m_label;
    QPointer<QMenu> m_menu;
    bool m_mirrorsToHost = false;
    std::unique_ptr<QSystemTrayIcon> m_hostTray;
    std::unique_ptr<StatusMenuPopup> m_hostMenuPopup;
};

} // namespace quillora::sim
