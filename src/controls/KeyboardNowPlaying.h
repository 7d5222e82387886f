#pragma once

#include "controls/KeyboardMediaMetadata.h"
#include "platform/DistributedNotifications.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

namespace quillora {

namespace platform {
class Workspace;
}

/// The track Music or Spotify is playing, for the keyboard controls' card. Follows the players'
/// distributed playback notifications and the applications that quit; the last player to report
/// a playing track wins. Off until `setEnabled(true)`. Main thread only.
class KeyboardNowPlaying : public QObject {
    Q_OBJECT
public:
    /// The players followed: the notification each posts and its bundle identifier.
    static const QList<QPair<QString, QString>>& players();

    KeyboardNowPlaying(platform::DistributedNotifications& notifications, platform::Workspace& workspace,
                       QObject* parent = nullptr);
    ~KeyboardNowPlaying() override;

    /// On: observes the players and quitting applications (once, however often it is called).
    /// Off: stops observing and forgets the track; the next track shows only when a player next
    /// reports.
    void setEnabled(bool enabled);
    bool isEnabled() const { return !m_observers.isEmpty(); }

    /// The track playing now; present exactly while `currentSource` is.
    const std::optional<KeyboardMediaMetadata>& metadata() const { return m_metadata; }
    /// The bundle identifier of the player whose report set `metadata`.
    const std::optional<QString>& currentSource() const { return m_currentSource; }

Q_SIGNALS:
    void metadataChanged();

private:
    void playerDidReport(const QString& source, const QVariantMap& userInfo);
    void applicationDidTerminate(const QString& bundleIdentifier);
    void clear();

    platform::DistributedNotifications& m_notifications;
    platform::Workspace& m_workspace;
    QList<platform::DistributedNotifications::ObserverToken> m_observers;
    QMetaObject::Connection m_terminations;
    std::optional<QString> m_currentSource;
    std::optional<KeyboardMediaMetadata> m_metadata;
};

} // namespace quillora
