#pragma once

#include "windows/DiscoveredWindow.h"

#include <QList>
#include <QVariant>

#include <optional>

namespace quillora {

namespace platform {
class WindowServer;
}

/// Reads the window server's list into `DiscoveredWindow` values: the ordinary application
/// windows (layer 0, visible enough, at least 80 by 60 points), on screen or not, front to back.
/// Nothing is cached: every call reads the list afresh. Re-entrant; any thread.
class WindowDiscoveryProvider {
public:
    explicit WindowDiscoveryProvider(const platform::WindowServer& windowServer);

    /// Every accepted window of every process. Empty when the list cannot be read.
    QList<DiscoveredWindow> allWindows() const;

    /// The accepted windows of one process. Reads the whole list: callers that need several
    /// processes read `allWindows` once and split it.
    QList<DiscoveredWindow> windows(platform::ProcessID pid) const;

    /// One entry of the list, or none when the entry is not an ordinary window or is malformed.
    static std::optional<DiscoveredWindow> discoveredWindow(const QVariant& entry);

    static constexpr double MinimumWidth = 80;
    static constexpr double MinimumHeight = 60;
    static constexpr double MinimumAlpha = 0.01;

private:
    QList<DiscoveredWindow> read(std::optional<platform::ProcessID> pid) const;

    const platform::WindowServer& m_windowServer;
};

} // namespace quillora
