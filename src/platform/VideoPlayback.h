#pragma once

#include <QString>

#include <functional>
#include <memory>

class QImage;
class QWidget;

namespace quillora::platform {

/// One silent clip player and the surface it shows on. The surface shows the whole clip
/// letterboxed, without playback controls; it belongs to the player and goes with it. Main thread.
///
/// Nothing here waits for the clip: opening and playing return at once, and a clip that turns out
/// not to play (no decoder for it, a broken file) leaves the surface on its still.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    /// Loads the clip at `path` (a file or a compiled-in resource). False when there is none or it
    /// cannot be read; the player then stays empty and shows nothing but its still.
    virtual bool open(const QString& path) = 0;
    /// The picture the surface shows until the clip's first frame arrives, and whenever the clip
    /// cannot play: the clip's first frame, as a picture of its own. A null image: a dark frame.
    virtual void setStill(const QImage& still) = 0;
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

    /// Called on the main thread when players that went had their clips run down a while after
    /// (a media pipeline stops on its own threads), once the last of them has: what the clips
    /// took can be given back to the system then. Never called for players whose clips stop as
    /// they go. The owner clears it before it goes.
    std::function<void()> onPlayersGone;
};

} // namespace quillora::platform
