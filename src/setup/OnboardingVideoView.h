#pragma once

#include <QWidget>

#include <memory>

namespace quillora {

namespace platform {
class VideoPlayback;
class VideoPlayer;
} // namespace platform

/// One of the tour's silent demonstration clips, in a rounded frame with a faint outline. The
/// clip (`<resourceName>.mp4` in the resource bundle) plays muted, looping without end, letterboxed
/// and without controls, while the view is on screen, and holds still while reduced motion is asked
/// for. Its player exists only while the view is on screen: it is made when the view shows, so the
/// clip starts from its beginning whenever its page (or the closed window) shows again, and let go
/// of when the view hides, so a closed or minimized tour keeps no decoder. Its first frame
/// (`<resourceName>.jpg`) shows until the clip plays, and stays where the clip cannot play. A
/// missing clip leaves the frame empty. Main thread.
class OnboardingVideoView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize frameSize{580, 340};
    static constexpr qreal cornerRadius = 16;
    static constexpr qreal outlineOpacity = 0.10;

    OnboardingVideoView(platform::VideoPlayback& playback, const QString& resourceName, bool reduceMotion,
                        QWidget* parent = nullptr);
    ~OnboardingVideoView() override;

    QString resourceName() const { return m_resourceName; }
    /// Where the clip is looked for.
    static QString clipPath(const QString& resourceName);
    /// Where the clip's first frame is looked for.
    static QString stillPath(const QString& resourceName);

    /// Pauses the clip while on; plays it otherwise (unless it already plays, or is not shown).
    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }
    /// A clip was found (and, once the view showed, opened).
    bool hasClip() const { return m_hasClip; }
    /// The player of the clip while the view is on screen; none while it is not.
    platform::VideoPlayer* player() const { return m_player.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPlayback();
    /// Makes the player and puts its surface under the frame; nothing when there is one.
    void makePlayer();

    platform::VideoPlayback& m_playback;
    QString m_resourceName;
    bool m_reduceMotion;
    bool m_hasClip = false;
    std::unique_ptr<platform::VideoPlayer> m_player;
    QWidget* m_frame = nullptr;
};

} // namespace quillora
