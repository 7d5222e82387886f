/*
 * Builds the window service's parts from the platform's services and passes each public call
 * straight to the one part that does that job, keeping no state beyond those parts. Listing,
 * front-window lookup and capture go through const members; activation and pointer centring change
 * state and are scheduled on the main thread by their parts.
 */
#include "windows/KeymapWindowProvider.h"

#include "platform/Platform.h"

namespace quillora {

// Members are built in declaration order, so the reader, application state, discovery and capture
// already exist when the listing, pointer centring and activation take them by reference;
// activation is last because it also uses the listing and pointer centring.
KeymapWindowProvider::KeymapWindowProvider(platform::Platform& platform, Scheduler& scheduler, const Clock& clock,
                                           PerformanceProfile& performanceProfile,
                                           ApplicationActivation& applicationActivation)
    : m_reader(*platform.accessibility),
      m_applications(*platform.workspace),
      m_discovery(*platform.windowServer),
      m_capture(*platform.permissions, *platform.windowServer, clock, performanceProfile),
      m_listing(m_reader, m_applications, m_discovery, m_capture),
      m_pointerCentring(m_reader, m_applications, m_discovery, *platform.displays, *platform.pointer, scheduler),
      m_activation(m_reader, m_applications, m_listing, m_pointerCentring, applicationActivation, scheduler)
{ }

// A missing discoveredWindows is handed on as is; WindowListing decides what to do without it.
QList<KeymapWindow> KeymapWindowProvider::windows(const platform::RunningApplication& runningApplication,
                                                  const ApplicationItem& app,
                                                  const std::optional<QList<DiscoveredWindow>>& discoveredWindows,
                                                  bool requiresFallbackPreview) const
{
    return m_listing.windows(runningApplication, app, discoveredWindows, requiresFallbackPreview);
}

std::optional<quint32>
KeymapWindowProvider::frontmostWindowID(const ApplicationItem& app,
                                        const std::optional<platform::RunningApplication>& runningApplication) const
{
    return m_listing.frontmostWindowID(app, runningApplication);
}

std::optional<QImage> KeymapWindowProvider::previewImage(quint32 windowID, const QSizeF& maximumSize) const
{
    return m_capture.previewImage(windowID, maximumSize);
}

void KeymapWindowProvider::activate(const KeymapWindow& window, const platform::RunningApplication& runningApplication,
                                    bool centerPointer)
{
    // centerPointer is only handed on; WindowActivation does any centring through the
    // PointerCentring it was built with.
    m_activation.activate(window, runningApplication, centerPointer);
}

void KeymapWindowProvider::centerPointerOnFrontmostWindow(const platform::RunningApplication& application,
                                                          int remainingAttempts)
{
    // The entry for callers that centre without an activation; PointerCentringAttempts is the
    // count meant for them.
    m_pointerCentring.centerPointerOnFrontmostWindow(application, remainingAttempts);
}

} // namespace quillora
