#pragma once

#include <QWidget>

#include <memory>

namespace quillora {

namespace platform {
class VideoPlayback;
class VideoPlayer;
} // namespace platform

/// One of the tour's silent demonstration clips, in a rounded frame with a faint outline. Its
/// player is made with the view and goes with it, so a page shown again starts its clip from the
/// beginning. The clip (`<resourceName>.mp4` in the resource bundle) plays muted, looping without
/// end, letterboxed and without controls, while the view is on screen: it starts when the page
/// shows and holds still when the page or its window hides, and while reduced motion is asked
/// for. Its first frame (`<resourceName>.jpg`) shows until the clip plays, and stays where the
/// clip cannot play. A missing clip leaves the frame empty. Main thread.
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
    /// A clip was found and opened.
    bool hasClip() const { return m_hasClip; }
    platform::VideoPlayer& player() const { return *m_player; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPlayback();

    QString m_resourceName;
    bool m_reduceMotion;
    bool m_hasClip = false;
    std::unique_ptr<platform::VideoPlayer> m_player;
    QWidget* m_frame = nullptr;
};

} // namespace quillora
