/*
 * Bridges the pinch's queue to the launcher on the main thread through the scheduler. `readState`
 * answers directly when it is already on the main thread; otherwise it posts `stateOnMainThread`
 * and blocks for up to `readTimeout`. `setInteractiveAlpha` and `settle` always post their work
 * and return without waiting. Each posted lambda copies the weak launcher pointer and checks it
 * when it runs, so a launcher destroyed in between is left alone.
 */
#include "gestures/RawContactPinchLauncher.h"

#include "base/Scheduler.h"
#include "input/GlobalInputSafety.h"
#include "launcher/OverlayManager.h"
#include "platform/Displays.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"

#include <chrono>
#include <future>
#include <memory>

namespace quillora {

using LauncherState = RawContactPinch::LauncherState;

RawContactPinchLauncher::RawContactPinchLauncher(OverlayManager* launcher, GlobalInputSafety& safety,
                                                 platform::Platform& platform, Scheduler& scheduler)
    : m_launcher(launcher),
      m_safety(safety),
      m_platform(platform),
      m_scheduler(scheduler)
{ }

std::optional<LauncherState> RawContactPinchLauncher::stateOnMainThread(const OverlayManager* launcher,
                                                                        const platform::Platform& platform)
{
    // A null launcher gives no state at all, and `readState` passes that on so that no session
    // starts.
    if (!launcher)
        return std::nullopt;
    const QList<platform::Screen> screens = platform.displays->screens();
    // When the pointer is over no screen, the code falls back to the first screen; with no screens
    // the state still carries the visibility, with no screen.
    std::optional<platform::Screen> screen = platform::screenContaining(screens, platform.pointer->location());
    // The first screen is the main one.
    if (!screen && !screens.isEmpty())
        screen = screens.first();
    return LauncherState{launcher->isVisible(), screen};
}

std::optional<LauncherState> RawContactPinchLauncher::readState()
{
    if (m_scheduler.isMainThread())
        return stateOnMainThread(m_launcher, m_platform);

    // Shared with the posted read, which may run after this wait gave up.
    auto answer = std::make_shared<std::promise<std::optional<LauncherState>>>();
    std::future<std::optional<LauncherState>> future = answer->get_future();
    m_scheduler.post([answer, launcher = m_launcher, &platform = m_platform] {
        answer->set_value(stateOnMainThread(launcher, platform));
    });
    // A late answer is discarded, and the caller sees nullopt just as for a missing launcher.
    if (future.wait_for(std::chrono::duration<double>(readTimeout)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

void RawContactPinchLauncher::setInteractiveAlpha(double alpha, const std::optional<platform::Screen>& screen)
{
    // The alpha and a copy of the screen are captured by value, because the reference argument
    // need not live until the post runs.
    m_scheduler.post([launcher = m_launcher, alpha, screen] {
        if (launcher)
            launcher->setInteractiveAlpha(alpha, screen);
    });
}

void RawContactPinchLauncher::settle(bool show, const std::optional<platform::Screen>& screen)
{
    // The safety gate is read when the lambda runs on the main thread, not when it is posted; this
    // relies on `safety` outliving posted work.
    m_scheduler.post([launcher = m_launcher, &safety = m_safety, show, screen] {
        // With the gate closed the launcher keeps its alpha until something else shows or hides it.
        if (!launcher || !safety.isEnabled())
            return;
        if (show)
            launcher->show(screen);
        else
            launcher->hide();
    });
}

} // namespace quillora
