#pragma once

#include "launcher/ValueAnimator.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>

namespace quillora {

class Clock;
class Scheduler;

/// The cross-fade of a change of the Keymap's mode, over 0.15 s with an ease-in-out curve on
/// the scheduler's clock: it draws small pictures of what changes outside the keyboard (the
/// header as it was and as it is, the thumbnails that leave with windows mode), the old ones
/// fading out while the new ones fade in, and hands the progress on (the keyboard fades its own
/// keys). It only draws: the pointer passes through to the views under it, which stay live.
/// Main thread only.
class KeymapModeTransition : public QWidget {
    Q_OBJECT
public:
    static constexpr double Duration = 0.15;

    /// `source` (device pixels of `image`, made at the screen's density) drawn at `at` in the
    /// parent's coordinates.
    struct Picture {
        QImage image;
        QRect source;
        QPoint at;
        bool fadesIn = false;

        /// Where it lies in the parent's coordinates.
        QRect rect() const;
    };

    KeymapModeTransition(Scheduler& scheduler, const Clock& clock, QWidget* parent = nullptr);
    ~KeymapModeTransition() override;

    /// Starts the fade: `onProgress` receives the eased progress at every frame (0 first, 1
    /// last), `completion` runs once it is over. A running fade is ended first (its completion
    /// runs).
    void start(const QList<Picture>& pictures, std::function<void(double)> onProgress,
               std::function<void()> completion);
    /// Ends a running fade at once, running its completion.
    void finish();

    bool isRunning() const { return m_animator.isRunning(); }
    /// How far the new pictures are in, eased: 0 to 1.
    double progress() const { return m_animator.value(); }
    const QList<Picture>& pictures() const { return m_pictures; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void frame(double progress);
    void done();

    ValueAnimator m_animator;
    QList<Picture> m_pictures;
    std::function<void(double)> m_onProgress;
    std::function<void()> m_completion;
};

} // namespace quillora
