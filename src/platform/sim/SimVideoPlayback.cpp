#include "platform/sim/SimVideoPlayback.h"

#include "platform/sim/SimRecorder.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace quillora::sim {

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

/// The still frame: the clip's name on a dark frame, nothing but the frame while none is open.
class SimVideoSurface final : public QWidget {
public:
    explicit SimVideoSurface(const SimVideoPlayer& player)
        : m_player(player)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(18, 18, 20));
        const QString clip = m_player.clip();
        if (clip.isEmpty())
            return;
        p.setPen(QColor(235, 235, 240, 200));
        QFont font = p.font();
        font.setPixelSize(15);
        p.setFont(font);
        p.drawText(rect(), Qt::AlignCenter, QFileInfo(clip).completeBaseName());
    }

private:
    const SimVideoPlayer& m_player;
};

} // namespace

SimVideoPlayer::SimVideoPlayer(SimVideoPlayback& playback, int serial)
    : m_playback(playback),
      m_serial(serial)
{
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
    m_position = 0;
    m_playback.m_recorder.record(QStringLiteral("video-open ") + path);
    if (m_surface)
        m_surface->update();
    return true;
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
    if (!m_surface)
        m_surface = new SimVideoSurface(*this);
    return m_surface;
}

std::unique_ptr<platform::VideoPlayer> SimVideoPlayback::makePlayer()
{
    ++m_made;
    m_recorder.record(QStringLiteral("video-player %1").arg(m_made));
    return std::make_unique<SimVideoPlayer>(*this, m_made);
}

} // namespace quillora::sim
