#pragma once

#include "platform/VideoPlayback.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class QTemporaryDir;
class QVideoFrame;
class QVideoSink;

namespace quillora::platform {
class ClipSurface;
}

namespace quillora::native {

class NativeVideoPlayback;

/// A clip player on the machine's own media framework (Qt Multimedia and its back end): the
/// decoded frames arrive in a video sink and are painted on the player's surface. The still shows
/// until the first frame arrives. A clip that stops on an error is started again, up to
/// `kAttempts` starts in all; when it still cannot play (no back end, no decoder for it, a broken
/// file) the player stops for good and the surface keeps the last frame it had, else the still;
/// the playback says so in the log once. Its media player is built when the playback has room for
/// one (see `NativeVideoPlayback::kMostRetiring`); until then the surface shows the still.
/// Destroying the player hands its media player to the playback, which stops it before letting it
/// go (see `NativeVideoPlayback::retire`). Main thread.
class NativeVideoPlayer final : public QObject, public platform::VideoPlayer {
    Q_OBJECT
public:
    /// How many times a clip is started before it counts as unplayable.
    static constexpr int kAttempts = 3;

    explicit NativeVideoPlayer(NativeVideoPlayback& playback);
    ~NativeVideoPlayer() override;

    bool open(const QString& path) override;
    void setStill(const QImage& still) override;
    void setMuted(bool muted) override;
    void setLoopsForever(bool loops) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    QWidget* surface() override;

    /// The clip turned out not to play; the surface shows its last frame or its still.
    bool hasFailed() const { return m_failed; }
    /// Frames shown since the clip was opened.
    int framesShown() const { return m_framesShown; }
    /// How many times the clip was started (or tried): 1 until an error starts it again.
    int attempts() const { return m_attempts; }
    /// Milliseconds into the clip.
    qint64 position() const;
    /// Whether the media framework itself is playing the clip now (it may be a moment behind
    /// `play` and `pause`).
    bool isDecoding() const;

Q_SIGNALS:
    void frameShown();
    void failed();

private:
    friend class NativeVideoPlayback;

    /// Builds the media player and gives it the clip; `open` asks the playback when.
    void start();
    void applyMuted();
    void showFrame(const QVideoFrame& frame);
    /// An error: starts the clip again while attempts are left, else fails.
    void stumble(const QString& reason);
    void fail(const QString& reason);

    NativeVideoPlayback& m_playback;
    /// Owns the sink and the audio output, so they go with it.
    QMediaPlayer* m_player = nullptr;
    QVideoSink* m_sink = nullptr;
    QAudioOutput* m_audio = nullptr;
    QPointer<platform::ClipSurface> m_surface;
    QString m_clip;
    QUrl m_source;
    QImage m_still;
    bool m_playing = false;
    bool m_muted = true;
    bool m_loops = false;
    bool m_failed = false;
    bool m_restartPending = false;
    int m_attempts = 0;
    int m_framesShown = 0;
};

/// Makes `NativeVideoPlayer`s. A clip that cannot play is logged once per playback, not once per
/// player: the tour makes a player per page. Outlives its players, and goes before the
/// application object does: the media framework's players are destroyed on the main thread while
/// the application still exists. Main thread.
class NativeVideoPlayback final : public platform::VideoPlayback {
public:
    NativeVideoPlayback();
    ~NativeVideoPlayback() override;

    std::unique_ptr<platform::VideoPlayer> makePlayer() override;

    /// What the media framework is given to read the clip at `path`: always a file. A compiled-in
    /// clip is copied once to a folder of the playback's own, because the framework reads a
    /// compiled-in clip through the main thread, and a pipeline waiting for the main thread while
    /// the main thread waits for the pipeline (to pause or stop it) stalls both. The folder is in
    /// the session's runtime folder where there is one, so copies left by a program that did not
    /// end by its own Quit go with the session.
    QUrl sourceFor(const QString& path);

    /// Lets go of a media player that is done with (its owner is going), so that it is never
    /// destroyed with its pipeline running: the back end ends the program when that happens. A
    /// playing or paused player is paused at once and given time to settle (until its paused
    /// frame arrives, it fails, or `kSettleBound` passes); then it is stopped and its source
    /// cleared, which halts its pipeline and takes its decoder out while the player is whole, and
    /// it is destroyed on a later turn of the event loop. A player still held when the playback
    /// goes is stopped and destroyed then. Takes ownership (with the sink and audio output it
    /// owns); its owner disconnects from it first.
    void retire(QMediaPlayer* player);
    /// How long a retired player is given to settle before it is stopped anyway.
    static constexpr int kSettleBound = 1000;
    /// A clip opened while this many media players let go of are still running down waits for
    /// one of them to go, showing its still: pages passed through quickly build no pipeline, and
    /// paging never has more than a few pipelines at once.
    static constexpr int kMostRetiring = 2;
    /// Media players let go of and not yet destroyed.
    int retiredPlayers() const;
    /// Players whose clip waits for a media player (see `kMostRetiring`).
    int waitingPlayers() const { return int(m_waiting.size()); }

    /// The media framework's back end on this machine, looked for once: the plugin named in
    /// QT_MEDIA_BACKEND, else GStreamer's, else FFmpeg's, that loads; none without one (players
    /// then show their stills).
    static std::optional<QString> backEnd();
    /// Whether this machine has a media back end with a decoder for the clips' video (VP9), as
    /// far as the back end says before trying.
    static bool decodesClips();

    /// Says, once, that clips cannot play here and why.
    void reportFailure(const QString& clip, const QString& reason);
    bool hasReportedFailure() const { return m_reported; }

private:
    friend class NativeVideoPlayer;

    /// Starts the player's media player now, or once there is room for it.
    void admit(NativeVideoPlayer& player);
    void withdraw(NativeVideoPlayer& player);
    /// A retired media player was destroyed: starts the players waiting for room, and once none
    /// is left running down, says so (`onPlayersGone`).
    void retiredPlayerGone();
    /// Stops a retired player, clears its source and destroys it on a later turn.
    void letGo(QMediaPlayer* player);

    bool m_reported = false;
    std::unique_ptr<QTemporaryDir> m_copies;
    QHash<QString, QString> m_copied;
    /// Holds the retired players until they are destroyed.
    QObject m_retired;
    /// Retired players waiting for their pipeline to settle.
    QSet<QMediaPlayer*> m_settling;
    /// Players waiting for room, oldest first, each once.
    QList<NativeVideoPlayer*> m_waiting;
};

} // namespace quillora::native
