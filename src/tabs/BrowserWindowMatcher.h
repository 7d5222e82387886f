#pragma once

#include "platform/Types.h"
#include "tabs/BrowserTabSection.h"
#include "windows/DiscoveredWindow.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace quillora {

/// Ties a browser's scripted windows to window-server windows, by bounds first and title second,
/// so that a tab's window can be captured, raised or tested for occlusion. Installed web apps and
/// app-mode windows show under processes of their own ("<browser>.app.<suffix>"), so those
/// processes' windows are searched too. Pure; any thread (the snapshot loader calls it on the
/// scripting queue).
namespace BrowserWindowMatcher {

/// The bundle identifier of a process, or none when it has none or is gone.
using BundleIdentifierLookup = std::function<std::optional<QString>(platform::ProcessID)>;

/// Maps each section's `windowID` to its window; a section left out has none. `windows` are the
/// browser process's own windows and `additionalWindows` every other process's, both in
/// window-list order; only those of the latter whose owner's bundle identifier begins with
/// "<bundleIdentifier>.app." (case-sensitive) are considered, none without a bundle identifier.
/// In order:
/// - two passes over app windows and single-tab windows, taking the first such foreign window
///   that fits within `tolerance`, the first pass only where the titles agree;
/// - the browser's own windows: among those that fit, the first whose title contains the active
///   tab's title (case-sensitive), else the first; each window goes to one section;
/// - app windows still without one: the best of the remaining own, then foreign windows
///   (`bestAppWindow`), with a fixed reach of 80 points whatever the tolerance.
QHash<QString, DiscoveredWindow> match(const QList<BrowserTabSection>& sections, const QList<DiscoveredWindow>& windows,
                                       double tolerance, const QList<DiscoveredWindow>& additionalWindows,
                                       const std::optional<QString>& bundleIdentifier,
                                       const BundleIdentifierLookup& bundleIdentifierOfProcess);

/// A window frame fits reported bounds when left, top, width and height each differ by at most
/// `tolerance` (both read standardised); a difference that is not a number does not fit.
bool fits(const QRectF& frame, const QRectF& bounds, double tolerance);

/// Both texts, trimmed of white space and newlines, are non-empty and one contains the other,
/// ignoring case.
bool titlesAgree(const QString& a, const QString& b);

} // namespace BrowserWindowMatcher

} // namespace quillora
