#include "platform/native/NativeVideoPlayback.h"

#include "platform/ClipSurface.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPluginLoader>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace quillora::native {

namespace {

Q_LOGGING_CATEGORY(lcVideoPlayback, "Quillora.VideoPlayback")

/// The media framework's back end: a plugin that loads, found before the framework looks for one
/// itself, because the framework ends the program when it finds none. The one named in
/// QT_MEDIA_BACKEND when that is set, else GStreamer, else FFmpeg; the choice is then handed to
/// the framework the same way, so it takes the plugin that was seen to load.
std::optional<QString> loadableBackEnd()
{
    const QString asked = qEnvironmentVariable("QT_MEDIA_BACKEND");
    const QStringList wanted =
        asked.isEmpty() ? QStringList{QStringLiteral("gstreamer"), QStringLiteral("ffmpeg")} : QStringList{asked};
    for (const QString& name : wanted) {
        for (const QString& path : QCoreApplication::libraryPaths()) {
            const QDir folder(path + QStringLiteral("/multimedia"));
            for (const QString& file : folder.entryList(QDir::Files)) {
                QPluginLoader plugin(folder.filePath(file));
                const QJsonObject meta = plugin.metaData();
                if (meta.value(QStringLiteral("IID")).toString() != QLatin1String("org.qt-project.Qt.QPlatformMediaPlugin")
                    || !meta.value(QStringLiteral("MetaData"))
                            .toObject()
                            .value(QStringLiteral("Keys"))
                            .toArray()
                            .contains(QJsonValue(name)))
                    continue;
                if (!plugin.load())
                    continue;
                if (asked.isEmpty())
                    qputenv("QT_MEDIA_BACKEND", name.toUtf8());
                return name;
            }
        }
    }
    return std::nullopt;
}

/// The media framework reads compiled-in resources through their own scheme.
QUrl clipUrl(const QString& path)
{
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

} // namespace

NativeVideoPlayer::NativeVideoPlayer(NativeVideoPlayback& playback)
    : m_playback(playback)
{
}

NativeVideoPlayer::~NativeVideoPlayer()
{
    if (m_player) {
        // Stopped before the sink goes, so no late frame reaches a surface that is gone.
        m_player->disconnect(this);
        m_sink->disconnect(this);
        m_player->stop();
    }
    delete m_surface.data();
}

bool NativeVideoPlayer::open(const QString& path)
{
    if (!QFile::exists(path))
        return false;
    m_clip = path;
    m_framesShown = 0;
    m_failed = false;
    if (!NativeVideoPlayback::backEnd()) {
        fail(QStringLiteral("no media back end is installed"));
        return true;
    }
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_sink = new QVideoSink(this);
        m_player->setVideoSink(m_sink);
        // Without an audio output the player makes no sound: muted until asked otherwise.
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &NativeVideoPlayer::showFrame);
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error error, const QString& text) {
                    if (error != QMediaPlayer::NoError)
                        stumble(text.isEmpty() ? QStringLiteral("the media framework reports an error") : text);
                });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia)
                stumble(QStringLiteral("the clip cannot be decoded"));
        });
    }
    m_attempts = 1;
    m_player->setSource(clipUrl(path));
    return true;
}

void NativeVideoPlayer::setStill(const QImage& still)
{
    m_still = still;
    if (m_surface && m_framesShown == 0)
        m_surface->setPicture(m_still);
}

void NativeVideoPlayer::setMuted(bool muted)
{
    if (!m_player)
        return;
    if (muted) {
        m_player->setAudioOutput(nullptr);
        delete m_audio;
        m_audio = nullptr;
    } else if (!m_audio) {
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    }
}

void NativeVideoPlayer::setLoopsForever(bool loops)
{
    if (m_player)
        m_player->setLoops(loops ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

void NativeVideoPlayer::play()
{
    if (!m_player || m_failed || m_clip.isEmpty())
        return;
    m_playing = true;
    m_player->play();
}

void NativeVideoPlayer::pause()
{
    m_playing = false;
    if (m_player && !m_failed)
        m_player->pause();
}

QWidget* NativeVideoPlayer::surface()
{
    if (!m_surface) {
        m_surface = new platform::ClipSurface;
        m_surface->setPicture(m_still);
    }
    return m_surface;
}

qint64 NativeVideoPlayer::position() const
{
    return m_player ? m_player->position() : 0;
}

bool NativeVideoPlayer::isDecoding() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void NativeVideoPlayer::showFrame(const QVideoFrame& frame)
{
    // A frame without picture comes when the stream stops or fails: the last picture stays.
    if (!frame.isValid() || m_failed)
        return;
    const QImage picture = frame.toImage();
    if (picture.isNull())
        return;
    ++m_framesShown;
    if (m_surface)
        m_surface->setPicture(picture);
    Q_EMIT frameShown();
}

void NativeVideoPlayer::stumble(const QString& reason)
{
    if (m_failed || m_restartPending)
        return;
    if (m_attempts >= kAttempts) {
        fail(reason);
        return;
    }
    // GStreamer's video output gives up on a clip whose first frame the main thread took a moment
    // to take (as while a page change draws); the clip plays when started again. One error is
    // reported more than once: the start waits for the next turn, when they are all in.
    m_restartPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_restartPending = false;
            if (m_failed)
                return;
            ++m_attempts;
            m_player->stop();
            m_player->setSource(QUrl());
            m_player->setSource(clipUrl(m_clip));
            if (m_playing)
                m_player->play();
        },
        Qt::QueuedConnection);
}

void NativeVideoPlayer::fail(const QString& reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_playing = false;
    m_playback.reportFailure(m_clip, reason);
    if (m_surface && m_framesShown == 0)
        m_surface->setPicture(m_still);
    Q_EMIT failed();
}

std::unique_ptr<platform::VideoPlayer> NativeVideoPlayback::makePlayer()
{
    return std::make_unique<NativeVideoPlayer>(*this);
}

bool NativeVideoPlayback::decodesClips()
{
    // The back end's list of containers leaves out some it reads (MPEG-4 among them, with
    // GStreamer); its list of video decoders is the one that tells.
    QMediaFormat format;
    return backEnd() && format.supportedVideoCodecs(QMediaFormat::Decode).contains(QMediaFormat::VideoCodec::H264);
}

std::optional<QString> NativeVideoPlayback::backEnd()
{
    static const std::optional<QString> found = loadableBackEnd();
    return found;
}

void NativeVideoPlayback::reportFailure(const QString& clip, const QString& reason)
{
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(lcVideoPlayback, "Clips cannot play here (%s: %s); their stills show instead.",
              qPrintable(QFileInfo(clip).fileName()), qPrintable(reason));
}

} // namespace quillora::native
