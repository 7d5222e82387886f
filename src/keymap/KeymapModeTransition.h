#pragma once

#include "launcher/ValueAnimator.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace quillora {

class Clock;
class Scheduler;

/// The cross-fade of the Keymap's keyboard and header from one mode to the next: two pictures
/// of its whole area, each with the backdrop already under it, the old turning into the new over
/// 0.15 s with an ease-in-out curve on the scheduler's clock. With the backdrop in both, a frame
/// is one copy and one blend of the two, nothing composed over anything else. While it runs the
/// owner keeps the real views hidden and leaves this area to it, and the transition takes the
/// clicks on it (none of them is meant for a picture). Main thread only.
class KeymapModeTransition : public QWidget {
    Q_OBJECT
public:
    static constexpr double Duration = 0.15;
    /// The side, in pixels, of the squares in which the pictures are compared.
    static constexpr int Tile = 32;

    /// The squares of `Tile` pixels in which `to` differs from `from`, in points; all of it when
    /// the two are not comparable.
    static QRegion changedRegion(const QImage& from, const QImage& to);

    KeymapModeTransition(Scheduler& scheduler, const Clock& clock, QWidget* parent = nullptr);
    ~KeymapModeTransition() override;

    /// Shows `from` and turns it into `to`, both as large as this view; `completion` runs once
    /// the new picture is fully in. A running fade is dropped (its completion does not run).
    void start(const QImage& from, const QImage& to, std::function<void()> completion);
    /// Ends a running fade at once, running its completion.
    void finish();

    bool isRunning() const { return m_animator.isRunning(); }
    /// How far the new picture is in, eased: 0 to 1.
    double progress() const { return m_animator.value(); }
    /// What each frame of the running fade repaints: where the pictures differ.
    const QRegion& changed() const { return m_changed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void done();

    ValueAnimator m_animator;
    QImage m_from;
    QImage m_to;
    QRegion m_changed;
    std::function<void()> m_completion;
};

} // namespace quillora
