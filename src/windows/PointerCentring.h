#pragma once

#include "platform/AccessibilityElement.h"
#include "platform/Types.h"
#include "windows/RetryChain.h"

#include <QRectF>

#include <optional>

namespace quillora {

class AccessibilityReader;
class RunningApplicationState;
class Scheduler;
class WindowDiscoveryProvider;

namespace platform {
class Displays;
class Pointer;
} // namespace platform

/// Centres the pointer on a window once it is focused, un-minimised and on screen. A chain of
/// short attempts `RetryChain::Delay` apart on the main queue; an application that terminates,
/// or lets a call run out of time, ends the chain at once. Main thread.
class PointerCentring {
public:
    /// Attempts the pointer centring is given, by the activation and by every other caller.
    static constexpr int Attempts = 40;

    PointerCentring(const AccessibilityReader& reader, const RunningApplicationState& applications,
                    const WindowDiscoveryProvider& discovery, const platform::Displays& displays,
                    platform::Pointer& pointer, Scheduler& scheduler);

    PointerCentring(const PointerCentring&) = delete;
    PointerCentring& operator=(const PointerCentring&) = delete;

    /// Centres the pointer on the application's front window once that window is focused,
    /// un-minimised and on screen; looks for it every 0.05 s, `remainingAttempts` steps at most
    /// for each of finding the window and waiting for it.
    void centerPointerOnFrontmostWindow(const platform::RunningApplication& application, int remainingAttempts);

    /// Centres the pointer on `window` once it is ready, measuring the application's focused
    /// window at each step. With `windowID`, waits until the focused window is that one (another
    /// window in front is not yet ready). Every 0.05 s, `remainingAttempts` steps at most.
    void centerPointerWhenReady(const platform::AccessibilityElement& window, std::optional<quint32> windowID,
                                const platform::RunningApplication& application, int remainingAttempts);

private:
    std::optional<QRectF> visibleFrame(const platform::AccessibilityElement& window, std::optional<quint32> windowID,
                                       const platform::RunningApplication& application) const;
    void movePointer(const QRectF& frame);

    const AccessibilityReader& m_reader;
    const RunningApplicationState& m_applications;
    const WindowDiscoveryProvider& m_discovery;
    const platform::Displays& m_displays;
    platform::Pointer& m_pointer;
    RetryChain m_steps;
};

} // namespace quillora
