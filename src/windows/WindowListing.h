#pragma once

#include "catalog/ApplicationItem.h"
#include "platform/Types.h"
#include "windows/AccessibilityWindowDescriptor.h"
#include "windows/DiscoveredWindow.h"
#include "windows/KeymapWindow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>

#include <optional>

namespace quillora {

class AccessibilityReader;
class RunningApplicationState;
class WindowCapture;
class WindowDiscoveryProvider;

/// Lists an application's switchable windows and finds its front window, pairing its
/// Accessibility windows with the window server's list (`WindowPairing`). Re-entrant; any
/// thread.
class WindowListing {
public:
    /// The listing's capturable test asks for this size.
    static constexpr QSizeF CapturableTestSize{1, 1};

    /// `capture` decides whether a window-server window can be captured, when a listing asks.
    WindowListing(const AccessibilityReader& reader, const RunningApplicationState& applications,
                  const WindowDiscoveryProvider& discovery, const WindowCapture& capture);

    WindowListing(const WindowListing&) = delete;
    WindowListing& operator=(const WindowListing&) = delete;

    /// The switchable windows of a running application: its accepted Accessibility windows in
    /// their order, then its off-screen window-server windows that no Accessibility window
    /// accounts for. `discoveredWindows` are the application's window-server windows when the
    /// caller has read them already (none: read here). With `requiresFallbackPreview`, a
    /// window-server window is only listed when it can be captured. Empty for a hidden
    /// application, without Accessibility, or when the application does not answer.
    QList<KeymapWindow> windows(const platform::RunningApplication& runningApplication, const ApplicationItem& app,
                                const std::optional<QList<DiscoveredWindow>>& discoveredWindows = std::nullopt,
                                bool requiresFallbackPreview = false) const;

    /// The window-server number of the application's front window. Without `runningApplication`
    /// the application is looked up among the running ones.
    std::optional<quint32>
    frontmostWindowID(const ApplicationItem& app,
                      const std::optional<platform::RunningApplication>& runningApplication = std::nullopt) const;

    /// The listing's `id` and `title` rules for an Accessibility window.
    static QString identityBase(const std::optional<QString>& identifier, const std::optional<QString>& document,
                                const QString& title, int index);
    static QString accessibilityWindowTitle(const QString& title, const QString& appName, int index);

private:
    std::optional<AccessibilityWindowDescriptor>
    acceptedDescriptor(const platform::AccessibilityElement& element, int index,
                       const std::optional<QString>& bundleIdentifier) const;
    QList<KeymapWindow> makeAccessibilityWindows(const ApplicationItem& app,
                                                 const QList<AccessibilityWindowDescriptor>& descriptors,
                                                 const QHash<int, DiscoveredWindow>& matchedCandidates) const;
    QList<KeymapWindow> windowServerFallbacks(const ApplicationItem& app, const QList<DiscoveredWindow>& candidates,
                                              const QSet<quint32>& used, bool requiresFallbackPreview) const;

    const AccessibilityReader& m_reader;
    const RunningApplicationState& m_applications;
    const WindowDiscoveryProvider& m_discovery;
    const WindowCapture& m_capture;
};

} // namespace quillora
