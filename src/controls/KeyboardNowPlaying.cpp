/*
 * Keeps the track a music player reports as playing, for the keyboard controls' card. While
 * enabled, it observes each player's notification from `players()` and the workspace's application
 * terminations. A report counts only while its player runs. A playing report replaces the source
 * and metadata, and signals only when the metadata differs. A report that is not a playing track,
 * or the quitting of the player that set the track, goes through `clear()`. Disabling removes the
 * observers, disconnects the terminations and clears.
 */
#include "controls/KeyboardNowPlaying.h"

#include "platform/Workspace.h"

#include <QPointer>

namespace quillora {

// Built once on first call. Each pair is the notification name, then the bundle identifier that
// `playerDidReport` matches against the running applications.
const QList<QPair<QString, QString>>& KeyboardNowPlaying::players()
{
    static const QList<QPair<QString, QString>> players{
        {QStringLiteral("com.apple.Music.playerInfo"), QStringLiteral("com.apple.Music")},
        {QStringLiteral("com.spotify.client.PlaybackStateChanged"), QStringLiteral("com.spotify.client")},
    };
    return players;
}

KeyboardNowPlaying::KeyboardNowPlaying(platform::DistributedNotifications& notifications,
                                       platform::Workspace& workspace, QObject* parent)
    : QObject(parent),
      m_notifications(notifications),
      m_workspace(workspace)
{ }

KeyboardNowPlaying::~KeyboardNowPlaying()
{
    // The tokens are removed here too, since the tracker may be destroyed while still enabled.
    for (const auto token : std::as_const(m_observers))
        m_notifications.removeObserver(token);
}

void KeyboardNowPlaying::setEnabled(bool enabled)
{
    if (enabled) {
        // Enabled means observers are registered, so returning here keeps a repeated call from
        // registering each player twice.
        if (isEnabled())
            return;
        // The handlers hold the tracker weakly: the notification center may outlive it.
        QPointer<KeyboardNowPlaying> self(this);
        for (const auto& [name, source] : players()) {
            m_observers.append(m_notifications.addObserver(name, [self, source](const QVariantMap& userInfo) {
                if (self)
                    self->playerDidReport(source, userInfo);
            }));
        }
        // Kept so that disabling can disconnect it; with `this` as context, Qt also drops the
        // connection when the tracker is destroyed.
        m_terminations = connect(&m_workspace, &platform::Workspace::didTerminateApplication, this,
                                 [this](const platform::RunningApplication& application) {
                                     applicationDidTerminate(application.bundleIdentifier);
                                 });
        return;
    }
    for (const auto token : std::as_const(m_observers))
        m_notifications.removeObserver(token);
    m_observers.clear();
    disconnect(m_terminations);
    // Signals only if a track was showing.
    clear();
}

void KeyboardNowPlaying::playerDidReport(const QString& source, const QVariantMap& userInfo)
{
    // Anyone can post a player's notification; it counts only while that player runs.
    bool running = false;
    for (const platform::RunningApplication& application : m_workspace.runningApplications())
        running = running || (application.bundleIdentifier == source && !application.isTerminated);
    // A report from a player that is not running, or one that is not a playing track, falls
    // through to the check on the current source below.
    if (running) {
        if (auto metadata = KeyboardMediaMetadata::fromNotificationInfo(userInfo)) {
            // Compared before the move. The same track reported by another player changes only the
            // source and signals nothing.
            const bool changed = m_metadata != metadata;
            m_currentSource = source;
            m_metadata = std::move(metadata);
            if (changed)
                Q_EMIT metadataChanged();
            return;
        }
    }
    // Not playing: only the player that set the track takes it away.
    if (m_currentSource == source)
        clear();
}

void KeyboardNowPlaying::applicationDidTerminate(const QString& bundleIdentifier)
{
    // Another application quitting leaves the track in place.
    if (m_currentSource && *m_currentSource == bundleIdentifier)
        clear();
}

void KeyboardNowPlaying::clear()
{
    // Read before the resets, so a clear with nothing shown emits nothing. Source and metadata are
    // reset together, keeping them present or absent as a pair.
    const bool changed = m_metadata.has_value();
    m_currentSource.reset();
    m_metadata.reset();
    if (changed)
        Q_EMIT metadataChanged();
}

} // namespace quillora
