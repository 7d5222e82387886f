#pragma once

#include "platform/Types.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabScriptingResult.h"
#include "tabs/BrowserTabSection.h"
#include "windows/DiscoveredWindow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quillora {

class BrowserTabScripting;
struct SupportedBrowser;

namespace platform {
struct Platform;
}

/// One browser read in full: its windows as sections, and the window-server window of each
/// scripted window that could be paired, keyed by the browser's window id.
struct BrowserTabSnapshot {
    BrowserTabScriptingResult<QList<BrowserTabSection>> sections;
    /// Empty when `sections` failed.
    QHash<QString, DiscoveredWindow> windows;
};

/// Reading a browser afresh: every window and tab paired with the window server's windows, and
/// where a chosen tab stands now. Blocking reads for the scripting queue; no state of its own.
namespace BrowserTabSnapshotLoader {

/// Tolerance in points of the pairing by bounds: what a browser reports and what the window
/// server lists differ by a few points of framing.
inline constexpr double windowMatchTolerance = 6;

/// Reads every window and tab of the browser running as `processID` and pairs the windows with
/// the window server's. `notRunning`, with nothing sent, when that process is not a running
/// regular application with exactly the browser's bundle identifier (a process id may by now
/// belong to another application); a scripting failure is returned as it came. Runs on the
/// scripting queue (stops the process anywhere else) and blocks while the browser answers.
BrowserTabSnapshot load(const BrowserTabScripting& scripting, const platform::Platform& platform,
                        const SupportedBrowser& browser, platform::ProcessID processID);

/// Where a chosen tab stands now, from a fresh read of its browser.
struct FreshPosition {
    bool readSucceeded = false;
    /// The chosen tab, found again.
    std::optional<BrowserTab> tab;
    /// Whatever tab stands at the chosen tab's old place now.
    std::optional<BrowserTab> occupant;
};

/// Reads the browser again and finds `chosen` in it: by its id, or, for a Chromium tab dragged
/// to another window (its id names the window), by its scripting id. Scripting queue only.
FreshPosition freshPosition(const BrowserTabScripting& scripting, const SupportedBrowser& browser,
                            platform::ProcessID processID, const BrowserTab& chosen);

/// The tabs of `sections`, section by section, each in tab order.
QList<BrowserTab> allTabs(const QList<BrowserTabSection>& sections);

} // namespace BrowserTabSnapshotLoader

} // namespace quillora
