#pragma once

#include "base/Scheduler.h"
#include "gestures/MTTouch.h"
#include "platform/Types.h"

#include <QHash>
#include <QList>
#include <QPointF>

#include <cstdint>
#include <optional>

namespace quillora {

class SettingsStore;
class WorkQueue;

/// The launcher's four- or five-finger pinch on raw trackpad contacts: bringing the fingers
/// together fades the launcher in, spreading them fades it out, frame by frame; when the fingers
/// stop moving for a moment or lift, the launcher settles fully shown or fully hidden. Fingers
/// sliding together, as in the system's swipe between desktops, are ignored until they lift.
/// Fingers that only rest never change the launcher.
///
/// Owned by the multitouch listener and used only on its queue (construction and destruction
/// aside); it reaches the launcher, on the main thread, through a `Launcher` the listener gives it.
class RawContactPinch {
public:
    /// The settle delay after the last frame that moved the launcher.
    static constexpr double finalizeDelay = 0.16;
    /// A frame has to move the alpha at least this much to put the settle off again.
    static constexpr double finalizeAlphaStep = 0.003;

    /// One pinch of the fingers, from its first frame until the launcher settles.
    struct Session {
        /// The spread the fade counts from: at the start, then again where the pinch was confirmed.
        double startRadius = 0;
        /// The start frame's time; tells the session's settle apart from a later session's.
        double startTimestamp = 0;
        /// The screen under the pointer at the start (none: the launcher picks one).
        std::optional<platform::Screen> screen;
        /// A change of the spread this small is ignored, before and after confirmation.
        double deadzone = 0;
        /// The change of the spread that fades the launcher fully in or out.
        double fullRange = 0;
        /// 1 when the launcher was visible at the start, else 0.
        double initialAlpha = 0;
        /// The alpha last sent to the launcher.
        double lastAlpha = 0;
        double lastRadius = 0;
        /// The largest distance of the alpha from `initialAlpha` so far.
        double maxProgress = 0;
        /// The spread has left the dead zone: the fingers pinch.
        bool pinchConfirmed = false;

        bool operator==(const Session&) const = default;

        /// A session starting at `spread`: the full range is `pinchThreshold` (at least 0.001), the
        /// dead zone 12 % of it, between 0.002 and 0.02.
        static Session start(double spread, double timestamp, double pinchThreshold, bool launcherVisible,
                             std::optional<platform::Screen> screen);

        /// Takes one frame's spread: none while the pinch is not confirmed and the spread stays
        /// within the dead zone of the start; otherwise confirms it (counting from this spread)
        /// and returns the launcher's alpha, 0...1. Spreading lowers the alpha, closing raises it.
        std::optional<double> follow(double spread);
    };

    /// What the pinch reads of the launcher when a session starts.
    struct LauncherState {
        bool isVisible = false;
        std::optional<platform::Screen> screen;

        bool operator==(const LauncherState&) const = default;
    };

    /// The pinch's way to the launcher, which lives on the main thread. Called on the pinch's
    /// queue; the implementation decides how it crosses to the main thread.
    class Launcher {
    public:
        virtual ~Launcher() = default;
        /// Answers synchronously with whether the launcher is visible and the screen under the
        /// pointer (the main screen when none holds it); none when no answer can be had, and the
        /// frame is then skipped.
        virtual std::optional<LauncherState> readState() = 0;
        /// One step of the fade on `screen`; asynchronous.
        virtual void setInteractiveAlpha(double alpha, const std::optional<platform::Screen>& screen) = 0;
        /// Settles the launcher shown on `screen`, or hidden; asynchronous, and only while the
        /// input safety gate is open when it arrives.
        virtual void settle(bool show, const std::optional<platform::Screen>& screen) = 0;
    };

    /// `settings` (read through its any-thread reads), `queue` (the one the pinch runs on; its
    /// scheduler times the settle) and `launcher` outlive the pinch.
    RawContactPinch(const SettingsStore& settings, WorkQueue& queue, Launcher& launcher);
    /// Cancels a pending settle. Destroy the pinch only once its queue runs no more of its work.
    ~RawContactPinch();

    RawContactPinch(const RawContactPinch&) = delete;
    RawContactPinch& operator=(const RawContactPinch&) = delete;

    /// One frame: its touching records (states 3 and 4) in frame order, their count and the
    /// frame's timestamp in seconds. A count the settings do not allow (4 and 5 fingers, each by
    /// its setting) ends the touch.
    void handleTouches(const QList<MTTouch>& touches, int touchCount, double timestamp);

    /// Forgets the touch without settling the launcher, and cancels a pending settle.
    void reset();

    /// Half the largest distance between two of the points; 0 for fewer than two.
    static double boundingRadius(const QList<QPointF>& points);

    const std::optional<Session>& session() const { return m_session; }
    const QHash<std::int32_t, QPointF>& lastPositionsByFingerID() const { return m_lastPositionsByFingerID; }
    bool isIgnoringWorkspaceSwipe() const { return m_ignoringWorkspaceSwipe; }
    bool hasPendingFinalize() const { return m_sessionFinalize.isValid() && !m_sessionFinalize.isCancelled(); }

private:
    void endTouch();
    void scheduleSessionFinalize(const Session& session);
    void finalizeSession(double startTimestamp);
    void cancelSessionFinalize();
    void finishSession(const Session& session);

    const SettingsStore& m_settings;
    WorkQueue& m_queue;
    Launcher& m_launcher;
    std::optional<Session> m_session;
    ScheduledHandle m_sessionFinalize;
    QHash<std::int32_t, QPointF> m_lastPositionsByFingerID;
    bool m_ignoringWorkspaceSwipe = false;
};

} // namespace quillora
