/*
 * Video players that only remember and record their calls. The playback numbers each player it
 * makes. Each player joins the playback's live list when it is built and leaves it when destroyed.
 * Its surface is made on first request and shows the still and clip name, refreshed whenever
 * either changes.
 */
#include "platform/sim/SimVideoPlayback.h"

#include "platform/ClipSurface.h"
#include "platform/sim/SimRecorder.h"

#include <QFile>
#include <QFileInfo>

namespace quillora::sim {

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

SimVideoPlayer::SimVideoPlayer(SimVideoPlayback& playback, int serial)
    : m_playback(playback),
      m_serial(serial)
{
    // Joining here and leaving in the destructor keeps the playback's list to live players only,
    // so currentPlayer never hands out a destroyed one.
    m_playback.m_players.append(this);
}

SimVideoPlayer::~SimVideoPlayer()
{
    m_playback.m_players.removeOne(this);
    delete m_surface.data();
}

bool SimVideoPlayer::open(const QString& path)
{
    if (!QFile::exists(path)) {
        m_playback.m_recorder.record(QStringLiteral("video-open-failed ") + path);
        return false;
    }
    m_clip = path;
    // A new clip starts at 0; a failed open keeps the old clip and position.
    m_position = 0;
    m_playback.m_recorder.record(QStringLiteral("video-open ") + path);
    refreshSurface();
    return true;
}

void SimVideoPlayer::setStill(const QImage& still)
{
    m_still = still;
    refreshSurface();
}

void SimVideoPlayer::refreshSurface()
{
    // Before the surface exists there is nothing to refresh; surface() refreshes it when it makes
    // it.
    if (!m_surface)
        return;
    m_surface->setPicture(m_still);
    // completeBaseName drops only the last suffix: "/clips/intro.v2.mp4" gives "intro.v2".
    m_surface->setCaption(m_clip.isEmpty() ? QString() : QFileInfo(m_clip).completeBaseName());
}

void SimVideoPlayer::setMuted(bool muted)
{
    m_muted = muted;
    m_playback.m_recorder.record(QStringLiteral("video-muted ") + onOff(muted));
}

void SimVideoPlayer::setLoopsForever(bool loops)
{
    m_loops = loops;
    m_playback.m_recorder.record(QStringLiteral("video-loops ") + onOff(loops));
}

void SimVideoPlayer::play()
{
    m_playing = true;
    m_playback.m_recorder.record(QStringLiteral("video-play"));
}

void SimVideoPlayer::pause()
{
    m_playing = false;
    m_playback.m_recorder.record(QStringLiteral("video-pause"));
}

QWidget* SimVideoPlayer::surface()
{
    if (!m_surface) {
        m_surface = new platform::ClipSurface;
        refreshSurface();
    }
    return m_surface;
}

std::unique_ptr<platform::VideoPlayer> SimVideoPlayback::makePlayer()
{
    ++m_made;
    m_recorder.record(QStringLiteral("video-player %1").arg(m_made));
    return std::make_unique<SimVideoPlayer>(*this, m_made);
}

} // namespace quillora::sim
