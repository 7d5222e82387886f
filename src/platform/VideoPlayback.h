#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace quillora::platform {

/// One silent clip player and the surface it shows on. The surface shows the whole clip
/// letterboxed, without playback controls; it belongs to the player and goes with it. Main thread.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    /// Loads the clip at `path` (a file or a compiled-in resource). False when there is none or it
    /// cannot be read; the player then stays empty and shows nothing.
    virtual bool open(const QString& path) = 0;
    virtual void setMuted(bool muted) = 0;
    /// On: the clip starts over at its end, without end.
    virtual void setLoopsForever(bool loops) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    /// Where the clip shows; the caller places it in its own view.
    virtual QWidget* surface() = 0;
};

/// Makes clip players.
class VideoPlayback {
public:
    virtual ~VideoPlayback() = default;

    /// A new, empty player, stopped, with its own surface.
    virtual std::unique_ptr<VideoPlayer> makePlayer() = 0;
};

} // namespace quillora::platform
