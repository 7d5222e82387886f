#pragma once

#include "platform/Types.h"
#include "tabs/BrowserTabScriptingResult.h"
#include "tabs/BrowserTabSection.h"
#include "tabs/SupportedBrowser.h"
#include "windows/DiscoveredWindow.h"

#include <QHash>
#include <QList>
#include <QString>

namespace quillora {

class BrowserTabScripting;

namespace platform {
struct Platform;
}

/// The tab switcher's store of browser tabs. So far it holds the loading of one browser's
/// snapshot, which the presentation and the background recorder share.
class BrowserTabStore {
public:
    /// One browser read in full: its windows as sections, and the window-server window of each
    /// scripted window that could be paired, keyed by the browser's window id.
    struct Snapshot {
        BrowserTabScriptingResult<QList<BrowserTabSection>> sections;
        /// Empty when `sections` failed.
        QHash<QString, DiscoveredWindow> windows;
    };

    /// Tolerance in points of the pairing by bounds: what a browser reports and what the window
    /// server lists differ by a few points of framing.
    static constexpr double windowMatchTolerance = 6;

    /// Reads every window and tab of the browser running as `processID` and pairs the windows with
    /// the window server's. `notRunning`, with nothing sent, when that process is not a running
    /// regular application with exactly the browser's bundle identifier (a process id may by now
    /// belong to another application); a scripting failure is returned as it came. Touches no
    /// store state. Runs on the scripting queue (stops the process anywhere else) and blocks
    /// while the browser answers.
    static Snapshot loadSnapshot(const BrowserTabScripting& scripting, const platform::Platform& platform,
                                 const SupportedBrowser& browser, platform::ProcessID processID);
};

} // namespace quillora
