#pragma once

#include "gestures/RawContactPinch.h"

#include <QPointer>

namespace quillora {

class GlobalInputSafety;
class OverlayManager;
class Scheduler;

namespace platform {
struct Platform;
}

/// The raw-contact pinch's way to the launcher's `OverlayManager`: the read at a session's start
/// waits for the main thread's answer, the fade steps and the settle are posted to it. The
/// launcher is held weakly; once it is gone, nothing reaches it and no session starts.
///
/// Called from the pinch's queue. When that runs on the main thread (a manual queue in tests),
/// the read is a direct call; the fade steps and the settle are posted all the same.
class RawContactPinchLauncher final : public RawContactPinch::Launcher {
public:
    /// How long a session's start waits for the main thread before it gives the frame up. The
    /// main thread answers within a turn of its loop; this only keeps the queue from waiting
    /// forever on a main thread that itself waits for the queue (while the listener is destroyed).
    static constexpr double readTimeout = 0.5;

    /// `safety`, `platform` and `scheduler` outlive the bridge and anything it posted.
    RawContactPinchLauncher(OverlayManager* launcher, GlobalInputSafety& safety, platform::Platform& platform,
                            Scheduler& scheduler);

    std::optional<RawContactPinch::LauncherState> readState() override;
    void setInteractiveAlpha(double alpha, const std::optional<platform::Screen>& screen) override;
    void settle(bool show, const std::optional<platform::Screen>& screen) override;

    /// The answer `readState` waits for, read on the main thread: none when the launcher is gone.
    static std::optional<RawContactPinch::LauncherState> stateOnMainThread(const OverlayManager* launcher,
                                                                           const platform::Platform& platform);

private:
    QPointer<OverlayManager> m_launcher;
    GlobalInputSafety& m_safety;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;
};

} // namespace quillora
