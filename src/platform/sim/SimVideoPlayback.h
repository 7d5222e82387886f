#pragma once

#include "platform/ClipSurface.h"
#include "platform/VideoPlayback.h"

#include <QImage>
#include <QList>
#include <QPointer>

namespace quillora::sim {

class SimRecorder;
class SimVideoPlayback;

/// A clip player that decodes nothing: it remembers what it was asked, and its surface shows the
/// still it was given, else a frame naming the clip it opened (an empty, dark frame before that). The recorder gets
/// "video-open <path>" (or "video-open-failed <path>"), "video-muted <on|off>",
/// "video-loops <on|off>", "video-play" and "video-pause".
class SimVideoPlayer final : public platform::VideoPlayer {
public:
    SimVideoPlayer(SimVideoPlayback& playback, int serial);
    ~SimVideoPlayer() override;

    bool open(const QString& path) override;
    void setStill(const QImage& still) override;
    void setMuted(bool muted) override;
    void setLoopsForever(bool loops) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    QWidget* surface() override;

    // Scenario API.
    /// Counts the players made by one playback from 1, in order.
    int serial() const { return m_serial; }
    /// The clip opened; empty before a successful open.
    QString clip() const { return m_clip; }
    QImage still() const { return m_still; }
    bool isMuted() const { return m_muted; }
    bool loopsForever() const { return m_loops; }
    /// Seconds into the clip; only the scenario moves it (a new player starts at 0).
    double position() const { return m_position; }
    void setPosition(double seconds) { m_position = seconds; }

private:
    void refreshSurface();

    SimVideoPlayback& m_playback;
    int m_serial = 0;
    QString m_clip;
    QImage m_still;
    bool m_muted = false;
    bool m_loops = false;
    bool m_playing = false;
    double m_position = 0;
    QPointer<platform::ClipSurface> m_surface;
};

/// Makes `SimVideoPlayer`s and keeps track of the ones alive; the recorder gets "video-player <n>"
/// for each made.
class SimVideoPlayback final : public platform::VideoPlayback {
public:
    explicit SimVideoPlayback(SimRecorder& recorder)
        : m_recorder(recorder)
    { }

    std::unique_ptr<platform::VideoPlayer> makePlayer() override;

    // Scenario API.
    /// The players alive, oldest first.
    QList<SimVideoPlayer*> players() const { return m_players; }
    /// The newest player alive; none when there is none.
    SimVideoPlayer* currentPlayer() const { return m_players.isEmpty() ? nullptr : m_players.last(); }

private:
    friend class SimVideoPlayer;

    SimRecorder& m_recorder;
    int m_made = 0;
    QList<SimVideoPlayer*> m_players;
};

} // namespace quillora::sim
