#include "platform/native/NativeVideoPlayback.h"

#include "platform/ClipSurface.h"
#include "platform/native/VideoFramePicture.h"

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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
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

} // namespace

NativeVideoPlayer::NativeVideoPlayer(NativeVideoPlayback& playback)
    : m_playback(playback)
{
}

NativeVideoPlayer::~NativeVideoPlayer()
{
    m_playback.withdraw(*this);
    if (m_player) {
        // No late frame or error reaches this player or its surface; the playback stops the media
        // player before it goes.
        m_player->disconnect(this);
        m_sink->disconnect(this);
        m_playback.retire(m_player);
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
    m_attempts = 1;
    m_source = m_playback.sourceFor(path);
    if (m_player)
        m_player->setSource(m_source);
    else
        m_playback.admit(*this);
    return true;
}

void NativeVideoPlayer::start()
{
    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(m_player);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &NativeVideoPlayer::showFrame);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error != QMediaPlayer::NoError)
            stumble(text.isEmpty() ? QStringLiteral("the media framework reports an error") : text);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            stumble(QStringLiteral("the clip cannot be decoded"));
    });
    applyMuted();
    m_player->setLoops(m_loops ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    m_player->setSource(m_source);
    if (m_playing)
        m_player->play();
}

void NativeVideoPlayer::setStill(const QImage& still)
{
    m_still = still;
    if (m_surface && m_framesShown == 0)
        m_surface->setPicture(m_still);
}

void NativeVideoPlayer::setMuted(bool muted)
{
    m_muted = muted;
    applyMuted();
}

void NativeVideoPlayer::applyMuted()
{
    if (!m_player)
        return;
    // Without an audio output the player makes no sound.
    if (m_muted) {
        m_player->setAudioOutput(nullptr);
        delete m_audio;
        m_audio = nullptr;
    } else if (!m_audio) {
        m_audio = new QAudioOutput(m_player);
        m_player->setAudioOutput(m_audio);
    }
}

void NativeVideoPlayer::setLoopsForever(bool loops)
{
    m_loops = loops;
    if (m_player)
        m_player->setLoops(loops ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

void NativeVideoPlayer::play()
{
    if (m_failed || m_clip.isEmpty())
        return;
    m_playing = true;
    if (m_player)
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
    const QImage picture = videoFramePicture(frame);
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
            m_player->setSource(m_source);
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

NativeVideoPlayback::NativeVideoPlayback() = default;

NativeVideoPlayback::~NativeVideoPlayback()
{
    // The players still held go now, while the application object exists; the ones still
    // settling are stopped first, without waiting any longer.
    for (QMediaPlayer* player : QSet<QMediaPlayer*>(m_settling))
        letGo(player);
    const QObjectList retired = m_retired.children();
    qDeleteAll(retired);
}

void NativeVideoPlayback::admit(NativeVideoPlayer& player)
{
    if (m_waiting.isEmpty() && retiredPlayers() < kMostRetiring) {
        player.start();
        return;
    }
    // A player that opens another clip while it waits keeps its place; it takes its latest clip.
    if (!m_waiting.contains(&player))
        m_waiting.append(&player);
}

void NativeVideoPlayback::withdraw(NativeVideoPlayer& player)
{
    m_waiting.removeOne(&player);
}

void NativeVideoPlayback::retiredPlayerGone()
{
    while (!m_waiting.isEmpty() && retiredPlayers() < kMostRetiring)
        m_waiting.takeFirst()->start();
    // The last pipeline let go of is gone: what its threads and decoder freed can go back to the
    // system, which the allocator would otherwise keep, as holes in its heaps, for the rest of
    // the run. The owner decides when (never while a panel shows).
    if (retiredPlayers() == 0 && onPlayersGone)
        onPlayersGone();
}

std::unique_ptr<platform::VideoPlayer> NativeVideoPlayback::makePlayer()
{
    return std::make_unique<NativeVideoPlayer>(*this);
}

QUrl NativeVideoPlayback::sourceFor(const QString& path)
{
    if (!path.startsWith(QLatin1String(":/")))
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (const auto copied = m_copied.constFind(path); copied != m_copied.cend())
        return QUrl::fromLocalFile(*copied);
    if (!m_copies) {
        // In the session's own runtime folder, which the end of the session takes away: a program
        // ended by a signal or by the loss of its display never removes its folder itself.
        const QString runtime = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
            ? QString()
            : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const QString pattern = QCoreApplication::applicationName() + QStringLiteral("-clips-XXXXXX");
        m_copies = runtime.isEmpty() ? std::make_unique<QTemporaryDir>()
                                     : std::make_unique<QTemporaryDir>(QDir(runtime).filePath(pattern));
    }
    // Numbered, as two folders of the resources may hold clips of one name.
    const QString copy =
        m_copies->filePath(QString::number(m_copied.size()) + QLatin1Char('-') + QFileInfo(path).fileName());
    if (m_copies->isValid() && QFile::copy(path, copy)) {
        m_copied.insert(path, copy);
        return QUrl::fromLocalFile(copy);
    }
    // No room for a copy: the framework reads the resource itself, through its own scheme.
    return QUrl(QStringLiteral("qrc") + path);
}

void NativeVideoPlayback::retire(QMediaPlayer* player)
{
    QVideoSink* sink = player->videoSink();
    player->setParent(&m_retired);
    m_settling.insert(player);
    // The media player drops every connection of its own as it goes, so a child tells when it
    // went; counted as gone on the turn after, once it has left the list of retired players.
    QObject::connect(new QObject(player), &QObject::destroyed, &m_retired, [this] {
        QMetaObject::invokeMethod(&m_retired, [this] { retiredPlayerGone(); }, Qt::QueuedConnection);
    });
    // Let go of on a later turn: the moment that tells may come while the output hands over a
    // frame, which it waits for.
    const auto settled = [this, player] {
        QMetaObject::invokeMethod(player, [this, player] { letGo(player); }, Qt::QueuedConnection);
    };
    if (player->playbackState() == QMediaPlayer::StoppedState) {
        settled();
        return;
    }
    // Stopping a running pipeline waits, on this thread, until its video output took a paused
    // frame, and the output hands its frames over on this very thread: the wait could only run
    // out. So the pipeline is paused first, with the event loop free to take that frame.
    player->pause();
    QObject::connect(sink, &QVideoSink::videoFrameChanged, player, [settled](const QVideoFrame& frame) {
        if (frame.isValid())
            settled();
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, settled);
    auto* bound = new QTimer(player);
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, player, settled);
    bound->start(kSettleBound);
}

void NativeVideoPlayback::letGo(QMediaPlayer* player)
{
    if (!m_settling.remove(player))
        return;
    // The moments it waited for have passed.
    QObject::disconnect(player, nullptr, player, nullptr);
    QObject::disconnect(player->videoSink(), nullptr, player, nullptr);
    // A cleared source halts the pipeline and takes its decoder out while the player is whole:
    // nothing of the clip is left to call back into the player as it is destroyed.
    player->setSource(QUrl());
    player->deleteLater();
}

int NativeVideoPlayback::retiredPlayers() const
{
    return int(m_retired.children().size());
}

bool NativeVideoPlayback::decodesClips()
{
    // The back end's list of containers leaves out some it reads (MPEG-4 among them, with
    // GStreamer); its list of video decoders is the one that tells. GStreamer's list leaves out
    // VP9 as well, which the plugin that decodes VP8 (libvpx's) decodes too.
    const std::optional<QString> found = backEnd();
    if (!found)
        return false;
    const QList<QMediaFormat::VideoCodec> decoders = QMediaFormat().supportedVideoCodecs(QMediaFormat::Decode);
    return decoders.contains(QMediaFormat::VideoCodec::VP9)
           || (*found == QLatin1String("gstreamer") && decoders.contains(QMediaFormat::VideoCodec::VP8));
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
