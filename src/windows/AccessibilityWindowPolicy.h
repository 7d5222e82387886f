#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace quillora::AccessibilityWindowPolicy {

/// Which windows of an application the user can switch to.

/// "AXStandardWindow", "AXDialog", "AXSystemDialog".
const QSet<QString>& userInvokableSubroles();

/// The music client whose embedded browser leaves a window behind when its web player cannot
/// load, titled with a network error and the browser engine's name.
inline constexpr QLatin1String MusicClientBundleIdentifier{"com.spotify.client"};
/// The host of the client's embedded web-player interface: that window's document URL points
/// here.
inline constexpr QLatin1String MusicClientWebPlayerHost{"xpui.app.spotify.com"};

/// Whether an Accessibility window is listed, from its attributes as read (none: the read
/// failed) and the bundle identifier of its running application: not hidden, role "AXWindow",
/// a user-invokable subrole, and not the music client's error window (a non-main window of the
/// web-player host titled with "network error" and "chromium").
bool isAcceptedWindow(const std::optional<QString>& role, const std::optional<QString>& subrole, const QString& title,
                      const std::optional<QString>& document, std::optional<bool> isMain, std::optional<bool> isHidden,
                      const std::optional<QString>& bundleIdentifier);

/// Whether a window known only from the window server is worth listing: it has a title, and is
/// not the music client's error window.
bool isLikelyUserInvokableWindowServerCandidate(const std::optional<QString>& bundleIdentifier, const QString& title);

} // namespace quillora::AccessibilityWindowPolicy
